#include "app/src/command_step.h"

#include "app/src/parity.h"
#include "reply/ollama_http.h"

namespace zv {

void applyCommandReply(AppState& app, FrameIo& io, const CommandReply& reply) {
  switch (reply.kind) {
    case CommandReplyKind::none:
      app.state = SessionState::user_await_input;
      return;
    case CommandReplyKind::parity:
      startParityFlood(app, io);
      return;
    case CommandReplyKind::restart:
      app.state = SessionState::zorvath_announce;
      return;
    case CommandReplyKind::help_screen:
      app.help_page = 0;
      app.state = SessionState::zorvath_help;
      return;
    case CommandReplyKind::scp_intro:
      app.pending_reply = QueueItem::ofTag(Tag::scp_intro);
      app.state = SessionState::zorvath_render_reply;
      return;
    case CommandReplyKind::text:
      app.pending_reply = QueueItem::ofText(reply.text);
      app.state = SessionState::zorvath_render_reply;
      return;
  }
}

Status commandStep(AppState& app, FrameIo& io, const BrainFn* brains) {
  app.arena.reset();
  ReplyContext context;
  context.random = [&io](int min, int max) { return io.randomValue(min, max); };
  context.brains = brains;
  // The local-model brain may wait minutes for the server. Meanwhile the
  // window is drawn and its events read, and ESC or a close request gives the
  // wait up: the program then ends as it would at any other time.
  Status drawn;
  Io waiting{[&app, &io, &drawn] {
    drawn = io.drawWaitingFrame(app);
    return drawn.ok() && !io.windowShouldClose();
  }};
  context.io = &waiting;
  Result<CommandReply> reply = handleCommand(app, context);
  ZV_TRY(drawn);
  if (!reply) return reply.error() == Error::Canceled ? Status{} : Status{reply.error()};
  applyCommandReply(app, io, *reply);
  return {};
}

}  // namespace zv
