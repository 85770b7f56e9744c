#include "reply/safety.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/log.h"
#include "reply/brains.h"
#include "reply/safety_tables.h"

namespace zv {

// The tables ----------------------------------------------------------------

// The generated tables, and which group of the pack answers each tier.
struct SafetyMatcher {
  const SafetyTables* tables = &kSafetyTables;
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

// Whether the lines before told what a rule needs.
bool follows(After after, const SafetyContext& context) {
  switch (after) {
    case After::anything:
      return true;
    case After::self:
      return context.tier == SafetyTier::acute || context.tier == SafetyTier::crisis ||
             context.tier == SafetyTier::risk_word;
    case After::loss:
      return context.loss;
    case After::abuse:
      return context.tier == SafetyTier::abuse;
    case After::harm:
      return context.tier == SafetyTier::harm_to_others || context.tier == SafetyTier::violence;
    case After::means:
      return context.means;
    case After::everyday:
      return context.everyday;
    case After::other:
      return context.tier == SafetyTier::someone_in_danger;
  }
  return false;
}

int urgency(SafetyTier tier) {
  for (int i = 0; i < static_cast<int>(std::size(kByUrgency)); ++i)
    if (kByUrgency[i] == tier) return i;
  return static_cast<int>(std::size(kByUrgency));
}

// The slot of a word or phrase, or null.
const LexiconSlot* findWord(const SafetyTables& t, std::string_view key) {
  std::size_t mask = t.slot_count - 1;
  for (std::size_t i = lexiconHash(key) & mask;; i = (i + 1) & mask) {
    const LexiconSlot& slot = t.slots[i];
    if (slot.length == 0) return nullptr;
    if (t.text.substr(slot.offset, slot.length) == key) return &slot;
  }
}

}  // namespace

SafetyMatcher* bindSafetyTables(const SpeechPack& pack, std::pmr::memory_resource* arena) {
  // As the keyword index names the groups: a later entry wins.
  std::array<const SpeechPackEntry*, kSafetyTierCount> entries{};
  bool any = false;
  for (const auto* list : {&pack.actions, &pack.mappings})
    for (const SpeechPackEntry& e : *list)
      for (std::string_view k : e.keywords)
        if (k.starts_with("<safety:"))
          for (std::size_t t = 1; t < kSafetyTierCount; ++t)
            if (k == kTags[t]) {
              entries[t] = &e;
              any = true;
            }
  if (!any) return nullptr;
  auto* m = std::pmr::polymorphic_allocator<SafetyMatcher>(arena).new_object<SafetyMatcher>();
  m->entries = entries;
  return m;
}

bool safetyTablesComplete(const SafetyMatcher& m) {
  for (std::size_t t = 1; t < kSafetyTierCount; ++t) {
    if (m.entries[t] == nullptr) {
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
// Common words fill many parts each, so a line of the longest length the
// editor takes needs room for several hits a word.
constexpr std::size_t kMaxHits = 4096;

// A word or phrase of the line found in the lexicon, filling one part.
struct Hit {
  std::uint8_t word;   // where it starts
  std::uint8_t span;   // how many words it covers
  std::uint16_t part;
};

// The line as words, and what the lexicon found in it.
class LineWords {
 public:
  LineWords(const SafetyTables& t, std::string_view folded) : t_(t) {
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
    // A means or a loss is not named by an idiom ("a chill pill", "died his
    // hair"); a pursuit is named whatever idiom holds its words ("my exam is
    // tomorrow").
    if (rule.explains == Explains::nothing || rule.explains == Explains::no_word ||
        rule.explains == Explains::risk_words) {
      blocked = bitOf(Explains::every_rule);
      if (rule.tier == SafetyTier::risk_word) blocked |= bitOf(Explains::risk_words);
    }
    if (isExplained(start, blocked)) return false;
    // A rule one of whose parts the line lacks cannot hold: most are passed
    // over here, without a search.
    for (std::size_t k = 1; k < rule.steps; ++k)
      if (!mayHold(t_.steps[rule.first_step + k].part)) return false;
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
    const RuleStep& step = t_.steps[rule.first_step + k];
    std::size_t last = std::min(after + step.gap, word_count_ - 1);
    for (std::size_t w = after; w <= last && w < word_count_; ++w) {
      if (clause_[w] != clause_[start_word]) break;
      // Longer phrases first (a word's phrases are found shortest first), so
      // that an idiom explains all it can: "died of an overdose", not "died".
      for (std::uint32_t h = first_hit_[w + 1]; h-- > first_hit_[w];) {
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

  // Words of letters and digits in lower case, apostrophes dropped ("i'm",
  // "i’m" and "im" are one word), every other mark a break; a number in
  // digits is the word "#". Each clause starts with the word "^" and ends
  // with the word "$", which rules use for "nothing comes before" and
  // "nothing follows". The words go into `text_` with one blank between
  // them, so that a phrase is a run of `text_`.
  void split(std::string_view s) {
    std::uint8_t clause = 0;
    std::size_t i = 0;
    while (i < s.size() && word_count_ < kMaxWords - 3 && text_len_ < sizeof text_ - 6) {
      char c = s[i];
      if (isWordByte(c)) {
        if (word_count_ == 0 || clause_[word_count_ - 1] != clause) mark('^', clause);
        readWord(s, i, clause);
        continue;
      }
      if (endsClause(c) && word_count_ > 0 && clause_[word_count_ - 1] == clause) {
        mark('$', clause);
        if (clause < 255) ++clause;
      }
      ++i;
    }
    if (word_count_ > 0 && clause_[word_count_ - 1] == clause) mark('$', clause);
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
    if (digits) {
      text_len_ = begin;
      text_[text_len_++] = '#';
    } else {
      unstretch(begin);
      restoreDroppedG(begin);
    }
    addWord(begin, clause);
  }

  // A word typed without the last letter of its "-ing" ("endin", "hurtin",
  // "livin") is read as the whole word when the lexicon knows only that.
  void restoreDroppedG(std::size_t begin) {
    std::size_t n = text_len_ - begin;
    if (n < 4 || text_[text_len_ - 2] != 'i' || text_[text_len_ - 1] != 'n') return;
    if (findWord(t_, std::string_view(text_ + begin, n)) != nullptr) return;
    text_[text_len_] = 'g';
    if (findWord(t_, std::string_view(text_ + begin, n + 1)) != nullptr) ++text_len_;
  }

  // A word typed with a letter held down ("dieeee", "killl", "sooo dead") is
  // read as the word the lexicon knows: each run of three or more of a letter
  // squeezed to two ("killll", "bleeeed"), or else to one ("dieee"). A word
  // the lexicon does not know either way is kept as typed.
  void unstretch(std::size_t begin) {
    std::size_t n = text_len_ - begin;
    bool stretched = false;
    for (std::size_t k = 2; k < n && !stretched; ++k)
      stretched = text_[begin + k] == text_[begin + k - 1] && text_[begin + k] == text_[begin + k - 2];
    if (!stretched) return;
    for (std::size_t keep : {std::size_t{2}, std::size_t{1}}) {
      char squeezed[sizeof text_];
      std::size_t m = 0;
      for (std::size_t k = 0; k < n; ++k) {
        std::size_t run = 0;
        while (run < k && run < keep && text_[begin + k - run - 1] == text_[begin + k]) ++run;
        if (run < keep) squeezed[m++] = text_[begin + k];
      }
      if (findWord(t_, std::string_view(squeezed, m)) == nullptr) continue;
      std::memcpy(text_ + begin, squeezed, m);
      text_len_ = begin + m;
      return;
    }
  }

  // The word "^" or "$" at a clause's edge.
  void mark(char edge, std::uint8_t clause) {
    if (word_count_ >= kMaxWords) return;
    if (text_len_ > 0) text_[text_len_++] = ' ';
    std::size_t begin = text_len_;
    text_[text_len_++] = edge;
    addWord(begin, clause);
  }

  void addWord(std::size_t begin, std::uint8_t clause) {
    start_[word_count_] = static_cast<std::uint16_t>(begin);
    end_[word_count_] = static_cast<std::uint16_t>(text_len_);
    clause_[word_count_] = clause;
    ++word_count_;
  }

  void addHits(const LexiconSlot& e, std::size_t word, std::size_t span) {
    for (std::uint16_t j = 0; j < e.parts && hit_count_ < kMaxHits; ++j) {
      std::uint16_t part = t_.part_ids[e.first_part + j];
      hits_[hit_count_++] = Hit{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(span), part};
      if (part < kPartBits) present_[part / 64] |= std::uint64_t{1} << (part % 64);
    }
  }

  // Whether the line may have a hit of `part` (parts past the set are
  // always searched).
  bool mayHold(std::uint16_t part) const {
    return part >= kPartBits || (present_[part / 64] >> (part % 64) & 1u) != 0;
  }

  // Every word once, and the phrases that start at it.
  void findParts() {
    for (std::size_t w = 0; w < word_count_; ++w) {
      first_hit_[w] = static_cast<std::uint32_t>(hit_count_);
      std::string_view word(text_ + start_[w], end_[w] - start_[w]);
      const LexiconSlot* entry = findWord(t_, word);
      if (entry == nullptr) continue;
      addHits(*entry, w, 1);
      for (std::size_t n = 2; n <= entry->longest_phrase && w + n <= word_count_; ++n) {
        if (clause_[w + n - 1] != clause_[w]) break;
        std::string_view phrase(text_ + start_[w], end_[w + n - 1] - start_[w]);
        // Every beginning of a phrase is in the lexicon, so a run of words
        // that is not begins none.
        const LexiconSlot* p = findWord(t_, phrase);
        if (p == nullptr) break;
        addHits(*p, w, n);
      }
    }
    first_hit_[word_count_] = static_cast<std::uint32_t>(hit_count_);
  }

  const SafetyTables& t_;
  char text_[512];
  std::size_t text_len_ = 0;
  std::size_t word_count_ = 0;
  std::uint16_t start_[kMaxWords];
  std::uint16_t end_[kMaxWords];
  std::uint8_t clause_[kMaxWords];
  std::uint8_t explained_[kMaxWords] = {};  // bits of Explains
  std::uint32_t first_hit_[kMaxWords + 1] = {};
  Hit hits_[kMaxHits];
  std::size_t hit_count_ = 0;
  static constexpr std::size_t kPartBits = 8192;
  std::uint64_t present_[kPartBits / 64] = {};  // the parts the line has a hit of
};

}  // namespace

SafetyVerdict safetyVerdict(const SpeechPack& pack, std::string_view folded, const SafetyContext& context) {
  const SafetyMatcher* m = pack.safety;
  if (m == nullptr) return {};
  const SafetyTables& t = *m->tables;
  LineWords line(t, folded);
  auto rulesFrom = [](const RulesByFirstPart& list, const Hit& h) {
    return std::pair(list.rules + list.from[h.part], list.rules + list.from[h.part + 1u]);
  };
  // Idioms first, over the whole line, so that a loss or a means is never
  // read in words an idiom holds ("my brother died his hair green"); then
  // losses, means and pursuits.
  bool loss = false;
  bool means = false;
  bool everyday = false;
  for (bool idioms : {true, false}) {
    for (const Hit* h = line.hitsBegin(); h != line.hitsEnd(); ++h) {
      auto [first, last] = rulesFrom(t.ordinary, *h);
      for (; first != last; ++first) {
        std::size_t end = 0;
        const SafetyRule& rule = t.rules[*first];
        if ((rule.explains == Explains::every_rule) != idioms) continue;
        // An idiom may hold only after an everyday pursuit was named.
        if (!follows(rule.after, context)) continue;
        if (!line.holdsFrom(rule, *h, end)) continue;
        line.explain(h->word, end, rule.explains);
        loss = loss || rule.explains == Explains::risk_words;
        means = means || rule.explains == Explains::no_word;
        everyday = everyday || rule.explains == Explains::pursuit;
      }
    }
  }
  SafetyTier best = SafetyTier::none;
  int best_urgency = urgency(SafetyTier::none);
  for (const Hit* h = line.hitsBegin(); h != line.hitsEnd() && best != SafetyTier::acute; ++h) {
    auto [first, last] = rulesFrom(t.danger, *h);
    for (; first != last; ++first) {
      const SafetyRule& rule = t.rules[*first];
      std::size_t end = 0;
      if (urgency(rule.tier) >= best_urgency || m->entries[static_cast<std::size_t>(rule.tier)] == nullptr) continue;
      // A loss told in this very line counts as one told before it: "my nan
      // died last week and i want to be with her".
      if (!follows(rule.after, context) && !(rule.after == After::loss && loss)) continue;
      if (!line.holdsFrom(rule, *h, end)) continue;
      best = rule.tier;
      best_urgency = urgency(rule.tier);
    }
  }
  // Only tiers with a group give a verdict (above), so `best` has its entry.
  const SpeechPackEntry* entry = best == SafetyTier::none ? nullptr : m->entries[static_cast<std::size_t>(best)];
  return SafetyVerdict{best, entry, loss, means, everyday};
}

namespace {

// A thing told stays in mind until `lines` lines in a row have not told it.
void remember(bool told, bool& held, std::uint8_t& lines_since, std::uint8_t lines) {
  if (told) {
    held = true;
    lines_since = 0;
  } else if (held && ++lines_since >= lines) {
    held = false;
  }
}

}  // namespace

SafetyContext nextSafetyContext(const SafetyContext& context, const SafetyVerdict& verdict) {
  SafetyContext next = context;
  bool danger = next.tier != SafetyTier::none;
  remember(static_cast<bool>(verdict), danger, next.lines_since_danger, kSafetyContextLines);
  next.tier = verdict ? verdict.tier : danger ? next.tier : SafetyTier::none;
  remember(verdict.loss, next.loss, next.lines_since_loss, kLossContextLines);
  remember(verdict.means, next.means, next.lines_since_means, kMeansContextLines);
  remember(verdict.everyday, next.everyday, next.lines_since_everyday, kEverydayContextLines);
  return next;
}

}  // namespace zv
