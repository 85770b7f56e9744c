/*
 * Runs the session as a state machine shared with the speech worker thread. A state that needs the
 * doctor to reply stores a QueueItem in pending_reply and moves to zorvath_render_reply. The next
 * frame's handOverStep pushes that item to the worker. Tags the worker posts back come in through
 * takeWorkerItem and choose the next state, while its texts are wrapped into the scrollback. Once
 * worker_stopped is set, the main thread handles pending items itself without a voice, and a
 * single notice line is added.
 */
#include "app/src/session.h"

#include "core/log.h"
#include "app/src/command_step.h"
#include "app/src/console.h"
#include "app/src/help_screen.h"
#include "app/src/line_editor.h"
#include "app/src/parity.h"
#include "app/src/speech_worker.h"

namespace zv {

bool frameShouldEnd(AppState& app, FrameIo& io) {
  if (app.quit_requested) return true;
  return io.windowShouldClose();
}

void applyIdleTimeout(AppState& app) {
  // The test is a strict greater-than, so the 3601st counted idle frame starts the command step.
  if (app.state == SessionState::user_await_input && app.idle_frames > kIdleTimeoutFrames) {
    app.state = SessionState::zorvath_think_of_reply;
  }
}

void blinkCursor(AppState& app, float frame_time) {
  app.blink_timer += frame_time;
  // The timer is set back to zero rather than reduced by the phase, so any time past 0.5 s is
  // dropped.
  if (app.blink_timer >= kBlinkPhaseSeconds) {
    app.cursor_visible = !app.cursor_visible;
    app.blink_timer = 0.0f;
  }
}

namespace {

void actOnTag(AppState& app, Tag tag) {
  switch (tag) {
    case Tag::await_user_input: app.state = SessionState::user_await_input; break;
    case Tag::await_capture_name: app.state = SessionState::zorvath_ask_name; break;
    case Tag::zorvath_intro: app.state = SessionState::zorvath_intro; break;
    case Tag::scp_finished:
      // Both colour indices go back to 0, the first entry of each table.
      app.bg_color = 0;
      app.font_color = 0;
      break;
    default: break;  // "<quit>" and the worker's own tags mean nothing here
  }
}

// The worker has stopped and everything it posted has been taken: say so
// once and give back the line it would have given back.
Status noticeStoppedVoice(AppState& app) {
  // Set first, so this notice is added only once.
  app.voice_stopped_shown = true;
  ZV_TRY(appendWrapped(app, LineKind::doctor, kVoiceStoppedLine));
  // A reply in progress would wait forever for a tag that no longer comes. Instead, the state
  // falls back to name entry when no name is stored yet, and to line entry otherwise.
  if (app.state == SessionState::zorvath_render_reply) {
    app.state = app.name_len == 0 ? SessionState::zorvath_ask_name : SessionState::user_await_input;
  }
  return {};
}

}  // namespace

Status takeWorkerItem(AppState& app) {
  // Read before looking at the queue: the worker posts everything before it
  // leaves word that it has stopped.
  const bool stopped = app.worker_stopped.load();
  // A non-blocking pop, so the frame never waits for the worker.
  std::optional<QueueItem> item = app.to_main.tryPop();
  if (!item) {
    if (stopped && !app.voice_stopped_shown) return noticeStoppedVoice(app);
    return {};
  }
  if (item->kind == ItemKind::tag) {
    actOnTag(app, item->tag);
    return {};
  }
  Result<std::pmr::string> shown = toDisplayText(item->view());
  // The item's text is freed before the conversion result is checked, so it is released on both
  // the error path and the success path.
  freeItemText(*item);
  if (!shown) return shown.error();
  return appendWrapped(app, LineKind::doctor, *shown);
}

void powerButtonStep(AppState& app, FrameIo& io) {
  if (app.started) return;
  if (io.keyDown(KEY_SPACE) || io.keyDown(KEY_ENTER) || io.leftMousePressed()) {
    app.started = true;
    app.state = SessionState::zorvath_announce;
  }
}

Status handOverStep(AppState& app) {
  // pending_reply is cleared before the push, so a reply is handed over at most once, even when
  // the push fails.
  if (!app.pending_reply) return {};
  QueueItem item = *app.pending_reply;
  app.pending_reply.reset();
  if (app.worker_stopped.load()) return handleItemWithoutVoice(app, item);
  return app.to_worker.push(item);
}

Status runStateStep(AppState& app, FrameIo& io) {
  switch (app.state) {
    case SessionState::zorvath_init:
      powerButtonStep(app, io);
      return {};
    case SessionState::zorvath_announce:
      // The announcement goes over as text; the worker answers it with await_capture_name.
      app.pending_reply = QueueItem::ofText(announce_line);
      app.state = SessionState::zorvath_render_reply;
      return {};
    case SessionState::zorvath_ask_name:
      return handleLineInput(app, io, SessionState::zorvath_intro);
    case SessionState::zorvath_intro:
      app.pending_reply = QueueItem::ofTag(Tag::zorvath_intro);
      app.state = SessionState::zorvath_render_reply;
      return {};
    case SessionState::user_await_input:
      ZV_TRY(handleLineInput(app, io, SessionState::zorvath_think_of_reply));
      // Only frames spent in line entry count towards the idle time-out.
      app.idle_frames += 1;
      return {};
    case SessionState::zorvath_think_of_reply:
      return commandStep(app, io);
    case SessionState::zorvath_render_reply:
      return handOverStep(app);
    case SessionState::zorvath_parity_err:
      return parityFloodStep(app, io);
    case SessionState::zorvath_help:
      helpStep(app, io);
      return {};
    case SessionState::user_give_name:
    case SessionState::zorvath_new_session:
    case SessionState::zorvath_quit:
      return {};
  }
  // Reached only with a value outside the listed states.
  fatal("session state out of range");
}

Status runFrameLoop(AppState& app, FrameIo& io, const std::function<Status(AppState&)>& draw) {
  for (;;) {
    if (frameShouldEnd(app, io)) return {};
    applyIdleTimeout(app);
    blinkCursor(app, io.frameTime());
    ZV_TRY(takeWorkerItem(app));
    ZV_TRY(runStateStep(app, io));
    // ZV_TRY returns the first failing step's error, which ends the loop.
    ZV_TRY(draw(app));
  }
}

}  // namespace zv
