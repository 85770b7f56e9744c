// The command interpreter: turns one committed line into the doctor's answer.
// It echoes the line, tries the command words and dot commands in a fixed
// order and hands every other line to the reply stage.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "app/src/reply_stage.h"

namespace zv {

struct AppState;

// Runs the committed line (app.committed) as a command or hands it to the
// reply stage. On every path after the echo the committed line, as it is
// then, is copied into the history.
//
// The result says what the frame loop does next (see CommandReply). Errors:
// OutOfMemory from the echo (then the history is left alone) or from building
// a reply, and whatever the selected brain returns.
Result<CommandReply> handleCommand(AppState& app, const ReplyContext& context);

// The unsigned decimal of the number arguments (".color 3", ".crt 1"): an
// optional '+', digits with single or repeated '_' between them (never first
// or last), or '-' followed only by zeros, which reads as 0. An empty text or
// any other byte, a blank included, is InvalidCharacter; a value above
// 2^64 - 1 or below zero is Overflow. The first fault from the left decides.
Result<std::uint64_t> parseCommandNumber(std::string_view text);

// The line with A-Z folded to a-z; every other byte as it is. `out` holds at
// least text.size() bytes.
std::string_view foldLine(std::string_view text, char* out);

}  // namespace zv
