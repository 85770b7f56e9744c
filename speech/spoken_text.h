// What the synthesizer is given to read. The doctor's texts may carry UTF-8
// (model replies, pasted lines): before speaking they are folded to the plain
// ASCII a reader would say, and a long text is spoken piece by piece so that
// one sound never has to hold the whole of it.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace zv {

// The largest piece a text is spoken in, in bytes. A typed line (at most
// 400 bytes) is never cut; a reply of any length costs the memory of one
// piece's sound at a time.
inline constexpr std::size_t kSpeechPieceMax = 400;

// The text as a reader would say it, in ASCII: typographic quotes and
// apostrophes become ' and ", dashes -, the ellipsis "...", the Unicode
// spaces a blank, accented Latin letters their base letter; combining marks
// and invisible format characters are dropped; anything else that has no
// reading (emoji, other scripts) and every malformed UTF-8 sequence becomes
// one blank. ASCII passes through unchanged, speech markup included, and no
// '<' or '>' is ever made from anything else.
Result<std::pmr::string> foldForSpeech(std::string_view text, std::pmr::memory_resource* alloc);

// True when every byte is below 128.
bool isAsciiText(std::string_view text);

// What the synthesizer is given to read for `text`: the text itself when it
// is all ASCII, the usual case, else its fold, kept in `storage`.
Result<std::string_view> synthInput(std::string_view text, std::pmr::string& storage);

// The next piece of `text` from `pos` (blanks before it skipped), at most
// `max_len` bytes: cut after the last sentence end (with its closing quotes
// or brackets) that the window holds, else at its last whitespace, else
// hard, though never inside a UTF-8 sequence. Advances `pos`; an empty view
// once nothing but whitespace is left.
std::string_view nextSpeechPiece(std::string_view text, std::size_t& pos,
                                 std::size_t max_len = kSpeechPieceMax);

}  // namespace zv
