// Load-time checks of a speech pack. The reader accepts any well-formed pack,
// but the brains index reassemblies by the stored cursor, scan keywords in
// fixed buffers and draw a topic for "#": a pack that breaks those limits is
// refused at start-up instead of failing mid-conversation.
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/alloc.h"
#include "core/log.h"
#include "reply/safety.h"
#include "reply/speech_pack.h"

namespace zv {

namespace {

// The intro group is shown as one batch; its reader holds at most this many.
constexpr std::size_t kMaxIntroTexts = 30;

struct EntryRef {
  const char* list;
  std::size_t index;
  const SpeechPackEntry* entry;
};

std::string describe(const EntryRef& ref) {
  std::string s = std::string("speech pack: ") + ref.list + " entry " + std::to_string(ref.index);
  if (!ref.entry->keywords.empty()) s += " (\"" + std::string(ref.entry->keywords.front()) + "\")";
  return s;
}

Status refuse(const EntryRef& ref, std::string_view why) {
  logError(describe(ref) + ": " + std::string(why));
  return Error::InvalidSpeechPack;
}

bool canWin(const SpeechPackEntry& e) {
  // An empty keyword matches everywhere but never wins a scan.
  for (std::string_view k : e.keywords)
    if (!k.empty()) return true;
  return false;
}

Status checkPickable(const EntryRef& ref) {
  const SpeechPackEntry& e = *ref.entry;
  if (e.reassemblies.empty()) return refuse(ref, "no reassemblies");
  if (e.roundRobin >= e.reassemblies.size())
    return refuse(ref, "roundRobin " + std::to_string(e.roundRobin) + " is not below " +
                           std::to_string(e.reassemblies.size()));
  return {};
}

Status checkPack(const SpeechPack& pack, std::pmr::memory_resource* mem) {
  // Which entry each keyword names once the index is built (a later one wins).
  std::pmr::unordered_map<std::string_view, EntryRef> named(mem);
  std::pmr::vector<EntryRef> all(mem);
  for (std::size_t i = 0; i < pack.actions.size(); ++i) all.push_back({"actions", i, &pack.actions[i]});
  for (std::size_t i = 0; i < pack.mappings.size(); ++i) all.push_back({"mappings", i, &pack.mappings[i]});
  std::size_t keywords = 0;
  for (const EntryRef& ref : all) keywords += ref.entry->keywords.size();
  named.reserve(keywords);
  for (const EntryRef& ref : all)
    for (std::string_view k : ref.entry->keywords) named.insert_or_assign(k, ref);

  std::pmr::unordered_set<const SpeechPackEntry*> reachable(mem);
  for (const auto& [k, ref] : named) reachable.insert(ref.entry);

  for (const EntryRef& ref : all) {
    bool scanned = ref.list[0] == 'm';
    if (reachable.count(ref.entry) || (scanned && canWin(*ref.entry))) ZV_TRY(checkPickable(ref));
    if (scanned)
      for (std::string_view k : ref.entry->keywords)
        if (k.size() > kMaxKeywordBytes)
          return refuse(ref, "keyword longer than " + std::to_string(kMaxKeywordBytes) + " bytes");
    if (pack.topics.empty())
      for (std::string_view t : ref.entry->reassemblies)
        if (t.find('#') != std::string_view::npos) return refuse(ref, "\"#\" used but there are no topics");
  }

  for (std::string_view tag : kRequiredTags) {
    if (!named.count(tag)) {
      logError("speech pack: no entry for the tag " + std::string(tag));
      return Error::InvalidSpeechPack;
    }
  }
  if (pack.safety != nullptr && !safetyTablesComplete(*pack.safety)) return Error::InvalidSpeechPack;
  const EntryRef& intro = named.at("<intro:accept>");
  if (intro.entry->reassemblies.size() > kMaxIntroTexts)
    return refuse(intro, "more than " + std::to_string(kMaxIntroTexts) + " intro texts");
  return {};
}

}  // namespace

Status validateSpeechPack(const SpeechPack& pack) {
  try {
    // The check's tables live for the call only: one arena, freed in one piece.
    Arena scratch(pack.upstream_ ? pack.upstream_ : std::pmr::get_default_resource());
    return checkPack(pack, &scratch);
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

}  // namespace zv
