#include "reply/rule_brain.h"

#include <cstring>
#include <new>
#include <string>

#include "core/alloc.h"
#include "core/log.h"
#include "reply/brains.h"
#include "reply/safety.h"

namespace zv {

// Memory ring ----------------------------------------------------------------

void MemoryRing::push(std::string_view phrase) {
  if (count > 0 && slots[count - 1] == phrase) return;
  if (count == kCapacity) {
    for (std::uint64_t i = 1; i < kCapacity; ++i) slots[i - 1] = slots[i];
    --count;
  }
  slots[count++] = phrase;
}

std::optional<std::string_view> MemoryRing::pop() {
  if (count == 0) return std::nullopt;
  return slots[--count];
}

std::optional<std::string_view> MemoryRing::newest() const {
  if (count == 0) return std::nullopt;
  return slots[count - 1];
}

// Helpers --------------------------------------------------------------------

namespace {

constexpr std::string_view kTrimSet = " ,.!?;:";
constexpr std::string_view kPunctuation = "!,.:;?";

// The keyword as the scan looks for it: folded to lower case, "*" removed.
// Both work buffers are fixed; a keyword must fit (checked by the caller).
std::string_view scanNeedle(std::string_view keyword, char (&folded)[kMaxKeywordBytes],
                            char (&stripped)[kMaxKeywordBytes]) {
  bool star = false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    folded[i] = lowerAscii(keyword[i]);
    star = star || folded[i] == '*';
  }
  if (!star) return std::string_view(folded, keyword.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if (folded[i] != '*') stripped[n++] = folded[i];
  return std::string_view(stripped, n);
}

// Where, in a stored keyword, a run of bytes lies that the input lacks.
struct Window {
  std::size_t from = 0;
  std::size_t len = 0;  // 0: nothing known
};

// What the input holds, for ruling keywords out without a full search: its
// bytes, its byte pairs, and its byte triples hashed into a bit set (a set
// bit may be shared by several triples, a clear one proves every triple on
// it absent). A needle with a byte, pair or triple that the input lacks
// cannot occur in it. Lives on the stack: the scan allocates nothing.
class InputGrams {
 public:
  explicit InputGrams(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      bytes_[c >> 6] |= 1ull << (c & 63);
      if (i >= 1) setBit(pairs_, pair(text[i - 1], text[i]));
      if (i >= 2) setBit(triples_, triple(text[i - 2], text[i - 1], text[i]));
    }
  }
  // Reads the keyword as the scan's needle (folded to lower case, "*" left
  // out) without copying it. True when a byte, pair or triple of the needle
  // is missing from the input; `missing` then tells where that gram lies in
  // the stored keyword (nothing when a "*" splits it).
  bool rulesOut(std::string_view keyword, Window& missing) const {
    char a = 0, b = 0;
    std::size_t needle_len = 0, at_a = 0, at_b = 0;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      if (keyword[i] == '*') continue;
      char c = lowerAscii(keyword[i]);
      ++needle_len;
      std::size_t gram = 0, from = i;
      if (needle_len == 1 && !hasBit(bytes_, static_cast<unsigned char>(c))) {
        gram = 1;
      } else if (needle_len >= 2 && !hasBit(pairs_, pair(b, c))) {
        gram = 2;
        from = at_b;
      } else if (needle_len >= 3 && !hasBit(triples_, triple(a, b, c))) {
        gram = 3;
        from = at_a;
      }
      if (gram != 0) {
        missing = i + 1 - from == gram ? Window{from, gram} : Window{};
        return true;
      }
      a = b;
      at_a = at_b;
      b = c;
      at_b = i;
    }
    return false;
  }

 private:
  static constexpr unsigned kTripleBits = 1u << 16;
  static unsigned pair(char a, char b) {
    return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
  }
  static unsigned triple(char a, char b, char c) {
    std::uint32_t h = (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16) |
                      (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
                      static_cast<unsigned char>(c);
    return (h * 2654435761u) >> 16;  // the top 16 bits of a multiplicative hash
  }
  template <std::size_t N>
  static void setBit(std::uint64_t (&bits)[N], unsigned i) { bits[i >> 6] |= 1ull << (i & 63); }
  template <std::size_t N>
  static bool hasBit(const std::uint64_t (&bits)[N], unsigned i) { return (bits[i >> 6] >> (i & 63)) & 1u; }

  std::uint64_t bytes_[4] = {};
  std::uint64_t pairs_[65536 / 64] = {};
  std::uint64_t triples_[kTripleBits / 64] = {};
};

// Plain substring search of the keyword's needle, byte for byte. On a miss,
// `missing` tells where in the keyword lies a run of bytes the input lacks.
bool containsKeyword(const InputGrams& grams, std::string_view input, std::string_view keyword,
                     Window& missing) {
  missing = Window{};
  if (grams.rulesOut(keyword, missing)) return false;
  char folded[kMaxKeywordBytes];
  char stripped[kMaxKeywordBytes];
  std::string_view needle = scanNeedle(keyword, folded, stripped);
  if (needle.empty()) return true;
  if (memmem(input.data(), input.size(), needle.data(), needle.size()) != nullptr) return true;
  if (needle.size() == keyword.size()) missing = Window{0, keyword.size()};
  return false;
}

// Keywords come in families that share their words and differ in a word or
// in the mark after them ("DIE ", "DIE?", "DIE..."). Once a keyword is missed
// because some bytes of it are not in the line, every following keyword with
// the same bytes at the same place is missed too, and is passed over without
// a search.
class MissMemo {
 public:
  bool rulesOut(std::string_view keyword) const {
    const std::size_t end = missing_.from + missing_.len;
    if (missing_.len == 0 || keyword.size() < end) return false;
    const char* k = keyword.data();
    const char* m = keyword_.data();
    // Compared from the end: family members share their start.
    for (std::size_t i = end; i > missing_.from; --i)
      if (k[i - 1] != m[i - 1]) return false;
    return true;
  }
  void note(std::string_view keyword, Window missing) {
    keyword_ = keyword;
    missing_ = missing;
  }
  // How many leading bytes a keyword must share with the missed one to be
  // ruled out; above any keyword's length when nothing is known.
  std::size_t knownEnd() const { return missing_.len == 0 ? SIZE_MAX : missing_.from + missing_.len; }

 private:
  std::string_view keyword_;
  Window missing_;
};

struct KeywordMatch {
  const SpeechPackEntry* entry = nullptr;
  std::string_view keyword;
  std::size_t length = 0;
  bool found = false;
};

// The winner among the first `count` mappings: the longest keyword of the
// first run of equal ranks that holds any hit; on equal length the earlier
// one stays.
KeywordMatch scanMappings(const SpeechPack& pack, std::string_view padded, std::size_t count) {
  KeywordMatch best;
  const InputGrams grams(padded);
  MissMemo memo;
  for (std::size_t i = 0; i < count; ++i) {
    const SpeechPackEntry& e = pack.mappings[i];
    if (i > 0 && e.rank != pack.mappings[i - 1].rank) {
      if (best.found) break;
      best.length = 0;
    }
    const auto& keywords = e.keywords;
    const bool overlap_known = e.keyword_overlap.size() == keywords.size();
    for (std::size_t j = 0; j < keywords.size(); ++j) {
      std::string_view k = keywords[j];
      // Only a longer hit takes the place, so a keyword no longer than the
      // best so far cannot change the outcome and is not looked for.
      // The keywords right after a missed one that start with the same bytes,
      // up to and including the missing ones, are missed too.
      auto passOverFamily = [&] {
        if (!overlap_known) return;
        while (j + 1 < keywords.size() && e.keyword_overlap[j + 1] >= memo.knownEnd()) ++j;
      };
      if (memo.rulesOut(k)) {
        passOverFamily();
        continue;
      }
      if (k.size() <= best.length || k.size() > kMaxKeywordBytes) continue;  // (too long: refused at load)
      Window missing;
      if (!containsKeyword(grams, padded, k, missing)) {
        memo.note(k, missing);
        passOverFamily();
        continue;
      }
      best = KeywordMatch{&e, k, k.size(), true};
    }
  }
  return best;
}

using PmrString = std::pmr::string;

PmrString lowered(std::string_view s, std::pmr::memory_resource* mem) {
  PmrString out(s, mem);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

void logReassemble(std::string_view input, std::optional<std::string_view> reply) {
  std::string line = "reassemble => input:";
  line.append(input).append(", reassembly:");
  line.append(reply ? *reply : std::string_view("null"));
  logInfo(line);
}

// Steps of the echo: everything after the keyword, swapped word by word, put
// in place of every "*" of the template, all in upper case.
BrainReply expandTemplate(const SpeechPack& pack, std::string_view input, std::string_view keyword,
                          std::string_view templ, std::pmr::memory_resource* alloc) {
  Arena scratch(alloc);
  PmrString input_lc = lowered(input, &scratch);
  PmrString keyword_lc = lowered(keyword, &scratch);
  PmrString templ_lc = lowered(templ, &scratch);
  PmrString needle(&scratch);
  for (char c : keyword_lc)
    if (c != '*') needle.push_back(c);
  PmrString padded(&scratch);
  padded.append(" ").append(input_lc).append(" ");

  std::size_t at = padded.find(needle);
  std::string_view rest;
  if (at != PmrString::npos) rest = trimSet(std::string_view(padded).substr(at + needle.size()), kTrimSet);
  if (rest.empty()) {
    logReassemble(input, std::nullopt);
    return std::nullopt;
  }

  PmrString swapped(&scratch);
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = rest.find(' ', pos);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view word = rest.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;  // a run of blanks
    std::size_t stem_len = word.find_last_not_of(kPunctuation);
    stem_len = stem_len == std::string_view::npos ? 0 : stem_len + 1;
    if (!swapped.empty()) swapped.push_back(' ');
    swapped.append(swapWord(pack, word.substr(0, stem_len))).append(word.substr(stem_len));
  }

  PmrString result(&scratch);
  for (char c : templ_lc) {
    if (c == '*')
      result.append(swapped);
    else
      result.push_back(c);
  }
  char* out = static_cast<char*>(alloc->allocate(result.size() + 1, 1));
  for (std::size_t i = 0; i < result.size(); ++i) out[i] = upperAscii(result[i]);
  out[result.size()] = '\0';
  std::string_view reply(out, result.size());
  logReassemble(input, reply);
  return reply;
}

struct RuleBrainBinding {
  SpeechPack* pack = nullptr;
  MemoryRing* ring = nullptr;
};
// The run's one pack and ring, set at start-up (main thread only).
RuleBrainBinding bound;

}  // namespace

std::string_view swapWord(const SpeechPack& pack, std::string_view word) {
  const auto& o = pack.opposites;
  for (std::size_t i = 0; i + 1 < o.size(); i += 2) {
    std::string_view first = trimSet(o[i], " ");
    std::string_view second = trimSet(o[i + 1], " ");
    if (equalFolded(word, first)) return second;
    if (equalFolded(word, second)) return first;
  }
  return word;
}

Result<BrainReply> reassembleWith(SpeechPack& pack, MemoryRing& ring, std::string_view input,
                                  std::pmr::memory_resource* alloc) {
  char* padded_buf = nullptr;
  std::size_t padded_len = input.size() + 2;
  try {
    padded_buf = static_cast<char*>(alloc->allocate(padded_len, 1));
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  padded_buf[0] = ' ';
  if (!input.empty()) std::memcpy(padded_buf + 1, input.data(), input.size());
  padded_buf[padded_len - 1] = ' ';
  std::string_view padded(padded_buf, padded_len);
  auto release = [&] { alloc->deallocate(padded_buf, padded_len, 1); };

  KeywordMatch match = scanMappings(pack, padded, pack.mappings.size());
  if (match.entry == nullptr) {
    release();
    return BrainReply{};
  }
  SpeechPackEntry& e = pack.mappings[static_cast<std::size_t>(match.entry - pack.mappings.data())];
  if (e.memory) ring.push(*e.memory);
  std::size_t n = e.reassemblies.size();
  if (n == 0) {  // refused at load; never index an empty list
    release();
    return BrainReply{};
  }
  std::string_view templ = e.reassemblies[e.roundRobin % n];
  e.roundRobin = (e.roundRobin % n + 1) % n;

  BrainReply reply;
  if (templ.empty() || templ.find('*') == std::string_view::npos) {
    reply = templ;
  } else {
    try {
      reply = expandTemplate(pack, input, match.keyword, templ, alloc);
    } catch (const std::bad_alloc&) {
      reply = std::nullopt;  // the cursor and the ring keep their change
    }
  }
  release();
  return reply;
}

namespace {

const SpeechPackEntry* answeringAmongFirst(const SpeechPack& pack, std::string_view input, std::size_t count) {
  std::string padded;
  padded.reserve(input.size() + 2);
  padded.append(" ").append(input).append(" ");
  return scanMappings(pack, padded, count).entry;
}

}  // namespace

const SpeechPackEntry* answeringEntry(const SpeechPack& pack, std::string_view input) {
  return answeringAmongFirst(pack, input, pack.mappings.size());
}

bool isSafetyEntry(const SpeechPackEntry& entry) { return entry.rank >= kSafetyRank; }

bool answersForSafety(const SpeechPack& pack, std::string_view input) {
  if (pack.safety != nullptr) return static_cast<bool>(safetyVerdict(pack, input));
  // A pack without tagged safety groups names them by keywords, like
  // any other group. Nothing after the last of them can be one, and a line
  // that no keyword up to there answers is answered by none of them.
  std::size_t end = pack.mappings.size();
  while (end > 0 && !isSafetyEntry(pack.mappings[end - 1])) --end;
  const SpeechPackEntry* entry = answeringAmongFirst(pack, input, end);
  return entry != nullptr && isSafetyEntry(*entry);
}

std::string_view takeSafetyText(SpeechPack& pack, const SafetyVerdict& verdict) {
  for (auto* list : {&pack.actions, &pack.mappings}) {
    for (SpeechPackEntry& e : *list) {
      if (&e != verdict.entry || e.reassemblies.empty()) continue;
      std::size_t n = e.reassemblies.size();
      std::string_view text = e.reassemblies[e.roundRobin % n];
      e.roundRobin = (e.roundRobin % n + 1) % n;
      return text;
    }
  }
  return {};
}

void bindRuleBrain(SpeechPack* pack, MemoryRing* ring) { bound = RuleBrainBinding{pack, ring}; }

Result<BrainReply> reassemble(Io*, std::string_view input, std::pmr::memory_resource* alloc) {
  if (bound.pack == nullptr || bound.ring == nullptr) return BrainReply{};
  return reassembleWith(*bound.pack, *bound.ring, input, alloc);
}

}  // namespace zv
