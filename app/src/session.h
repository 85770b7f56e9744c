// The frame loop and the session machine: once a frame, the end test, the
// idle time-out, the cursor blink, at most one item from the worker, the
// current state's step and the drawing.
#pragma once

#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "app/src/app_state.h"
#include "app/src/frame_io.h"

namespace zv {

inline constexpr std::uint64_t kIdleTimeoutFrames = 3600;
inline constexpr float kBlinkPhaseSeconds = 0.5f;
// Shown once when the speech worker has stopped for good.
inline constexpr std::string_view kVoiceStoppedLine =
    "THE DOCTOR'S VOICE HAS STOPPED. HIS REPLIES ARE SHOWN, NOT SPOKEN.";

// The display filter for a worker text: upper case, the voice markup that
// closes runs (" >>") and sets pitch, speed, tone or volume with one digit
// removed, typographic quotes, dashes and the ellipsis made plain.
Result<std::pmr::string> toDisplayText(std::string_view text,
                                       std::pmr::memory_resource* alloc = &gpa());

// Step 1: the quit flag is looked at before the window's close request.
bool frameShouldEnd(AppState& app, FrameIo& io);
// Step 2: more than 3600 idle frames in line entry run the command step.
void applyIdleTimeout(AppState& app);
// Step 3: the cursor's visibility flips every half second.
void blinkCursor(AppState& app, float frame_time);
// Step 4: at most one item from the worker: a tag acts, a text is shown.
// Once the worker has stopped and left nothing behind, a line says so and
// the input line is offered again.
Status takeWorkerItem(AppState& app);
// Step 5: the current state's step.
Status runStateStep(AppState& app, FrameIo& io);

// The power-button start: SPACE or ENTER held, or a left click.
void powerButtonStep(AppState& app, FrameIo& io);
// Hands the pending reply to the worker, once; after the worker has stopped,
// the main thread handles it without a voice.
Status handOverStep(AppState& app);

// Frames until the quit flag or a close request; the first error of a step
// (or of `draw`) ends the loop with that error.
Status runFrameLoop(AppState& app, FrameIo& io, const std::function<Status(AppState&)>& draw);

}  // namespace zv
