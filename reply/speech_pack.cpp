/*
 * Turns the speech pack's JSON into a SpeechPack whose lists and texts all sit in one arena made
 * on the caller's resource, and builds a keyword-to-entry map over it. A load runs loadSpeechPack,
 * then loadSpeechPackFile for the bytes, then parseSpeechPack, which makes the arena, rebuilds the
 * four vectors on it, reads the fields and binds the safety tables, then validateSpeechPack. The
 * move operations and freeSpeechPack put the vectors back on the default resource before the arena
 * can go, so no container keeps an allocator naming a freed arena.
 */
#include "reply/speech_pack.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/log.h"
#include "reply/json_reader.h"
#include "reply/safety.h"

namespace zv {

namespace {

// Empties a pmr container and rebuilds it on the default resource, so that no
// pointer to a freed arena stays behind.
template <class Vec>
void resetVector(Vec& v) {
  // Assignment would keep the old allocator, since a pmr allocator does not propagate on
  // assignment; destroying and default-constructing in place frees the storage through the old
  // resource and picks up the default one.
  std::destroy_at(&v);
  std::construct_at(&v);
}

template <class Vec>
void moveVector(Vec& to, Vec& from) {
  // `to` is destroyed first so its storage returns to its own arena; move construction then takes
  // both the buffer and the arena allocator of `from`, which is reset so it no longer names that
  // arena.
  std::destroy_at(&to);
  std::construct_at(&to, std::move(from));
  resetVector(from);
}

// Appends to `out` without clearing it, keeping each view the reader returns; an error stops the
// read and leaves the elements read so far.
Status readStringList(JsonReader& r, std::pmr::vector<std::string_view>& out) {
  ZV_TRY(r.beginArray());
  while (r.nextElement()) {
    auto text = r.readString();
    ZV_TRY(text);
    out.push_back(*text);
  }
  return {};
}

enum EntryField : unsigned { f_rank, f_round_robin, f_memory, f_keywords, f_reassemblies };
// FieldSet bits: rank (bit 0), keywords (bit 3) and reassemblies (bit 4) must appear, so 1 + 8 +
// 16 = 25; roundRobin and memory may be absent and keep the entry's starting values.
constexpr std::uint32_t kEntryRequired = (1u << f_rank) | (1u << f_keywords) | (1u << f_reassemblies);

Status readEntry(JsonReader& r, SpeechPackEntry& e) {
  ZV_TRY(r.beginObject());
  FieldSet seen;
  while (auto key = r.nextKey()) {
    if (*key == "rank") {
      ZV_TRY(seen.see(f_rank));
      auto v = r.readU64();
      ZV_TRY(v);
      e.rank = *v;
    } else if (*key == "roundRobin") {
      ZV_TRY(seen.see(f_round_robin));
      auto v = r.readU64();
      ZV_TRY(v);
      e.roundRobin = *v;
    } else if (*key == "memory") {
      ZV_TRY(seen.see(f_memory));
      auto v = r.readOptionalString();
      ZV_TRY(v);
      e.memory = *v;
    } else if (*key == "keywords") {
      ZV_TRY(seen.see(f_keywords));
      ZV_TRY(readStringList(r, e.keywords));
    } else if (*key == "reassemblies") {
      ZV_TRY(seen.see(f_reassemblies));
      ZV_TRY(readStringList(r, e.reassemblies));
    } else {
      r.skipValue();
    }
  }
  return seen.requireAll(kEntryRequired);
}

}  // namespace

// Reads the entry objects of "actions" or "mappings", in stored order; the
// entries' lists live in `arena` like the pack's own.
Status parseSpeechPackEntries(JsonReader& r, std::pmr::memory_resource* arena,
                              std::pmr::vector<SpeechPackEntry>& out) {
  ZV_TRY(r.beginArray());
  while (r.nextElement()) {
    // The three lists are built on the arena before reading so every push lands there; moving the
    // entry into `out` keeps those allocators.
    SpeechPackEntry e{0, 0, std::nullopt, std::pmr::vector<std::string_view>(arena),
                      std::pmr::vector<std::string_view>(arena), std::pmr::vector<std::uint8_t>(arena)};
    ZV_TRY(readEntry(r, e));
    deriveKeywordOverlap(e);
    out.push_back(std::move(e));
  }
  return {};
}

// Example: keywords "hurt", "hurting", "help" give 0, 4, 1, since "hurting" shares all four bytes
// of "hurt" and "help" only the "h" of "hurting"; the cap of 255 keeps each count in a byte.
void deriveKeywordOverlap(SpeechPackEntry& entry) {
  const auto& k = entry.keywords;
  entry.keyword_overlap.assign(k.size(), 0);
  for (std::size_t i = 1; i < k.size(); ++i) {
    std::size_t n = 0;
    while (n < 255 && n < k[i].size() && n < k[i - 1].size() && k[i][n] == k[i - 1][n]) ++n;
    entry.keyword_overlap[i] = static_cast<std::uint8_t>(n);
  }
}

// The moved vectors carry the arena allocator; the source's vectors are rebuilt on the default
// resource and its arena and safety pointers cleared, so its destructor frees nothing this pack
// now owns.
SpeechPack::SpeechPack(SpeechPack&& o) noexcept
    : topics(std::move(o.topics)),
      opposites(std::move(o.opposites)),
      actions(std::move(o.actions)),
      mappings(std::move(o.mappings)),
      safety(o.safety),
      upstream_(o.upstream_),
      arena_(o.arena_) {
  resetVector(o.topics);
  resetVector(o.opposites);
  resetVector(o.actions);
  resetVector(o.mappings);
  o.safety = nullptr;
  o.arena_ = nullptr;
}

SpeechPack& SpeechPack::operator=(SpeechPack&& o) noexcept {
  if (this != &o) {
    // This pack's own arena goes before the other's is taken; the self-check keeps a self-move
    // from freeing what it would then take.
    freeSpeechPack(*this);
    // Move-construct in place: pmr containers keep their arena only that way.
    moveVector(topics, o.topics);
    moveVector(opposites, o.opposites);
    moveVector(actions, o.actions);
    moveVector(mappings, o.mappings);
    safety = o.safety;
    o.safety = nullptr;
    upstream_ = o.upstream_;
    arena_ = o.arena_;
    o.arena_ = nullptr;
  }
  return *this;
}

SpeechPack::~SpeechPack() { freeSpeechPack(*this); }

void freeSpeechPack(SpeechPack& pack) {
  resetVector(pack.topics);
  resetVector(pack.opposites);
  resetVector(pack.actions);
  resetVector(pack.mappings);
  pack.safety = nullptr;  // on the arena
  // The vectors are rebuilt first because their destructors release storage into the arena, which
  // must still exist then; the arena is deleted on upstream_, the resource parseSpeechPack created
  // it on.
  if (pack.arena_ != nullptr) {
    std::pmr::polymorphic_allocator<Arena>(pack.upstream_).delete_object(pack.arena_);
    pack.arena_ = nullptr;
  }
}

namespace {

enum PackField : unsigned { f_topics, f_opposites, f_actions, f_mappings };

Status readPack(JsonReader& r, std::pmr::memory_resource* arena, SpeechPack& pack) {
  ZV_TRY(r.beginObject());
  FieldSet seen;
  while (auto key = r.nextKey()) {
    if (*key == "topics") {
      ZV_TRY(seen.see(f_topics));
      ZV_TRY(readStringList(r, pack.topics));
    } else if (*key == "opposites") {
      ZV_TRY(seen.see(f_opposites));
      ZV_TRY(readStringList(r, pack.opposites));
    } else if (*key == "actions") {
      ZV_TRY(seen.see(f_actions));
      ZV_TRY(parseSpeechPackEntries(r, arena, pack.actions));
    } else if (*key == "mappings") {
      ZV_TRY(seen.see(f_mappings));
      ZV_TRY(parseSpeechPackEntries(r, arena, pack.mappings));
    } else {
      r.skipValue();
    }
  }
  return seen.requireAll(0xFu);
}

}  // namespace

Result<SpeechPack> parseSpeechPack(std::string_view json, std::pmr::memory_resource* gpa) {
  // Everything is built inside `pack`, which frees it all on any early return.
  SpeechPack pack;
  try {
    pack.upstream_ = gpa;
    pack.arena_ = std::pmr::polymorphic_allocator<Arena>(gpa).new_object<Arena>(gpa);
    std::pmr::memory_resource* arena = pack.arena_;
    // Re-created on the arena so every list readPack fills allocates there.
    std::construct_at(&pack.topics, arena);
    std::construct_at(&pack.opposites, arena);
    std::construct_at(&pack.actions, arena);
    std::construct_at(&pack.mappings, arena);
    auto reader = JsonReader::parse(json, arena, gpa);
    ZV_TRY(reader);
    ZV_TRY(readPack(*reader, arena, pack));
    pack.safety = bindSafetyTables(pack, arena);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  return pack;
}

namespace {

Error fileError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return Error::FileNotFound;
    case EACCES:
    case EPERM:
      return Error::AccessDenied;
    default:
      return Error::ReadFailed;
  }
}

// Reads the whole file with a budget of kSpeechPackBudget bytes.
Status readWholeFile(std::FILE* f, std::pmr::vector<char>& out) {
  // Example: a file of exactly kSpeechPackBudget bytes fills sixteen full 65536-byte steps, the
  // budget reaches zero with no short read, and the result is StreamTooLong; one byte fewer makes
  // the last read short and is accepted. ferror tells a failed read from end of file.
  std::size_t budget = kSpeechPackBudget;
  constexpr std::size_t kStep = 65536;
  while (budget > 0) {
    std::size_t want = budget < kStep ? budget : kStep;
    std::size_t old = out.size();
    out.resize(old + want);
    std::size_t got = std::fread(out.data() + old, 1, want, f);
    out.resize(old + got);
    budget -= got;
    if (got < want) {
      if (std::ferror(f)) return fileError(errno);
      return {};  // end of file seen within the budget
    }
  }
  return Error::StreamTooLong;
}

}  // namespace

Result<SpeechPack> loadSpeechPackFile(const char* path, std::pmr::memory_resource* gpa) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return fileError(errno);
  std::pmr::vector<char> bytes(gpa);
  Status read;
  try {
    // Wrapped so that a bad_alloc still reaches the fclose below.
    read = readWholeFile(f, bytes);
  } catch (const std::bad_alloc&) {
    read = Error::OutOfMemory;
  }
  std::fclose(f);
  ZV_TRY(read);
  // Every text is decoded into the pack's arena, so the bytes go right away.
  return parseSpeechPack(std::string_view(bytes.data(), bytes.size()), gpa);
}

Result<SpeechPack> loadSpeechPack(std::pmr::memory_resource* gpa) {
  auto pack = loadSpeechPackFile(kSpeechPackPath, gpa);
  ZV_TRY(pack);
  ZV_TRY(validateSpeechPack(*pack));
  return pack;
}

// Index ---------------------------------------------------------------------

SpeechPackEntry* KeywordIndex::lookup(std::string_view keyword) const {
  auto it = map_.find(keyword);
  return it == map_.end() ? nullptr : it->second;
}

Result<KeywordIndex> buildKeywordIndex(SpeechPack& pack, std::pmr::memory_resource* gpa) {
  KeywordIndex index(gpa);
  try {
    // Counting every keyword first lets the map reserve once, so it does not rehash while filling;
    // a keyword shared by two entries is counted twice, which only over-reserves.
    std::size_t keywords = 0;
    for (auto* list : {&pack.actions, &pack.mappings})
      for (const SpeechPackEntry& e : *list) keywords += e.keywords.size();
    index.map_.reserve(keywords);
    for (auto* list : {&pack.actions, &pack.mappings})
      for (SpeechPackEntry& e : *list)
        for (std::string_view k : e.keywords) index.map_[k] = &e;  // later wins, key kept
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  return index;
}

void freeKeywordIndex(KeywordIndex& index) {
  std::pmr::memory_resource* r = index.map_.get_allocator().resource();
  std::destroy_at(&index.map_);
  std::construct_at(&index.map_, r);
}

}  // namespace zv
