// The reply brains the ".brain" command chooses between, by number.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string_view>

#include "core/errors.h"
#include "reply/rule_brain.h"

namespace zv {

inline constexpr std::size_t kBrainCount = 2;

// 0: the rule brain over the speech pack (reassemble);
// 1: the local language-model server (ollamaReply).
extern const BrainFn brains[kBrainCount];
// The number of the local-model brain, whose replies come from outside.
inline constexpr std::size_t kModelBrain = 1;

// A copy of `text` on `alloc`, or OutOfMemory. An empty text allocates
// nothing.
Result<std::string_view> copyText(std::pmr::memory_resource* alloc, std::string_view text);

// Letter case over A-Z and a-z only; every other byte stays as it is.
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Equal bytes, with letter case folded over A-Z and a-z only.
bool equalFolded(std::string_view a, std::string_view b);

// `s` without the bytes of `set` at either end.
std::string_view trimSet(std::string_view s, std::string_view set);

}  // namespace zv
