// lts_words [RULES_FILE]: reads words, one a line, and prints each with the
// phoneme text the synthesizer gives it ("WORD<TAB>PHONEMES"), as it would
// read the word typed in lower case: a lone consonant letter (or Y) is
// spelled, everything else goes through the letter-to-sound rules.
// With a rules file the rules are compiled from it at start (for quick
// iteration on the rules); without one the built-in English set is used.
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "synth/src/lts.h"
#include "synth/src/spell.h"
#include "tools/rulegen/rule_compiler.h"

int main(int argc, char** argv) {
  CompiledRules compiled;
  const RuleSet* rules = &englishRules();
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!in || !compileRules(text.str(), compiled, error)) {
      std::cerr << argv[1] << ": " << (in ? error : "cannot read") << "\n";
      return 1;
    }
    rules = &compiled.set;
  }
  std::string word;
  while (std::getline(std::cin, word)) {
    std::string upper;
    for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() > kMaxWordLength) upper.resize(kMaxWordLength);
    bool spell = upper.size() == 1 && std::string_view("AEIOU").find(upper[0]) == std::string_view::npos;
    std::string text;
    SynthError e = SynthError::ok;
    if (spell) {
      spellText(upper, [&text](std::string_view t) {
        text += t;
        return SynthError::ok;
      });
    } else {
      CountedBuffer out;
      out.clear();
      e = wordToPhonemes(*rules, upper, out);
      text = out.text();
    }
    std::cout << word << '\t' << text << (e == SynthError::ok ? "" : "\t!overflow") << '\n';
  }
  return 0;
}
