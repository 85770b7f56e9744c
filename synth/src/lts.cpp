// The letter-to-sound rule matcher. Each letter walks its own rule list from
// the start and takes the first rule whose match text, left context and right
// context all fit the window around it.
#include "synth/src/lts.h"

#include <cstring>

namespace {

// The window as the contexts see it: anything outside the buffer, on either
// side, reads as a blank (a word boundary).
struct Window {
  const CountedBuffer& b;
  std::uint8_t at(int i) const { return i >= 0 && i <= 255 ? b.bytes[i] : ' '; }
};

struct Image {
  const RuleSet& r;
  // A byte outside the image counts as 0; as the end of a part it counts as
  // a marker, so no walk over a damaged image runs past its end.
  std::uint8_t at(std::size_t pos) const { return pos < r.image_size ? r.image[pos] : 0; }
  bool isSymbol(std::size_t pos) const { return pos < r.image_size && r.image[pos] < kRuleSymbolCount; }
  char symbol(std::size_t pos) const { return r.symbols[at(pos)]; }
};

struct Step {
  bool ok;
  int i;
  bool marked;  // the class could take another letter of its kind here
};

class ContextMatcher {
 public:
  ContextMatcher(const RuleSet& r, Window w) : r_(r), w_(w) {}

  bool matches(const Image& img, std::size_t pos, int i, int d) const {
    char marked_class = 0;
    for (; img.isSymbol(pos); ++pos) {
      char s = img.symbol(pos);
      for (;;) {
        Step st = apply(s, i, d, img.at(pos + 1));
        if (st.ok) {
          i = st.i;
          marked_class = st.marked ? s : 0;
          break;
        }
        if (marked_class == 0) return false;
        // The class before the failing symbol takes one more letter of its
        // kind, and the symbol is tried again after it.
        Step more = extend(marked_class, i, d);
        if (!more.ok) return false;
        i = more.i;
        if (!more.marked) marked_class = 0;
      }
    }
    return true;
  }

 private:
  std::uint8_t props(std::uint8_t c) const { return r_.char_properties[c]; }
  bool has(int i, std::uint8_t bit) const { return (props(w_.at(i)) & bit) != 0; }

  // A letter ending at i + len followed by a non-letter (or the window's end).
  bool endingAt(int i, std::string_view letters, bool then_non_letter) const {
    for (std::size_t k = 0; k < letters.size(); ++k)
      if (w_.at(i + static_cast<int>(k)) != static_cast<std::uint8_t>(letters[k])) return false;
    return !then_non_letter || w_.at(i + static_cast<int>(letters.size())) <= '@';
  }

  Step takeOne(int i, int d, std::uint8_t bit) const {
    int next = i + d;
    return {true, next, has(next, bit)};
  }

  Step extend(char cls, int i, int d) const {
    std::uint8_t bit = cls == '#' ? kPropVowel : kPropConsonant;
    if (!has(i, bit)) return {false, i, false};
    return takeOne(i, d, bit);
  }

  bool quAt(int i, int d) const { return d < 0 && w_.at(i) == 'U' && w_.at(i + d) == 'Q'; }

  Step apply(char s, int i, int d, std::uint8_t next_byte) const {
    std::uint8_t c = w_.at(i);
    if (!(props(static_cast<std::uint8_t>(s)) & kPropClass))
      return {c == static_cast<std::uint8_t>(s), i + d, false};
    switch (s) {
      case '#':
        if (!has(i, kPropVowel)) return {false, i, false};
        if (r_.greedy_flags[next_byte]) {
          while (has(i, kPropVowel)) i += d;
          return {true, i, false};
        }
        return takeOne(i, d, kPropVowel);
      case ':':
        if (!has(i, kPropConsonant)) return {true, i, false};
        return takeOne(i, d, kPropConsonant);
      case '*':
        if (has(i, kPropConsonant) || quAt(i, d)) return takeOne(i, d, kPropConsonant);
        return {false, i, false};
      case '^':
        if (has(i, kPropConsonant)) return {true, i + d, false};
        if (quAt(i, d)) return {true, i + 2 * d, false};
        return {false, i, false};
      case '.':
        return {has(i, kPropVoiced) && has(i, kPropConsonant), i + d, false};
      case '+':
        return {props(c) == (kPropVowel | kPropFront), i + d, false};
      case '&':
        if (c == 'H' && (w_.at(i - 1) == 'C' || w_.at(i - 1) == 'S')) return {true, i - 2, false};
        return {c != 'H' && has(i, kPropSibilant), i - 1, false};
      case '@': {
        std::uint8_t before = w_.at(i - 1);
        if (c == 'H' && (before == 'C' || before == 'S' || before == 'T')) return {true, i - 2, false};
        return {c != 'H' && has(i, kPropAtClass), i - 1, false};
      }
      case '%':
        for (std::string_view e : {"ELY", "ERS", "ER", "ES", "ED", "E"})
          if (endingAt(i, e, true)) return {true, i + static_cast<int>(e.size()), false};
        if (endingAt(i, "ING", false)) return {true, i + 3, false};
        if (endingAt(i, "IN'", false)) return {true, i + 3, false};
        return {false, i, false};
      case '!':
        if (c < 'A') return {true, i, false};
        for (std::string_view e : {"LY", "MENT", "NESS", "S"})
          if (endingAt(i, e, true)) return {true, i + static_cast<int>(e.size()), false};
        return {false, i, false};
      case '-':
        if (c == 'Y') return {true, i + d, false};
        if (c == 'I' && w_.at(i + d) == 'E') return {true, i + 2 * d, false};
        return {false, i, false};
      default:
        return {false, i, false};
    }
  }

  const RuleSet& r_;
  Window w_;
};

// The parts of one stored rule, as image offsets of their first symbols.
struct RuleParts {
  std::size_t match, left, right, output, next;
};

std::size_t skipSymbols(const Image& img, std::size_t pos) {
  while (img.isSymbol(pos)) ++pos;
  return pos + 1;  // past the marker
}

bool readRule(const Image& img, std::size_t pos, std::size_t limit, RuleParts& p) {
  std::uint8_t len = img.at(pos);
  if (len == 0 || pos >= limit) return false;
  p.match = pos + 1;
  p.left = skipSymbols(img, p.match);
  p.right = skipSymbols(img, p.left);
  p.output = skipSymbols(img, p.right);
  p.next = pos + len;
  return true;
}

std::size_t listEnd(const RuleSet& r, int letter) {
  return letter + 1 < 26 ? r.rule_index[letter + 1] : r.image_size;
}

// Compares the match text with the window from index i; the number of
// letters it covers, or -1.
int matchText(const Image& img, std::size_t pos, Window w, int i) {
  int k = 0;
  for (; img.isSymbol(pos); ++pos, ++k)
    if (w.at(i + k) != static_cast<std::uint8_t>(img.symbol(pos))) return -1;
  return k;
}

bool appendOutput(const Image& img, std::size_t pos, CountedBuffer& out) {
  for (; img.isSymbol(pos); ++pos)
    if (!out.push(static_cast<std::uint8_t>(img.symbol(pos)))) return false;
  return true;
}

}  // namespace

void buildRuleWindow(CountedBuffer& window, std::string_view word, std::uint8_t next) {
  int n = static_cast<int>(word.size() < kMaxWordLength ? word.size() : kMaxWordLength);
  std::memcpy(window.bytes + 1, word.data(), static_cast<std::size_t>(n));
  window.bytes[0] = ' ';
  window.bytes[n + 1] = ' ';
  window.bytes[n + 2] = next;
  std::memset(window.bytes + n + 3, ' ', static_cast<std::size_t>(256 - (n + 3)));
}

SynthError matchLetterRules(const RuleSet& rules, const CountedBuffer& window, int n, CountedBuffer& out) {
  Window w{window};
  Image img{rules};
  ContextMatcher ctx(rules, w);
  int idx = 1;
  while (idx <= n) {
    std::uint8_t c = w.at(idx);
    if (c < 'A' || c > 'Z') {  // periods and apostrophes have no rules
      ++idx;
      continue;
    }
    int letter = c - 'A';
    std::size_t limit = listEnd(rules, letter);
    RuleParts p;
    int used = 0;
    for (std::size_t pos = rules.rule_index[letter]; readRule(img, pos, limit, p); pos = p.next) {
      int k = matchText(img, p.match, w, idx + 1);
      if (k < 0 || !ctx.matches(img, p.left, idx - 1, -1) || !ctx.matches(img, p.right, idx + 1 + k, +1))
        continue;
      if (!appendOutput(img, p.output, out)) return SynthError::range_error;
      used = k;
      break;
    }
    idx += 1 + used;
  }
  return SynthError::ok;
}

SynthError wordToPhonemes(const RuleSet& rules, std::string_view word, CountedBuffer& out) {
  CountedBuffer window;
  buildRuleWindow(window, word, ' ');
  int n = static_cast<int>(word.size() < kMaxWordLength ? word.size() : kMaxWordLength);
  return matchLetterRules(rules, window, n, out);
}
