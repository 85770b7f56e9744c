// rulegen RULES_FILE OUT_CPP: compiles a letter-to-sound rule file into the
// C++ source of the rule tables.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/rulegen/rule_compiler.h"

// Expects exactly the rule file to read and the C++ file to write, and exits with 2 on a usage
// error but 1 when reading, compiling or writing fails.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: rulegen RULES_FILE OUT_CPP\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "rulegen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  CompiledRules rules;
  std::string error;
  // Errors tied to a source line already begin with "line N:", so the message reads "FILE: line N:
  // reason".
  if (!compileRules(text.str(), rules, error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << emitRulesSource(rules, "synth/rules/english.rules");
  // A file that could not be opened leaves the stream failed, so this one check covers both
  // failing to open and failing to write.
  if (!out) {
    std::cerr << "rulegen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
