// The speech pack: the rule brain's vocabulary, read once at start-up from
// "resources/json/zorvath_speech_pack.json", and the keyword index over it.
//
// Every list and text of a pack lives in the pack's own arena (on the
// allocator it was loaded with); nothing is copied out of it. Only each
// entry's `roundRobin` cursor changes after loading.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"

namespace zv {

inline constexpr const char* kSpeechPackPath = "resources/json/zorvath_speech_pack.json";
// A file of this many bytes or more is refused with StreamTooLong.
inline constexpr std::size_t kSpeechPackBudget = 1048576;
// Longest keyword the rule brain can scan (its work buffers are this size).
inline constexpr std::size_t kMaxKeywordBytes = 128;

struct SpeechPackEntry {
  std::uint64_t rank = 0;
  std::uint64_t roundRobin = 0;  // the next reassembly to give
  std::optional<std::string_view> memory;  // none for absent or null
  std::pmr::vector<std::string_view> keywords;
  std::pmr::vector<std::string_view> reassemblies;
  // Derived when the entry is read: how many leading bytes each keyword
  // shares with the one before it (at most 255; 0 for the first). The rule
  // brain passes over a whole family of keywords with it once a byte run of
  // theirs is known to be missing from the line. Empty when not derived.
  std::pmr::vector<std::uint8_t> keyword_overlap;
};

struct SafetyMatcher;  // reply/safety.h

// Fills `entry.keyword_overlap` from its keywords.
void deriveKeywordOverlap(SpeechPackEntry& entry);

// Move-only; frees its storage when destroyed or passed to freeSpeechPack.
class SpeechPack {
 public:
  SpeechPack() = default;
  SpeechPack(SpeechPack&& other) noexcept;
  SpeechPack& operator=(SpeechPack&& other) noexcept;
  SpeechPack(const SpeechPack&) = delete;
  SpeechPack& operator=(const SpeechPack&) = delete;
  ~SpeechPack();

  std::pmr::vector<std::string_view> topics;
  std::pmr::vector<std::string_view> opposites;  // swap pairs, read two at a time
  std::pmr::vector<SpeechPackEntry> actions;      // reached only by tag
  std::pmr::vector<SpeechPackEntry> mappings;     // scanned by the rule brain
  // The safety matcher bound to this pack's groups for each tier, on its
  // arena; null for a pack without them (safetyVerdict).
  SafetyMatcher* safety = nullptr;

 private:
  friend Result<SpeechPack> parseSpeechPack(std::string_view, std::pmr::memory_resource*);
  friend void freeSpeechPack(SpeechPack&);
  friend Status validateSpeechPack(const SpeechPack&);
  std::pmr::memory_resource* upstream_ = nullptr;
  Arena* arena_ = nullptr;  // allocated on upstream_; owns every text and list
};

// The start-up load: reads kSpeechPackPath (relative to the working
// directory), parses it and checks the limits the brains rely on
// (validateSpeechPack). Errors: FileNotFound, AccessDenied, ReadFailed,
// StreamTooLong, OutOfMemory, the parse errors of parseSpeechPack, and
// InvalidSpeechPack.
Result<SpeechPack> loadSpeechPack(std::pmr::memory_resource* gpa = &zv::gpa());

// Reads and parses one file, without the limit checks.
Result<SpeechPack> loadSpeechPackFile(const char* path, std::pmr::memory_resource* gpa);

// Parses a document held in memory. Nothing partial is kept on an error.
Result<SpeechPack> parseSpeechPack(std::string_view json, std::pmr::memory_resource* gpa);

// Refuses (InvalidSpeechPack, with an error log line naming the entry) a pack
// that would make the brains read out of bounds: an entry that can be picked
// with no reassemblies or a cursor not below their count, a mappings keyword
// longer than kMaxKeywordBytes, a missing script tag (kRequiredTags), or a
// "#" in a reply while "topics" is empty.
Status validateSpeechPack(const SpeechPack& pack);

// The script tags that the program looks up.
inline constexpr std::string_view kRequiredTags[] = {
    "<intro:accept>", "<timed-out>", "<enter>",     "<age:young>",
    "<age:ok>",       "<age:old>",   "<age:nonsense>", "<repeat>",
    "<repeat-2x>",    "<too-short>", "<garbage>",   "<catch-all>",
};

// Frees the pack's storage at once; the pack is left empty.
void freeSpeechPack(SpeechPack& pack);

// Every keyword of every "actions" entry and then every "mappings" entry, to
// its entry; a later entry wins. Keys are the keywords exactly as stored.
class KeywordIndex {
 public:
  explicit KeywordIndex(std::pmr::memory_resource* gpa = &zv::gpa()) : map_(gpa) {}

  // The entry a keyword names, or nullptr.
  SpeechPackEntry* lookup(std::string_view keyword) const;
  std::size_t size() const { return map_.size(); }

 private:
  friend Result<KeywordIndex> buildKeywordIndex(SpeechPack&, std::pmr::memory_resource*);
  friend void freeKeywordIndex(KeywordIndex&);
  std::pmr::unordered_map<std::string_view, SpeechPackEntry*> map_;
};

// Builds the index over `pack` (which must outlive it). OutOfMemory on failure.
Result<KeywordIndex> buildKeywordIndex(SpeechPack& pack,
                                       std::pmr::memory_resource* gpa = &zv::gpa());

// Frees the index's tables at once; lookups then find nothing.
void freeKeywordIndex(KeywordIndex& index);

}  // namespace zv
