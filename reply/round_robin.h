// Script tags to reply texts: each tag's entry gives its reassemblies in turn.
#pragma once

#include <string_view>

#include "reply/rule_brain.h"
#include "reply/speech_pack.h"

namespace zv {

// The tag's next reply text, exactly as stored in the pack (never to be freed
// or changed). Texts holding "@" are passed over while `ring` is empty, unless
// every text holds one. The entry's cursor is shared with the rule brain.
// A tag with no entry, or an entry with no reassemblies, gives the empty
// text; a cursor out of range starts again at 0.
std::string_view pickRoundRobin(const KeywordIndex& index, const MemoryRing& ring,
                                std::string_view tag);

// Sets every entry's cursor to 0 (the ".restart" command).
void resetReplyCursors(SpeechPack& pack);

}  // namespace zv
