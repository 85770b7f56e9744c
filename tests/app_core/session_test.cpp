/*
 * Tests the main thread's per-frame logic: toDisplayText's cleaning of worker texts, the
 * frame-loop checks (quit flag against the close request, idle timeout, cursor blink), how
 * takeWorkerItem turns worker items into state changes or scrollback lines, the session states
 * stepped by runStateStep, how applyCommandReply chooses the next state, and commandStep's waiting
 * frames while a brain blocks. Each test builds a fresh TestApp with both queues initialised and a
 * ScriptedIo whose fields script the keys, the clock and the close request. runFrameLoop ties
 * these together, running the state step and a draw callback once per frame until the window
 * should close or a step fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/command_step.h"
#include "app/src/session.h"
#include "app/src/speech_worker.h"
#include "reply/ollama_http.h"
#include "scripted_io.h"

namespace zv {
namespace {

using test::ScriptedIo;
using test::TestApp;

TEST(ToDisplayText, CleansWorkerTexts) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  // The cases pin the rules: everything is upper-cased, a lower-case p or s code with a one-digit
  // value and its blank is removed along with the closers, other codes stay, and a removal that
  // would leave nothing is not made.
  const std::vector<Case> cases = {
      {"voice runs in lower case vanish", "<<p5 <<s2 hello >> >>", "HELLO"},
      {"other commands stay", "<<b3 <<s2 hello >> >>", "<<B3 HELLO"},
      {"only closers stay as they are", " >>", " >>"},
      {"several closers only", " >> >>", " >> >>"},
      {"empty stays empty", "", ""},
      {"typography becomes plain",
       "\xE2\x80\x98" "q\xE2\x80\x99 \xE2\x80\x9C" "d\xE2\x80\x9D a\xE2\x80\x93" "b\xE2\x80\x94" "c wait\xE2\x80\xA6",
       "'Q' \"D\" A-B-C WAIT..."},
      {"two-digit values stay", "<<p15 hi", "<<P15 HI"},
      {"a value without its blank stays", "<<p5hi", "<<P5HI"},
      {"raw phoneme runs stay", "<<~HEH>", "<<~HEH>"},
      {"a removal that would empty the text keeps it", "<<T1 ", "<<T1 "},
      {"the scripted voice prefix and closers go", std::string(scp_intro_lines[0]), "HELLO."},
      {"umlauts and other bytes pass", "caf\xC3\xA9", "CAF\xC3\xA9"},
      {"a cut-off typographic sequence passes", "ab\xE2\x80", "AB\xE2\x80"},
  };
  for (const Case& c : cases) {
    auto out = toDisplayText(c.in);
    // The case name is streamed so a failing row can be told apart in the loop.
    ASSERT_TRUE(out.ok()) << c.name;
    EXPECT_EQ(std::string(*out), c.want) << c.name;
  }
}

TEST(FrameLoop, QuitFlagIsLookedAtBeforeTheCloseRequest) {
  TestApp t;
  ScriptedIo io;
  t.app.quit_requested = true;
  // With quit_requested set, frameShouldEnd answers true without calling windowShouldClose at all,
  // which close_asked staying 0 shows.
  EXPECT_TRUE(frameShouldEnd(t.app, io));
  EXPECT_EQ(io.close_asked, 0);
  t.app.quit_requested = false;
  // With neither flag set the frame goes on; the close request alone then also ends it.
  EXPECT_FALSE(frameShouldEnd(t.app, io));
  io.close_ = true;
  EXPECT_TRUE(frameShouldEnd(t.app, io));
}

TEST(FrameLoop, IdleTimeOutAfterMoreThan3600Frames) {
  struct Case {
    SessionState state;
    std::uint64_t idle;
    SessionState want;
  };
  // 3600 idle frames keep waiting and 3601 switch to zorvath_think_of_reply; in any other state,
  // such as zorvath_ask_name, the count is ignored even at 5000.
  const Case cases[] = {
      {SessionState::user_await_input, 3600, SessionState::user_await_input},
      {SessionState::user_await_input, 3601, SessionState::zorvath_think_of_reply},
      {SessionState::zorvath_ask_name, 5000, SessionState::zorvath_ask_name},
  };
  for (const Case& c : cases) {
    TestApp t;
    t.app.state = c.state;
    t.app.idle_frames = c.idle;
    applyIdleTimeout(t.app);
    EXPECT_EQ(t.app.state, c.want) << c.idle;
    // applyIdleTimeout only reads the count; resetting it is left to other code.
    EXPECT_EQ(t.app.idle_frames, c.idle);  // not reset here
  }
}

TEST(FrameLoop, IdleCountingReachesTheTimeOutOnFrame3602) {
  TestApp t;
  ScriptedIo io;
  t.app.state = SessionState::user_await_input;
  // Each runStateStep in user_await_input with no key adds one idle frame, and the timeout check
  // runs before the step, so after 3601 frames the count is 3601 and only the next frame's check
  // switches state.
  for (int frame = 0; frame < 3601; ++frame) {
    applyIdleTimeout(t.app);
    ASSERT_EQ(t.app.state, SessionState::user_await_input) << frame;
    ASSERT_TRUE(runStateStep(t.app, io).ok());
  }
  EXPECT_EQ(t.app.idle_frames, 3601u);
  applyIdleTimeout(t.app);
  EXPECT_EQ(t.app.state, SessionState::zorvath_think_of_reply);
}

TEST(FrameLoop, CursorBlinksEveryHalfSecond) {
  TestApp t;
  blinkCursor(t.app, 0.3f);
  EXPECT_FALSE(t.app.cursor_visible);
  // The timer sums frame times: 0.3 plus 0.2 reaches the half second, which flips visibility and
  // sets the timer back to zero; a later 0.49 stays below and changes nothing.
  blinkCursor(t.app, 0.2f);
  EXPECT_TRUE(t.app.cursor_visible);
  EXPECT_FLOAT_EQ(t.app.blink_timer, 0.0f);
  blinkCursor(t.app, 0.49f);
  EXPECT_TRUE(t.app.cursor_visible);
}

TEST(FrameLoop, WorkerItemsActAsTagsOrShowAsText) {
  const std::size_t live = gpa().liveCount();
  {
    TestApp t;
    // The session waits on a reply, the state from which the worker's tags move it on.
    t.app.state = SessionState::zorvath_render_reply;
    t.app.bg_color = 4;
    t.app.font_color = 7;
    auto push_text = [&](std::string_view s) {
      auto item = copyTextItem(s);
      ASSERT_TRUE(item.ok());
      ASSERT_TRUE(t.app.to_main.push(*item).ok());
    };
    // Becomes HELLO on screen: the voice codes and their closers are removed before display.
    push_text("<<p5 hello >>");
    // A reply's text that spells a tag is shown in upper case, never acted on, and leaves the
    // colours alone.
    push_text("<scp-finished>");  // spelled by a reply: shown, not obeyed
    ASSERT_TRUE(t.app.to_main.push(QueueItem::ofTag(Tag::await_capture_name)).ok());
    ASSERT_TRUE(t.app.to_main.push(QueueItem::ofTag(Tag::scp_finished)).ok());
    ASSERT_TRUE(t.app.to_main.push(QueueItem::ofTag(Tag::quit)).ok());
    ASSERT_TRUE(t.app.to_main.push(QueueItem::ofTag(Tag::await_user_input)).ok());

    // Each call takes at most one item, so six calls are needed for the six pushes.
    ASSERT_TRUE(takeWorkerItem(t.app).ok());  // one item per call
    ASSERT_EQ(t.app.scrollback.size(), 1u);
    EXPECT_EQ(t.app.scrollback[0].view(), "HELLO");
    ASSERT_TRUE(takeWorkerItem(t.app).ok());
    EXPECT_EQ(t.app.scrollback[1].view(), "<SCP-FINISHED>");
    EXPECT_EQ(t.app.bg_color, 4u);
    ASSERT_TRUE(takeWorkerItem(t.app).ok());
    // The capture-name tag moves the session to asking for the name.
    EXPECT_EQ(t.app.state, SessionState::zorvath_ask_name);
    ASSERT_TRUE(takeWorkerItem(t.app).ok());
    // The scene-finished tag resets both colours to 0 and adds no line.
    EXPECT_EQ(t.app.bg_color, 0u);
    EXPECT_EQ(t.app.font_color, 0u);
    EXPECT_EQ(t.app.scrollback.size(), 2u);
    ASSERT_TRUE(takeWorkerItem(t.app).ok());  // quit: nothing
    EXPECT_EQ(t.app.state, SessionState::zorvath_ask_name);
    ASSERT_TRUE(takeWorkerItem(t.app).ok());
    EXPECT_EQ(t.app.state, SessionState::user_await_input);
    // An empty queue is not an error: the call returns ok and changes nothing.
    ASSERT_TRUE(takeWorkerItem(t.app).ok());  // empty queue: nothing
    // The scrollback lines are counted by gpa; clearing them inside the scope lets the check below
    // see every allocation returned.
    t.app.scrollback.clear();
  }
  EXPECT_EQ(gpa().liveCount(), live);
}

TEST(PowerButton, SpaceEnterOrClickStartsTheSession) {
  enum Input { none, space, enter, click, other_key };
  for (Input input : {none, space, enter, click, other_key}) {
    // The enum value is printed as a number in failure messages.
    SCOPED_TRACE(input);
    TestApp t;
    ScriptedIo io;
    // The keys go into down_, so it is the held state through keyDown that the power screen must
    // read.
    if (input == space) io.down_.insert(KEY_SPACE);
    if (input == enter) io.down_.insert(KEY_ENTER);
    if (input == click) io.mouse_ = true;
    if (input == other_key) io.down_.insert(KEY_A);
    ASSERT_TRUE(runStateStep(t.app, io).ok());
    const bool starts = input == space || input == enter || input == click;
    EXPECT_EQ(t.app.started, starts);
    // Any other key leaves the power screen where it was.
    EXPECT_EQ(t.app.state, starts ? SessionState::zorvath_announce : SessionState::zorvath_init);
  }
}

TEST(SessionMachine, AnnouncementIsHandedOverOnceAndTheStateWaits) {
  TestApp t;
  ScriptedIo io;
  t.app.started = true;
  t.app.state = SessionState::zorvath_announce;
  // The first step moves the announcement to pending_reply and the state to zorvath_render_reply;
  // the later steps, in that state, move the pending item onto to_worker and then only wait.
  ASSERT_TRUE(runStateStep(t.app, io).ok());
  EXPECT_EQ(t.app.state, SessionState::zorvath_render_reply);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(runStateStep(t.app, io).ok());
  EXPECT_EQ(t.app.state, SessionState::zorvath_render_reply);
  EXPECT_FALSE(t.app.pending_reply.has_value());
  auto item = t.app.to_worker.tryPop();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->kind, ItemKind::text);
  EXPECT_EQ(item->view(), announce_line);
  // Exactly one item: the steps after the handover must not send the announcement again.
  EXPECT_FALSE(t.app.to_worker.tryPop().has_value());
}

TEST(SessionMachine, IntroStateHandsOverTheIntroTag) {
  TestApp t;
  ScriptedIo io;
  t.app.state = SessionState::zorvath_intro;
  // Two steps, as with the announcement, before the tag is expected on to_worker.
  ASSERT_TRUE(runStateStep(t.app, io).ok());
  ASSERT_TRUE(runStateStep(t.app, io).ok());
  auto item = t.app.to_worker.tryPop();
  ASSERT_TRUE(item.has_value());
  EXPECT_TRUE(item->isTag(Tag::zorvath_intro));
}

TEST(SessionMachine, CommandResultsChooseTheNextState) {
  struct Case {
    CommandReply reply;
    SessionState want;
    bool pending;
  };
  const Case cases[] = {
      {CommandReply::none(), SessionState::user_await_input, false},
      {CommandReply::of(CommandReplyKind::restart), SessionState::zorvath_announce, false},
      {CommandReply::of(CommandReplyKind::help_screen), SessionState::zorvath_help, false},
      {CommandReply::of(CommandReplyKind::parity), SessionState::zorvath_parity_err, false},
      {CommandReply::of(CommandReplyKind::scp_intro), SessionState::zorvath_render_reply, true},
      {CommandReply::ofText("<restart>"), SessionState::zorvath_render_reply, true},
  };
  for (const Case& c : cases) {
    TestApp t;
    ScriptedIo io;
    // The clock, help page and printed count are set to non-zero values so that the resets and the
    // recorded start time can be seen.
    io.now = 12.5;
    t.app.help_page = 2;
    t.app.parity_printed = 9;
    // Called directly on the reply, without any command step.
    applyCommandReply(t.app, io, c.reply);
    EXPECT_EQ(t.app.state, c.want) << static_cast<int>(c.reply.kind);
    EXPECT_EQ(t.app.pending_reply.has_value(), c.pending);
    if (c.reply.kind == CommandReplyKind::help_screen) {
      EXPECT_EQ(t.app.help_page, 0u);
    }
    if (c.reply.kind == CommandReplyKind::parity) {
      EXPECT_EQ(io.parity_plays, 1);
      // The parity start is taken from io.time(), here 12.5.
      EXPECT_EQ(t.app.parity_start, 12.5);
      EXPECT_EQ(t.app.parity_printed, 0u);
    }
    if (c.reply.kind == CommandReplyKind::text) {
      // A text that spells a command result is handed over as text.
      EXPECT_EQ(t.app.pending_reply->kind, ItemKind::text);
      EXPECT_EQ(t.app.pending_reply->view(), "<restart>");
    }
    if (c.reply.kind == CommandReplyKind::scp_intro) {
      EXPECT_TRUE(t.app.pending_reply->isTag(Tag::scp_intro));
    }
  }
}

// Waits as the local-model brain does for a server that never answers: until
// the watcher gives the wait up.
Result<BrainReply> neverAnswered(Io* io, std::string_view, std::pmr::memory_resource*) {
  // Spins on keep_waiting with no sleep; whatever the watcher decides, the wait ends with
  // Canceled, which the command step treats as having nothing to say.
  while (io->keep_waiting()) {
  }
  return Error::Canceled;
}

// A line for brain 1, ready for the command step.
void commitForBrainOne(AppState& app, std::string_view line) {
  // Index 1 in the table passed to commandStep, which in the tests below is neverAnswered.
  app.brain = 1;
  std::copy(line.begin(), line.end(), app.committed.begin());
  app.committed_len = line.size();
  app.state = SessionState::zorvath_think_of_reply;
}

TEST(CommandStep, AWaitingBrainKeepsTheWindowDrawnUntilItIsClosed) {
  TestApp t;
  ScriptedIo io;
  const BrainFn table[] = {reassemble, neverAnswered};
  commitForBrainOne(t.app, "are you there");
  // The hook runs after waiting_frames is counted, so setting close_ on the third call ends the
  // wait after exactly three frames.
  io.waiting_frame = [&io] {
    if (io.waiting_frames == 3) io.close_ = true;  // ESC or the close button
    return Status();
  };
  // A cancelled brain is not an error: commandStep still returns ok.
  ASSERT_TRUE(commandStep(t.app, io, table).ok());
  EXPECT_EQ(io.waiting_frames, 3);
  EXPECT_FALSE(t.app.pending_reply.has_value());  // nothing to say
  // The loop ends at its next frame, as after any close.
  int frames = 0;
  // frameShouldEnd is consulted before any drawing and close_ is still set, so the draw callback
  // never runs.
  ASSERT_TRUE(runFrameLoop(t.app, io, [&](AppState&) { return ++frames, Status(); }).ok());
  EXPECT_EQ(frames, 0);
}

TEST(CommandStep, ADrawingErrorWhileWaitingEndsTheLoopWithIt) {
  TestApp t;
  ScriptedIo io;
  const BrainFn table[] = {reassemble, neverAnswered};
  commitForBrainOne(t.app, "are you there");
  io.waiting_frame = [] { return Status(Error::NoSpaceLeft); };
  // A drawing error during the wait is returned by commandStep unchanged, and the wait stops after
  // that one frame.
  EXPECT_EQ(commandStep(t.app, io, table).error(), Error::NoSpaceLeft);
  EXPECT_EQ(io.waiting_frames, 1);
}

TEST(FrameLoop, RunsStepsInOrderUntilTheWindowCloses) {
  TestApp t;
  ScriptedIo io;
  int frames = 0;
  auto draw = [&](AppState& app) {
    ++frames;
    if (frames == 1) {
      // The first frame saw no key: still on the power screen.
      EXPECT_FALSE(app.started);
      // Space is added during frame 1's draw, so it is frame 2's step that sees it and starts the
      // session.
      io.down_.insert(KEY_SPACE);
    }
    if (frames == 3) {
      EXPECT_TRUE(app.to_worker.empty());  // announced, not yet handed over
    }
    // Set during frame 4's draw; the check before a fifth frame ends the loop, leaving frames at
    // 4.
    if (frames == 4) io.close_ = true;
    return Status();
  };
  ASSERT_TRUE(runFrameLoop(t.app, io, draw).ok());
  EXPECT_EQ(frames, 4);
  EXPECT_TRUE(t.app.started);
  // Frame 2 started the session, frame 3 announced, frame 4 handed over.
  EXPECT_EQ(t.app.state, SessionState::zorvath_render_reply);
  auto item = t.app.to_worker.tryPop();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->view(), announce_line);
}

TEST(FrameLoop, AnErrorOfTheDrawingEndsTheLoop) {
  TestApp t;
  ScriptedIo io;
  int frames = 0;
  Status st = runFrameLoop(t.app, io, [&](AppState&) {
    // The second draw fails; runFrameLoop returns that error and draws nothing further.
    return ++frames == 2 ? Status(Error::NoSpaceLeft) : Status();
  });
  EXPECT_EQ(st.error(), Error::NoSpaceLeft);
  EXPECT_EQ(frames, 2);
}

}  // namespace
}  // namespace zv
