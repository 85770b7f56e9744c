// The speech worker: takes one item at a time from the main-to-worker queue,
// shows it (a copy back to the main thread), speaks it and tells the main
// thread which state comes next. All dialogue speech runs here so the frame
// loop keeps drawing while the doctor talks.
#pragma once

#include <array>
#include <functional>
#include <memory_resource>
#include <string_view>

#include "core/errors.h"
#include "app/src/message_queue.h"

namespace zv {

struct AppState;

// The announcement the main thread hands over first; after it the worker asks
// for the user's name instead of a line.
inline constexpr std::string_view announce_line =
    "DOCTOR ZORVATH, BY PELLINVAROSTE.  PLEASE ENTER YOUR NAME ...";

// The scripted scene, one sentence a line, spoken in a lower, slower voice.
extern const std::array<std::string_view, 11> scp_intro_lines;

// How the worker reaches the speakers. The program uses the voice output;
// tests put their own functions here.
struct WorkerSpeech {
  // Speaks one piece of a text and returns when its playback has ended.
  std::function<Status(std::string_view)> speak;
  // Whether the parity-error sweep is still playing.
  std::function<bool()> parity_playing;
  // One 10 ms wait while the sweep plays.
  std::function<void()> sleep_10ms;
};

// The real speakers: the voice output and raylib's sound state.
WorkerSpeech realWorkerSpeech(AppState& app);

// Runs the worker on `app` until a quit tag or an error of the queues. A text
// that cannot be spoken is logged as "error: Name" and passed over, and the
// tag after it is posted as usual. An error of the queues is logged the same
// way and ends the worker with nothing more posted and `worker_stopped` set.
void runSpeechWorker(AppState& app, const WorkerSpeech& speech);

// Once the worker has stopped, the main thread does its part for one item
// without a voice: the same copies and tags reach the worker-to-main queue,
// and nothing is spoken or waited for.
Status handleItemWithoutVoice(AppState& app, const QueueItem& item);

// A copy of `text` on `alloc` with every '~' replaced by `name`, allocated
// once at its final size. With an empty name each '~' leaves together with
// the blanks and commas that join it to the sentence ("HELLO ~, I AM" reads
// "HELLO, I AM"), so that no text says "COMPUTER, , AND". An empty text gives
// an empty view and allocates nothing; otherwise the caller frees the result
// with alloc->deallocate(p, len, 1) (or lets its arena go).
Result<std::string_view> replaceNamePlaceholder(std::string_view text, std::string_view name,
                                                std::pmr::memory_resource* alloc);

// A text is blank when nothing but blanks (0x20) is left after trimming.
bool isBlankText(std::string_view text);

}  // namespace zv
