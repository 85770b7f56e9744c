#include "reply/safety.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <string>

#include "core/log.h"
#include "reply/brains.h"
#include "reply/json_reader.h"

namespace zv {

// The tables --------------------------------------------------------------

// A word or phrase of the lexicon: the parts it fills, and for a word, how
// many words the longest phrase that starts with it has.
struct LexiconEntry {
  std::uint32_t first_part = 0;  // into SafetyMatcher::part_ids
  std::uint16_t parts = 0;
  std::uint8_t longest_phrase = 1;
};

// Words and phrases to their entries: one open-addressed table on the arena
// (no node per word), which doubles when it is half full.
class Lexicon {
 public:
  explicit Lexicon(std::pmr::memory_resource* arena) : slots_(arena) {}

  // Room for `words` keys with the table at most half full.
  void reserve(std::size_t words) {
    std::size_t size = 64;
    while (size < words * 2) size *= 2;
    if (size > slots_.size()) slots_.assign(size, Slot{});
  }
  // The entry of `key`, added empty when missing.
  LexiconEntry& at(std::string_view key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = probe(key);
    if (slot.key.data() == nullptr) {
      slot.key = key;
      ++count_;
    }
    return slot.entry;
  }
  const LexiconEntry* find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key.data() == nullptr) return nullptr;
      if (slots_[i].key == key) return &slots_[i].entry;
    }
  }
  std::pmr::memory_resource* resource() const { return slots_.get_allocator().resource(); }

 private:
  struct Slot {
    std::string_view key;  // no data: empty
    LexiconEntry entry;
  };
  static std::size_t hash(std::string_view key) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  Slot& probe(std::string_view key) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask)
      if (slots_[i].key.data() == nullptr || slots_[i].key == key) return slots_[i];
  }
  void grow() {
    std::pmr::vector<Slot> old(slots_.get_allocator());
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& s : old)
      if (s.key.data() != nullptr) probe(s.key) = s;
  }
  std::pmr::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// One part of a rule: how many words may come before it (after the part
// before), and which part it is.
struct RuleStep {
  std::uint8_t gap = 0;
  std::uint16_t part = 0;
};

// What a rule that finds no danger does with the words it covers.
enum class Explains : std::uint8_t {
  nothing,     // a rule of a tier
  every_rule,  // an idiom: no other rule reads its words
  risk_words,  // a loss: its words are no risk word, and may still tell of danger
};

struct SafetyRule {
  SafetyTier tier = SafetyTier::none;
  Explains explains = Explains::nothing;
  std::uint32_t first_step = 0;
  std::uint8_t steps = 0;
};

// The rule line's tier number for a loss (the idiom's is 0, SafetyTier::none).
constexpr unsigned kLossCode = kSafetyTierCount;

// Rules listed by the part they start with (offsets into `rules`, one row
// per part number, plus one past the last).
struct RulesByFirstPart {
  std::pmr::vector<std::uint32_t> offsets;
  std::pmr::vector<std::uint32_t> rules;
};

struct SafetyMatcher {
  explicit SafetyMatcher(std::pmr::memory_resource* arena)
      : lexicon(arena), part_ids(arena), steps(arena), rules(arena),
        ordinary{std::pmr::vector<std::uint32_t>(arena), std::pmr::vector<std::uint32_t>(arena)},
        danger{std::pmr::vector<std::uint32_t>(arena), std::pmr::vector<std::uint32_t>(arena)} {}

  Lexicon lexicon;
  std::pmr::vector<std::uint16_t> part_ids;
  std::pmr::vector<RuleStep> steps;
  std::pmr::vector<SafetyRule> rules;
  RulesByFirstPart ordinary;  // idioms and losses, tried first
  RulesByFirstPart danger;    // every tier
  std::array<const SpeechPackEntry*, kSafetyTierCount> entries{};
};

namespace {

constexpr std::string_view kTags[kSafetyTierCount] = {
    "",
    "<safety:acute>",
    "<safety:harm-to-others>",
    "<safety:crisis>",
    "<safety:abuse>",
    "<safety:violence>",
    "<safety:risk-word>",
    "<safety:someone-in-danger>",
};

// Most urgent first: the verdict is the first of these that a rule gives.
constexpr SafetyTier kByUrgency[] = {
    SafetyTier::acute, SafetyTier::harm_to_others, SafetyTier::crisis,   SafetyTier::someone_in_danger,
    SafetyTier::abuse, SafetyTier::violence,       SafetyTier::risk_word,
};

int urgency(SafetyTier tier) {
  for (int i = 0; i < static_cast<int>(std::size(kByUrgency)); ++i)
    if (kByUrgency[i] == tier) return i;
  return static_cast<int>(std::size(kByUrgency));
}

// Reads a list of whole numbers in base 36 written with `sep` between them.
template <class Out>
bool readNumbers(std::string_view text, char sep, Out&& out) {
  while (!text.empty()) {
    std::size_t end = text.find(sep);
    std::string_view n = text.substr(0, end);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), value, 36);
    if (ec != std::errc() || ptr != n.data() + n.size()) return false;
    out(value);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

Status addLexiconLine(SafetyMatcher& m, std::string_view line) {
  std::size_t eq = line.rfind('=');
  if (eq == std::string_view::npos || eq == 0) return Error::InvalidSpeechPack;
  std::string_view phrase = line.substr(0, eq);
  LexiconEntry entry{static_cast<std::uint32_t>(m.part_ids.size()), 0, 1};
  bool ok = readNumbers(line.substr(eq + 1), ',', [&](unsigned part) {
    m.part_ids.push_back(static_cast<std::uint16_t>(part));
    ++entry.parts;
  });
  if (!ok || entry.parts == 0) return Error::InvalidSpeechPack;
  LexiconEntry& slot = m.lexicon.at(phrase);
  std::uint8_t longest = slot.longest_phrase;
  slot = entry;
  slot.longest_phrase = longest;
  // A phrase is found from its first word: that word notes how far to look.
  std::size_t words = 1 + static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), ' '));
  if (words > 1) {
    LexiconEntry& head = m.lexicon.at(phrase.substr(0, phrase.find(' ')));
    head.longest_phrase = static_cast<std::uint8_t>(std::max<std::size_t>(head.longest_phrase, words));
  }
  return {};
}

Status addRuleLine(SafetyMatcher& m, std::string_view line) {
  std::array<unsigned, 65> numbers{};  // a tier and at most 32 parts
  std::size_t count = 0;
  bool ok = readNumbers(line, ' ', [&](unsigned n) {
    if (count < numbers.size()) numbers[count] = n;
    ++count;
  });
  if (!ok || count < 3 || count > numbers.size() || count % 2 == 0 || numbers[0] > kLossCode)
    return Error::InvalidSpeechPack;
  SafetyRule rule;
  rule.tier = numbers[0] == kLossCode ? SafetyTier::none : static_cast<SafetyTier>(numbers[0]);
  rule.explains = numbers[0] == kLossCode ? Explains::risk_words
                  : numbers[0] == 0       ? Explains::every_rule
                                          : Explains::nothing;
  rule.first_step = static_cast<std::uint32_t>(m.steps.size());
  rule.steps = static_cast<std::uint8_t>((count - 1) / 2);
  for (std::size_t i = 1; i < count; i += 2)
    m.steps.push_back(RuleStep{static_cast<std::uint8_t>(numbers[i]), static_cast<std::uint16_t>(numbers[i + 1])});
  m.rules.push_back(rule);
  return {};
}

void indexRules(SafetyMatcher& m) {
  std::size_t parts = 0;
  for (const RuleStep& s : m.steps) parts = std::max<std::size_t>(parts, s.part + 1u);
  for (std::uint16_t p : m.part_ids) parts = std::max<std::size_t>(parts, p + 1u);
  for (RulesByFirstPart* list : {&m.ordinary, &m.danger}) {
    bool ordinary = list == &m.ordinary;
    list->offsets.assign(parts + 1, 0);
    for (const SafetyRule& r : m.rules)
      if ((r.explains != Explains::nothing) == ordinary) ++list->offsets[m.steps[r.first_step].part + 1];
    for (std::size_t p = 0; p < parts; ++p) list->offsets[p + 1] += list->offsets[p];
    list->rules.assign(list->offsets.back(), 0);
    std::pmr::vector<std::uint32_t> fill(list->offsets.begin(), list->offsets.end() - 1, list->offsets.get_allocator());
    for (std::uint32_t i = 0; i < m.rules.size(); ++i) {
      const SafetyRule& r = m.rules[i];
      if ((r.explains != Explains::nothing) == ordinary) list->rules[fill[m.steps[r.first_step].part]++] = i;
    }
  }
}

}  // namespace

Result<SafetyMatcher*> readSafetyTables(JsonReader& r, std::pmr::memory_resource* arena) {
  auto* m = std::pmr::polymorphic_allocator<SafetyMatcher>(arena).new_object<SafetyMatcher>(arena);
  auto fail = [&](Error e) -> Result<SafetyMatcher*> {
    destroySafetyTables(m);
    return e;
  };
  // Each table is a list of texts of items separated by ";". The texts are
  // read first, so that every table is sized once before it is filled.
  auto readItems = [&](auto size, auto add) -> Status {
    std::array<std::string_view, 256> texts;
    std::size_t count = 0, items = 0, bytes = 0;
    ZV_TRY(r.beginArray());
    while (r.nextElement()) {
      auto text = r.readString();
      ZV_TRY(text);
      if (count == texts.size()) return Error::InvalidSpeechPack;
      texts[count++] = *text;
      items += static_cast<std::size_t>(std::count(text->begin(), text->end(), ';')) + 1;
      bytes += text->size();
    }
    size(items, bytes);
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view rest = texts[i];
      while (!rest.empty()) {
        std::size_t end = rest.find(';');
        ZV_TRY(add(*m, rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    }
    return {};
  };
  Status s = r.beginObject();
  if (!s.ok()) return fail(s.error());
  FieldSet seen;
  while (auto key = r.nextKey()) {
    Status field;
    if (*key == "lexicon") {
      field = seen.see(0);
      // Phrases add the entry of their first word: a quarter more at most.
      // (No more part numbers than half the bytes: each takes a digit and a mark.)
      auto size = [&](std::size_t items, std::size_t bytes) {
        m->lexicon.reserve(items + items / 4);
        m->part_ids.reserve(bytes / 2);
      };
      if (field.ok()) field = readItems(size, addLexiconLine);
    } else if (*key == "rules") {
      field = seen.see(1);
      auto size = [&](std::size_t items, std::size_t bytes) {
        m->rules.reserve(items);
        m->steps.reserve(bytes / 4);
      };
      if (field.ok()) field = readItems(size, addRuleLine);
    } else {
      r.skipValue();
    }
    if (!field.ok()) return fail(field.error());
  }
  Status all = seen.requireAll(0x3u);
  if (!all.ok()) return fail(all.error());
  for (const RuleStep& step : m->steps)
    if (step.part >= 0xFFFF) return fail(Error::InvalidSpeechPack);
  indexRules(*m);
  return m;
}

void destroySafetyTables(SafetyMatcher* matcher) {
  if (matcher == nullptr) return;
  std::pmr::memory_resource* arena = matcher->lexicon.resource();
  std::pmr::polymorphic_allocator<SafetyMatcher>(arena).delete_object(matcher);
}

void bindSafetyEntries(SafetyMatcher& m, const SpeechPack& pack) {
  for (std::size_t t = 1; t < kSafetyTierCount; ++t) {
    m.entries[t] = nullptr;
    for (const auto* list : {&pack.actions, &pack.mappings})
      for (const SpeechPackEntry& e : *list)
        for (std::string_view k : e.keywords)
          if (k == kTags[t]) m.entries[t] = &e;
  }
}

bool safetyTablesComplete(const SafetyMatcher& m) {
  for (const SafetyRule& r : m.rules) {
    auto t = static_cast<std::size_t>(r.tier);
    if (r.tier != SafetyTier::none && m.entries[t] == nullptr) {
      logError(std::string("speech pack: no group for the safety tag ") + std::string(kTags[t]));
      return false;
    }
  }
  return true;
}

std::string_view safetyTag(SafetyTier tier) { return kTags[static_cast<std::size_t>(tier)]; }

// The scan ----------------------------------------------------------------

namespace {

constexpr std::size_t kMaxWords = 256;
constexpr std::size_t kMaxHits = 1024;

// A word or phrase of the line found in the lexicon, filling one part.
struct Hit {
  std::uint8_t word;   // where it starts
  std::uint8_t span;   // how many words it covers
  std::uint16_t part;
};

// The line as words, and what the lexicon found in it.
class LineWords {
 public:
  LineWords(const SafetyMatcher& m, std::string_view folded) : m_(m) {
    split(folded);
    findParts();
  }

  // Marks the words an idiom or a loss covers.
  void explain(std::size_t from, std::size_t to, Explains how) {
    for (std::size_t i = from; i < to; ++i) explained_[i] |= bitOf(how);
  }

  // Whether `rule` holds when its first part is the hit `start`, reading no
  // word that an idiom explains, nor for a risk word one that a loss does.
  bool holdsFrom(const SafetyRule& rule, const Hit& start, std::size_t& end) const {
    std::uint8_t blocked = 0;
    if (rule.explains == Explains::nothing) {
      blocked = bitOf(Explains::every_rule);
      if (rule.tier == SafetyTier::risk_word) blocked |= bitOf(Explains::risk_words);
    }
    if (isExplained(start, blocked)) return false;
    return matchRest(rule, 1, start, start.word, blocked, end);
  }

  const Hit* hitsBegin() const { return hits_; }
  const Hit* hitsEnd() const { return hits_ + hit_count_; }

 private:
  static std::uint8_t bitOf(Explains how) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(how)); }

  bool isExplained(const Hit& h, std::uint8_t blocked) const {
    for (std::size_t i = h.word; i < std::size_t{h.word} + h.span; ++i)
      if (explained_[i] & blocked) return true;
    return false;
  }

  bool matchRest(const SafetyRule& rule, std::size_t k, const Hit& prev, std::size_t start_word,
                 std::uint8_t blocked, std::size_t& end) const {
    std::size_t after = std::size_t{prev.word} + prev.span;
    if (k == rule.steps) {
      end = after;
      return true;
    }
    const RuleStep& step = m_.steps[rule.first_step + k];
    std::size_t last = std::min(after + step.gap, word_count_ - 1);
    for (std::size_t w = after; w <= last && w < word_count_; ++w) {
      if (clause_[w] != clause_[start_word]) break;
      for (std::uint32_t h = first_hit_[w]; h < first_hit_[w + 1]; ++h) {
        const Hit& hit = hits_[h];
        if (hit.part != step.part || isExplained(hit, blocked)) continue;
        if (matchRest(rule, k + 1, hit, start_word, blocked, end)) return true;
      }
    }
    return false;
  }

  static bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
  }
  static bool endsClause(char c) { return c == '.' || c == '!' || c == '?' || c == ';' || c == '\n'; }

  // Words of letters and digits in lower case, apostrophes dropped ("i'm", "i’m" and "im"
  // are one word), every other mark a break. Each clause ends with the word
  // "$", which rules use for "nothing follows". The words go into `text_`
  // with one blank between them, so that a phrase is a run of `text_`.
  void split(std::string_view s) {
    std::uint8_t clause = 0;
    std::size_t i = 0;
    while (i < s.size() && word_count_ < kMaxWords - 2 && text_len_ < sizeof text_ - 4) {
      char c = s[i];
      if (isWordByte(c)) {
        readWord(s, i, clause);
        continue;
      }
      if (endsClause(c) && word_count_ > 0 && clause_[word_count_ - 1] == clause) {
        endClause(clause);
        if (clause < 255) ++clause;
      }
      ++i;
    }
    if (word_count_ > 0 && clause_[word_count_ - 1] == clause) endClause(clause);
  }

  void readWord(std::string_view s, std::size_t& i, std::uint8_t clause) {
    if (text_len_ > 0) text_[text_len_++] = ' ';
    std::size_t begin = text_len_;
    bool digits = true;
    while (i < s.size() && text_len_ < sizeof text_ - 4) {
      if (isWordByte(s[i])) {
        digits = digits && s[i] >= '0' && s[i] <= '9';
        text_[text_len_++] = lowerAscii(s[i++]);
      } else if (s[i] == '\'' && i + 1 < s.size() && isWordByte(s[i + 1])) {
        ++i;
      } else if (s.compare(i, 3, "\xE2\x80\x99") == 0 && i + 3 < s.size() && isWordByte(s[i + 3])) {
        i += 3;
      } else {
        break;
      }
    }
    while (i < s.size() && isWordByte(s[i])) ++i;  // what did not fit
    addWord(begin, digits, clause);
  }

  void endClause(std::uint8_t clause) {
    if (word_count_ >= kMaxWords) return;
    if (text_len_ > 0) text_[text_len_++] = ' ';
    std::size_t begin = text_len_;
    text_[text_len_++] = '$';
    addWord(begin, false, clause);
  }

  void addWord(std::size_t begin, bool digits, std::uint8_t clause) {
    start_[word_count_] = static_cast<std::uint16_t>(begin);
    end_[word_count_] = static_cast<std::uint16_t>(text_len_);
    number_[word_count_] = digits;
    clause_[word_count_] = clause;
    ++word_count_;
  }

  void addHits(const LexiconEntry& e, std::size_t word, std::size_t span) {
    for (std::uint16_t j = 0; j < e.parts && hit_count_ < kMaxHits; ++j)
      hits_[hit_count_++] = Hit{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(span),
                                m_.part_ids[e.first_part + j]};
  }

  // Every word once, and the phrases that start at it.
  void findParts() {
    for (std::size_t w = 0; w < word_count_; ++w) {
      first_hit_[w] = static_cast<std::uint32_t>(hit_count_);
      std::string_view word(text_ + start_[w], end_[w] - start_[w]);
      if (number_[w]) {
        if (const LexiconEntry* n = m_.lexicon.find("#")) addHits(*n, w, 1);
      }
      const LexiconEntry* entry = m_.lexicon.find(word);
      if (entry == nullptr) continue;
      addHits(*entry, w, 1);
      for (std::size_t n = 2; n <= entry->longest_phrase && w + n <= word_count_; ++n) {
        if (clause_[w + n - 1] != clause_[w]) break;
        std::string_view phrase(text_ + start_[w], end_[w + n - 1] - start_[w]);
        if (const LexiconEntry* p = m_.lexicon.find(phrase)) addHits(*p, w, n);
      }
    }
    first_hit_[word_count_] = static_cast<std::uint32_t>(hit_count_);
  }

  const SafetyMatcher& m_;
  char text_[512];
  std::size_t text_len_ = 0;
  std::size_t word_count_ = 0;
  std::uint16_t start_[kMaxWords];
  std::uint16_t end_[kMaxWords];
  std::uint8_t clause_[kMaxWords];
  bool number_[kMaxWords];
  std::uint8_t explained_[kMaxWords] = {};  // bits of Explains
  std::uint32_t first_hit_[kMaxWords + 1] = {};
  Hit hits_[kMaxHits];
  std::size_t hit_count_ = 0;
};

}  // namespace

SafetyVerdict safetyVerdict(const SpeechPack& pack, std::string_view folded) {
  const SafetyMatcher* m = pack.safety;
  if (m == nullptr) return {};
  LineWords line(*m, folded);
  auto rulesFrom = [&](const RulesByFirstPart& list, const Hit& h) {
    const std::uint32_t* first = list.rules.data() + list.offsets[h.part];
    const std::uint32_t* last = list.rules.data() + list.offsets[h.part + 1u];
    return std::pair(first, last);
  };
  // Idioms and losses first: they explain their words away.
  for (const Hit* h = line.hitsBegin(); h != line.hitsEnd(); ++h) {
    auto [first, last] = rulesFrom(m->ordinary, *h);
    for (; first != last; ++first) {
      std::size_t end = 0;
      const SafetyRule& rule = m->rules[*first];
      if (line.holdsFrom(rule, *h, end)) line.explain(h->word, end, rule.explains);
    }
  }
  SafetyTier best = SafetyTier::none;
  int best_urgency = urgency(SafetyTier::none);
  for (const Hit* h = line.hitsBegin(); h != line.hitsEnd() && best != SafetyTier::acute; ++h) {
    auto [first, last] = rulesFrom(m->danger, *h);
    for (; first != last; ++first) {
      const SafetyRule& rule = m->rules[*first];
      std::size_t end = 0;
      if (urgency(rule.tier) >= best_urgency || m->entries[static_cast<std::size_t>(rule.tier)] == nullptr) continue;
      if (!line.holdsFrom(rule, *h, end)) continue;
      best = rule.tier;
      best_urgency = urgency(rule.tier);
    }
  }
  if (best == SafetyTier::none) return {};
  return SafetyVerdict{best, m->entries[static_cast<std::size_t>(best)]};
}

}  // namespace zv
