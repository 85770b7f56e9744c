// What the doctor shows and says of a local model's reply. The model's text
// comes from outside: nothing in it may steer the doctor's voice, and the
// screen must show what the voice says.
#pragma once

#include <memory_resource>
#include <string_view>

#include "core/errors.h"

namespace zv {

// The text without control bytes. Line feeds and carriage returns stay; a
// tab, vertical tab or form feed becomes a blank, so that the words on either
// side stay apart; every other byte below 32, and DEL, is dropped. (A NUL
// would end the text on screen while the voice read on past it.) The text
// itself when it holds none; else a copy on `alloc`.
Result<std::string_view> withoutControlBytes(std::string_view text, std::pmr::memory_resource* alloc);

// The text without voice markup. Markup is read as the voice reads it: after
// the characters that the speech fold passes over (combining marks, zero-width
// and other invisible characters) are left out. Two '<' or two '>' that meet
// there are dropped together, with whatever invisible characters lie between
// them, and so is every pair that a removal brings together, until none is
// left: "<>><D9" loses ">>", then the "<<" that this leaves. What remains
// holds no "<<" or ">>", neither as it stands nor once folded; a lone sign
// ("a < b", "<>", "x >= y") stays a sign. The text itself when nothing is
// dropped; else a copy on `alloc`.
Result<std::string_view> withoutVoiceMarkup(std::string_view text, std::pmr::memory_resource* alloc);

// The model's reply as the doctor takes it: control bytes out first (one
// could stand between two signs), then the markup.
Result<std::string_view> cleanModelReply(std::string_view text, std::pmr::memory_resource* alloc);

}  // namespace zv
