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
// of the command ends the frame loop. While a brain waits for its answer the
// window goes on being drawn; when it is asked to close meanwhile, the brain's
// wait is given up and the step ends with nothing done, for the loop to end at
// its next frame. `brains` is the table the brain number indexes.
Status commandStep(AppState& app, FrameIo& io, const BrainFn* brains = zv::brains);

}  // namespace zv
