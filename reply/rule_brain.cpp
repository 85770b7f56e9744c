#include "reply/rule_brain.h"

#include <cstring>
#include <new>
#include <string>

#include "core/alloc.h"
#include "core/log.h"
#include "reply/brains.h"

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

// The byte pairs present in the input. A needle with a pair that the input
// lacks cannot occur in it, which rules out most keywords of a scan without a
// full substring search. Lives on the stack: the scan allocates nothing.
class PairSet {
 public:
  explicit PairSet(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) set(text[i], text[i + 1]);
    for (char c : text) bytes_[static_cast<unsigned char>(c) >> 6] |= 1ull << (c & 63);
  }
  // The length of the needle's shortest prefix that cannot occur in the text
  // (its first missing byte pair), or 0 when every pair is present.
  std::size_t absentPrefix(std::string_view needle) const {
    if (needle.size() == 1) {
      auto c = static_cast<unsigned char>(needle[0]);
      return (bytes_[c >> 6] >> (c & 63)) & 1u ? 0 : 1;
    }
    for (std::size_t i = 0; i + 1 < needle.size(); ++i)
      if (!has(needle[i], needle[i + 1])) return i + 2;
    return 0;
  }

 private:
  static unsigned index(char a, char b) {
    return static_cast<unsigned>(static_cast<unsigned char>(a)) << 8 | static_cast<unsigned char>(b);
  }
  void set(char a, char b) { pairs_[index(a, b) >> 6] |= 1ull << (index(a, b) & 63); }
  bool has(char a, char b) const { return (pairs_[index(a, b) >> 6] >> (index(a, b) & 63)) & 1u; }
  std::uint64_t pairs_[65536 / 64] = {};
  std::uint64_t bytes_[4] = {};
};

// Plain substring search, byte for byte. On a miss, `absent` is the length of
// a prefix of the needle that the haystack does not hold.
bool contains(const PairSet& pairs, std::string_view haystack, std::string_view needle, std::size_t& absent) {
  absent = 0;
  if (needle.empty()) return true;
  absent = pairs.absentPrefix(needle);
  if (absent != 0) return false;
  if (memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr) return true;
  absent = needle.size();
  return false;
}

// Keywords come in families that share their words and differ in the mark
// after them ("DIE ", "DIE?", "DIE..."). When a keyword is missed because a
// prefix of it is missing from the line, every following keyword that starts
// with the same bytes is missed too, and is passed over without a search.
// Only keywords without "*" take part: their needle is the keyword, folded.
class MissMemo {
 public:
  bool rulesOut(std::string_view keyword) const {
    return absent_ != 0 && keyword.size() >= absent_ && keyword.compare(0, absent_, missed_.substr(0, absent_)) == 0;
  }
  void note(std::string_view keyword, bool starred, std::size_t absent) {
    missed_ = keyword;
    absent_ = starred ? 0 : absent;
  }

 private:
  std::string_view missed_;
  std::size_t absent_ = 0;
};

struct KeywordMatch {
  const SpeechPackEntry* entry = nullptr;
  std::string_view keyword;
  std::size_t length = 0;
  bool found = false;
};

// The winner: the longest keyword of the first run of equal ranks that holds
// any hit; on equal length the earlier one stays.
KeywordMatch scanMappings(const SpeechPack& pack, std::string_view padded) {
  KeywordMatch best;
  const PairSet pairs(padded);
  char folded[kMaxKeywordBytes];
  char stripped[kMaxKeywordBytes];
  MissMemo memo;
  for (std::size_t i = 0; i < pack.mappings.size(); ++i) {
    const SpeechPackEntry& e = pack.mappings[i];
    if (i > 0 && e.rank != pack.mappings[i - 1].rank) {
      if (best.found) break;
      best.length = 0;
    }
    for (std::string_view k : e.keywords) {
      if (k.size() > kMaxKeywordBytes) continue;  // refused at load; never scanned
      if (memo.rulesOut(k)) continue;
      std::string_view needle = scanNeedle(k, folded, stripped);
      std::size_t absent = 0;
      if (!contains(pairs, padded, needle, absent)) {
        memo.note(k, needle.size() != k.size(), absent);
        continue;
      }
      // Only a longer hit takes the place, so an empty keyword never wins.
      if (k.size() > best.length) best = KeywordMatch{&e, k, k.size(), true};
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

  KeywordMatch match = scanMappings(pack, padded);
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

const SpeechPackEntry* answeringEntry(const SpeechPack& pack, std::string_view input) {
  std::string padded;
  padded.reserve(input.size() + 2);
  padded.append(" ").append(input).append(" ");
  return scanMappings(pack, padded).entry;
}

bool isSafetyEntry(const SpeechPackEntry& entry) { return entry.rank >= kSafetyRank; }

void bindRuleBrain(SpeechPack* pack, MemoryRing* ring) { bound = RuleBrainBinding{pack, ring}; }

Result<BrainReply> reassemble(Io*, std::string_view input, std::pmr::memory_resource* alloc) {
  if (bound.pack == nullptr || bound.ring == nullptr) return BrainReply{};
  return reassembleWith(*bound.pack, *bound.ring, input, alloc);
}

}  // namespace zv
