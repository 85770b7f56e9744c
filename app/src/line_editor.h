// The keyboard line editor: collects the user's name in name entry and a
// command line in line entry, and hands the line over when ENTER is released.
#pragma once

#include "core/errors.h"
#include "app/src/app_state.h"
#include "app/src/frame_io.h"

namespace zv {

// One frame of editing. `target` is the state entered on ENTER and selects
// the mode: zorvath_intro for name entry, zorvath_think_of_reply for line
// entry. The only error is OutOfMemory from queueing a spoken warning.
Status handleLineInput(AppState& app, FrameIo& io, SessionState target);

// Queues a name-entry warning for the worker unless one is already queued or
// being spoken.
Status raiseWarning(AppState& app, Tag warning);

}  // namespace zv
