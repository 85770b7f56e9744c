// The session machine's command step: runs the committed line and decides
// what the next frames do with the result.
#pragma once

#include "core/errors.h"
#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "app/src/frame_io.h"

namespace zv {

// Acts on a command's result: back to line entry, the parity flood, the
// announcement again, the help screen, or a hand-over to the worker.
void applyCommandReply(AppState& app, FrameIo& io, const CommandReply& reply);

// Resets the reply arena, runs handleCommand and applies its result; an error
// of the command ends the frame loop.
Status commandStep(AppState& app, FrameIo& io);

}  // namespace zv
