#include "tools/rulegen/rule_compiler.h"

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

// Stored symbol bytes: 0 is reserved (an image read out of bounds counts as
// 0 and must match nothing), then the context symbols and the characters of
// the phoneme notation that outputs use.
constexpr std::string_view kSymbolChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"  // letters (also the capitals of phonemes)
    " '"                          // blank and apostrophe
    "#:*^.+&@%!-"                 // context classes
    "bdfghjklmnprstvwyz";         // lower-case consonants of the notation

constexpr std::string_view kClassChars = "#:*^.+&@%!-";
constexpr std::string_view kLeftOnly = "&@";
constexpr std::string_view kRightOnly = "%!";

constexpr std::array<std::string_view, 26> kPairs = {
    "AA", "AH", "AX", "AY", "AE", "EH", "AW", "EY", "AO", "DH", "DX", "OY", "ZH",
    "UH", "OW", "IH", "IX", "IY", "UW", "TH", "TX", "SH", "KX", "PX", "ER", "NG"};
constexpr std::string_view kLowerConsonants = "bdfghjklmnprstvwyz";

int symbolByte(char c) {
  std::size_t at = kSymbolChars.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::string blanks(std::string s) {
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

bool isPlainChar(char c) { return (c >= 'A' && c <= 'Z') || c == ' ' || c == '\''; }

bool fail(std::string& error, int line, const std::string& why) {
  error = "line " + std::to_string(line) + ": " + why;
  return false;
}

bool checkContext(const std::string& ctx, std::string_view forbidden, int line, std::string& error) {
  for (char c : ctx) {
    if (symbolByte(c) < 0 || !(isPlainChar(c) || kClassChars.find(c) != std::string_view::npos))
      return fail(error, line, std::string("bad context symbol '") + c + "'");
    if (forbidden.find(c) != std::string_view::npos)
      return fail(error, line, std::string("class '") + c + "' cannot look this way");
  }
  return true;
}

bool parseRule(const std::string& text, int line, SourceRule& rule, std::string& error) {
  std::size_t open = text.find('[');
  std::size_t close = text.find(']', open == std::string::npos ? 0 : open);
  std::size_t eq = text.find('=', close == std::string::npos ? 0 : close);
  if (open == std::string::npos || close == std::string::npos || eq == std::string::npos)
    return fail(error, line, "a rule is LEFT[MATCH]RIGHT=OUTPUT");
  std::string match = blanks(text.substr(open + 1, close - open - 1));
  if (match.empty() || match[0] < 'A' || match[0] > 'Z')
    return fail(error, line, "the match text must start with a letter A..Z");
  for (char c : match)
    if (!isPlainChar(c) || c == ' ') return fail(error, line, "the match text holds only letters and apostrophes");
  rule.letter = match[0];
  rule.match = match.substr(1);
  rule.left = blanks(text.substr(0, open));
  rule.right = blanks(text.substr(close + 1, eq - close - 1));
  rule.output = trim(text.substr(eq + 1));
  rule.line = line;
  if (!checkContext(rule.left, kRightOnly, line, error)) return false;
  if (!checkContext(rule.right, kLeftOnly, line, error)) return false;
  if (!isWholePhonemeText(rule.output))
    return fail(error, line, "output '" + rule.output + "' is not whole phoneme codes");
  return true;
}

struct Tables {
  std::array<std::uint8_t, 256> props{};
  std::array<std::uint8_t, 256> greedy{};
};

bool parseProperty(std::istringstream& in, Tables& t, int line, std::string& error) {
  static const std::map<std::string, std::uint8_t> kNames = {
      {"consonant", kPropConsonant}, {"sibilant", kPropSibilant}, {"at", kPropAtClass},
      {"voiced", kPropVoiced},       {"vowel", kPropVowel},       {"front", kPropFront}};
  std::string name, letters;
  in >> name >> letters;
  auto it = kNames.find(name);
  if (it == kNames.end()) return fail(error, line, "unknown property '" + name + "'");
  for (char c : letters) {
    if (c < 'A' || c > 'Z') return fail(error, line, "properties belong to letters A..Z");
    t.props[static_cast<std::uint8_t>(c)] |= it->second;
  }
  return true;
}

bool parseGreedy(std::istringstream& in, Tables& t, int line, std::string& error) {
  std::string word;
  while (in >> word) {
    if (word == "end") {
      t.greedy[kRuleMarker] = 1;
      continue;
    }
    for (char c : blanks(word)) {
      int b = symbolByte(c);
      if (b < 0) return fail(error, line, std::string("unknown symbol '") + c + "'");
      t.greedy[static_cast<std::size_t>(b)] = 1;
    }
  }
  return true;
}

bool isCatchAll(const SourceRule& r) { return r.match.empty() && r.left.empty() && r.right.empty(); }

void appendSymbols(std::vector<std::uint8_t>& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<std::uint8_t>(symbolByte(c)));
}

bool packRule(const SourceRule& r, std::vector<std::uint8_t>& image, std::string& error) {
  std::vector<std::uint8_t> body;
  appendSymbols(body, r.match);
  body.push_back(kRuleMarker);
  appendSymbols(body, std::string(r.left.rbegin(), r.left.rend()));
  body.push_back(kRuleMarker);
  appendSymbols(body, r.right);
  body.push_back(kRuleMarker);
  appendSymbols(body, r.output);
  body.push_back(kRuleMarker);
  if (body.size() + 1 > 255) return fail(error, r.line, "rule too long to store");
  image.push_back(static_cast<std::uint8_t>(body.size() + 1));
  image.insert(image.end(), body.begin(), body.end());
  return true;
}

}  // namespace

bool isWholePhonemeText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (kLowerConsonants.find(c) != std::string_view::npos) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    std::string_view pair = text.substr(i, 2);
    bool known = pair == "CH" || pair == "WH";
    for (std::string_view p : kPairs) known = known || p == pair;
    if (!known) return false;
    i += 2;
  }
  return true;
}

bool compileRules(std::string_view source, CompiledRules& out, std::string& error) {
  out = CompiledRules{};
  Tables tables;
  std::array<std::vector<SourceRule>, 26> lists;
  std::array<bool, 26> closed{};
  std::istringstream lines{std::string(source)};
  std::string raw;
  int line = 0;
  while (std::getline(lines, raw)) {
    ++line;
    std::string text = trim(raw.substr(0, raw.find(';')));
    if (text.empty()) continue;
    if (text.find('[') == std::string::npos) {
      std::istringstream in(text);
      std::string keyword;
      in >> keyword;
      bool ok = keyword == "property" ? parseProperty(in, tables, line, error)
                : keyword == "greedy" ? parseGreedy(in, tables, line, error)
                                      : fail(error, line, "unknown directive '" + keyword + "'");
      if (!ok) return false;
      continue;
    }
    SourceRule rule;
    if (!parseRule(text, line, rule, error)) return false;
    int k = rule.letter - 'A';
    if (closed[static_cast<std::size_t>(k)])
      return fail(error, line, std::string("rule after the catch-all of ") + rule.letter);
    closed[static_cast<std::size_t>(k)] = isCatchAll(rule);
    lists[static_cast<std::size_t>(k)].push_back(rule);
  }
  for (char c : kClassChars) tables.props[static_cast<std::uint8_t>(c)] |= kPropClass;

  for (int k = 0; k < 26; ++k) {
    if (!closed[static_cast<std::size_t>(k)]) {
      error = std::string("the list of ") + static_cast<char>('A' + k) + " has no catch-all at its end";
      return false;
    }
    out.set.rule_index[k] = static_cast<std::uint16_t>(out.image.size());
    for (const SourceRule& r : lists[static_cast<std::size_t>(k)]) {
      if (!packRule(r, out.image, error)) return false;
      out.rules.push_back(r);
    }
  }
  if (out.image.size() > 65535) {
    error = "rule image larger than 64 KiB";
    return false;
  }
  out.set.image = out.image.data();
  out.set.image_size = out.image.size();
  out.set.symbols[0] = '\0';
  for (std::size_t i = 0; i < kSymbolChars.size(); ++i) out.set.symbols[i + 1] = kSymbolChars[i];
  for (std::size_t i = 0; i < 256; ++i) {
    out.set.char_properties[i] = tables.props[i];
    out.set.greedy_flags[i] = tables.greedy[i];
  }
  return true;
}

namespace {

void emitBytes(std::ostringstream& o, const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    o << static_cast<int>(b[i]) << ',';
    o << ((i % 24 == 23) ? "\n  " : "");
  }
}

}  // namespace

std::string emitRulesSource(const CompiledRules& rules, std::string_view origin) {
  std::ostringstream o;
  o << "// Generated by rulegen from " << origin << "; do not edit.\n"
    << "#include \"synth/src/lts_rules.h\"\n\nnamespace {\n\n"
    << "const std::uint8_t kImage[" << rules.image.size() << "] = {\n  ";
  emitBytes(o, rules.image.data(), rules.image.size());
  o << "\n};\n\nconst RuleSet kEnglish = {\n  kImage, sizeof kImage,\n  {";
  for (int k = 0; k < 26; ++k) o << rules.set.rule_index[k] << ',';
  o << "},\n  {";
  for (int i = 0; i < kRuleSymbolCount; ++i) o << static_cast<int>(rules.set.symbols[i]) << ',';
  o << "},\n  {";
  emitBytes(o, rules.set.char_properties, 256);
  o << "},\n  {";
  emitBytes(o, rules.set.greedy_flags, 256);
  o << "},\n};\n\n}  // namespace\n\nconst RuleSet& englishRules() { return kEnglish; }\n";
  return o.str();
}
