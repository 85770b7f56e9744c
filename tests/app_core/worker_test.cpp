/*
 * Tests the speech worker, run on its own thread by WorkerRun with a WorkerSpeech whose speak,
 * parity and sleep hooks record into lists under a mutex instead of making sound. Each test pushes
 * items on to_worker, usually ending with a quit tag, joins the thread, then compares what was
 * spoken with what was posted back on to_main as read by drainToMain. Covered are plain texts and
 * the tags that follow them, quit ordering, the scripted scene, warnings and the warning latch,
 * speak failures, long texts split into pieces, a worker that cannot post because to_main's memory
 * fails, the parity wait, the name placeholder, and the worker thread's stack size.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/src/session.h"
#include "app/src/speech_worker.h"
#include "app/src/worker_thread.h"
#include "speech/spoken_text.h"
#include "reply/speech_pack.h"
#include "scripted_io.h"

namespace zv {
namespace {

using test::drainToMain;
using test::TestApp;

// The worker on its own thread, speaking into a list instead of the speakers.
class WorkerRun {
 public:
  explicit WorkerRun(AppState& app) : app_(app) {
    // speak runs on the worker thread while the test thread reads spoken_ later, hence the lock;
    // returning ZorvathSayFailed for the text set by failOn is how a test scripts a failing voice.
    speech_.speak = [this](std::string_view text) {
      std::lock_guard<std::mutex> guard(mu_);
      spoken_.emplace_back(text);
      if (fail_on_ == text) return Status(Error::ZorvathSayFailed);
      return Status();
    };
    // Reports the sweep as playing for the set number of polls, counting down one per call, then
    // false for good.
    speech_.parity_playing = [this] {
      std::lock_guard<std::mutex> guard(mu_);
      return playing_polls_left_ > 0 ? (--playing_polls_left_, true) : false;
    };
    // Only counts the calls; no real sleep happens, so a parity wait ends at once.
    speech_.sleep_10ms = [this] {
      std::lock_guard<std::mutex> guard(mu_);
      ++sleeps_;
    };
  }

  void start() {
    // The worker takes app_ by reference, so the AppState must outlive the thread, which every
    // test ensures by joining first.
    thread_ = std::thread([this] { runSpeechWorker(app_, speech_); });
  }
  // Sends the items, then the quit tag, and waits for the worker to end.
  void runItems(std::initializer_list<QueueItem> items) {
    // Started before the pushes; the worker may already be waiting in pop when they come.
    start();
    for (const QueueItem& item : items) ASSERT_TRUE(app_.to_worker.push(item).ok());
    // Quit goes last, so the worker handles every item before it.
    ASSERT_TRUE(app_.to_worker.push(QueueItem::ofTag(Tag::quit)).ok());
    // Returns only after the worker has taken the quit tag and left its loop.
    thread_.join();
  }
  void join() { thread_.join(); }

  std::vector<std::string> spoken() {
    std::lock_guard<std::mutex> guard(mu_);
    return spoken_;
  }
  int sleeps() {
    std::lock_guard<std::mutex> guard(mu_);
    return sleeps_;
  }
  // Both setters write without the lock, so the tests call them before start, while no worker
  // thread exists.
  void failOn(std::string text) { fail_on_ = std::move(text); }
  void parityPlaysFor(int polls) { playing_polls_left_ = polls; }

 private:
  AppState& app_;
  WorkerSpeech speech_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> spoken_;
  std::string fail_on_ = "\x01never";
  int playing_polls_left_ = 0;
  int sleeps_ = 0;
};

TEST(SpeechWorker, PlainTextsAreShownSpokenAndAnswered) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> to_main;
    std::vector<std::string> spoken;
  };
  const std::string announce(announce_line);
  // Each case lists what to_main must receive in order and what the voice must hear; only an exact
  // copy of announce_line is followed by the capture-name tag.
  const std::vector<Case> cases = {
      {"announcement asks for the name", announce, {announce, "tag:<await-capture-name>"},
       {announce}},
      {"reply returns to input", "HELLO THERE.", {"HELLO THERE.", "tag:<await-user-input>"},
       {"HELLO THERE."}},
      {"blank text is shown, not spoken", "   ", {"   ", "tag:<await-user-input>"}, {}},
      {"empty text only returns to input", "", {"tag:<await-user-input>"}, {}},
      {"a typed <quit> is said, not obeyed", "<quit>", {"<quit>", "tag:<await-user-input>"},
       {"<quit>"}},
      {"a reply spelling a state tag is only text", "<await-user-input>",
       {"<await-user-input>", "tag:<await-user-input>"}, {"<await-user-input>"}},
      {"announcement with a changed byte is a reply", announce + " ",
       {announce + " ", "tag:<await-user-input>"}, {announce + " "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    WorkerRun run(t.app);
    run.runItems({QueueItem::ofText(c.text)});
    EXPECT_EQ(drainToMain(t.app), c.to_main);
    EXPECT_EQ(run.spoken(), c.spoken);
  }
}

TEST(SpeechWorker, QuitEndsTheThreadWithItemsBehindIt) {
  TestApp t;
  WorkerRun run(t.app);
  // Quit is queued ahead of the text: the worker stops there without posting or speaking anything.
  ASSERT_TRUE(t.app.to_worker.push(QueueItem::ofTag(Tag::quit)).ok());
  ASSERT_TRUE(t.app.to_worker.push(QueueItem::ofText("NEVER SAID")).ok());
  run.start();
  run.join();
  EXPECT_TRUE(drainToMain(t.app).empty());
  EXPECT_TRUE(run.spoken().empty());
  // The item behind quit is still queued, untouched, and the main thread can take it.
  EXPECT_EQ(t.app.to_worker.pop().view(), "NEVER SAID");
}

TEST(SpeechWorker, ScriptedSceneSpeaksElevenLinesThenTwoTags) {
  TestApp t;
  WorkerRun run(t.app);
  run.runItems({QueueItem::ofTag(Tag::scp_intro)});
  // The eleven lines are spoken in order; on to_main they come back as shown lines, followed by
  // the input tag and then the scene-finished tag.
  std::vector<std::string> expected(scp_intro_lines.begin(), scp_intro_lines.end());
  EXPECT_EQ(run.spoken(), expected);
  expected.push_back("tag:<await-user-input>");
  expected.push_back("tag:<scp-finished>");
  EXPECT_EQ(drainToMain(t.app), expected);
}

TEST(SpeechWorker, ScriptedLinesKeepTheirShape) {
  // Each scripted line's exact length, then the prefix and suffix every line shares; between them
  // only capitals, blanks, commas, full stops and hyphens may appear, and all lines together hold
  // exactly one hyphen.
  const std::size_t lengths[11] = {38, 49, 49, 53, 81, 70, 110, 77, 119, 120, 108};
  const std::string_view prefix = "<<T1 <<V8 <<P2 <<S5 ";
  const std::string_view suffix = " >> >> >> >>";
  int hyphens = 0;
  for (std::size_t i = 0; i < scp_intro_lines.size(); ++i) {
    std::string_view line = scp_intro_lines[i];
    SCOPED_TRACE(std::string(line));
    EXPECT_EQ(line.size(), lengths[i]);
    ASSERT_TRUE(line.starts_with(prefix));
    ASSERT_TRUE(line.ends_with(suffix));
    // The sentence alone, with the shared prefix and suffix cut away.
    std::string_view sentence = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    for (char c : sentence) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == ' ' || c == ',' || c == '.' || c == '-') << c;
      hyphens += (c == '-');
    }
  }
  EXPECT_EQ(hyphens, 1);
}

TEST(SpeechWorker, WarningsAreSpokenNotShownAndClearTheLatch) {
  TestApp t;
  WorkerRun run(t.app);
  // Set beforehand; handling the warnings must clear it, and warnings are spoken but never posted
  // to to_main.
  t.app.warn_latch = true;
  run.runItems({QueueItem::ofTag(Tag::alphabets_only), QueueItem::ofTag(Tag::name_too_long)});
  EXPECT_EQ(run.spoken(), (std::vector<std::string>{"ENTER ALPHABETS ONLY", "NAME TOO LONG"}));
  EXPECT_TRUE(drainToMain(t.app).empty());
  EXPECT_FALSE(t.app.warn_latch.load());
}

TEST(SpeechWorker, FailedWarningIsLoggedClearsTheLatchAndTheWorkerGoesOn) {
  TestApp t;
  WorkerRun run(t.app);
  run.failOn("NAME TOO LONG");
  t.app.warn_latch = true;
  // The worker logs failures to stderr as the error's name; capturing it checks the exact message.
  testing::internal::CaptureStderr();
  run.runItems({QueueItem::ofTag(Tag::name_too_long), QueueItem::ofText("AFTER")});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: ZorvathSayFailed\n");
  EXPECT_FALSE(t.app.warn_latch.load());
  EXPECT_EQ(run.spoken(), (std::vector<std::string>{"NAME TOO LONG", "AFTER"}));
  EXPECT_EQ(drainToMain(t.app), (std::vector<std::string>{"AFTER", "tag:<await-user-input>"}));
  // A failed speak is not fatal: the worker goes on and does not mark itself stopped.
  EXPECT_FALSE(t.app.worker_stopped.load());
}

// A text that cannot be spoken (say, a number too long to read) is logged
// and passed over: its tag follows as if it had been said, so the main
// thread gets its input line back, and the next text is spoken as usual.
TEST(SpeechWorker, UnspeakableTextIsLoggedAndItsTagStillFollows) {
  const std::string announce(announce_line);
  // Both a plain reply and the announcement; the tag that must follow the failed text depends on
  // which one it was.
  for (const std::string& text : {std::string("BROKEN"), announce}) {
    SCOPED_TRACE(text);
    TestApp t;
    WorkerRun run(t.app);
    run.failOn(text);
    testing::internal::CaptureStderr();
    run.runItems({QueueItem::ofText(text), QueueItem::ofText("NEXT")});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: ZorvathSayFailed\n");
    const std::string tag = text == announce ? "tag:<await-capture-name>" : "tag:<await-user-input>";
    EXPECT_EQ(drainToMain(t.app),
              (std::vector<std::string>{text, tag, "NEXT", "tag:<await-user-input>"}));
    EXPECT_EQ(run.spoken(), (std::vector<std::string>{text, "NEXT"}));
    EXPECT_FALSE(t.app.worker_stopped.load());
  }
}

// A long reply is spoken in pieces of bounded size, in order, cut at
// sentence ends; one piece that fails costs only that piece.
TEST(SpeechWorker, LongTextIsSpokenPieceByPiece) {
  std::string text;
  // Sentences of 19 bytes (0 to 9) or 20 bytes (10 and up) plus a blank, until the text passes
  // 3000 bytes.
  for (int i = 0; text.size() < 3000; ++i) text += "THIS IS SENTENCE " + std::to_string(i) + ". ";
  TestApp t;
  WorkerRun run(t.app);
  // The first piece is expected to hold sentences 0 to 18: 10 × 19 + 9 × 20 + 18 blanks = 388
  // bytes; failing it must not stop the pieces after it.
  run.failOn("THIS IS SENTENCE 0. THIS IS SENTENCE 1. THIS IS SENTENCE 2. THIS IS SENTENCE 3. "
             "THIS IS SENTENCE 4. THIS IS SENTENCE 5. THIS IS SENTENCE 6. THIS IS SENTENCE 7. "
             "THIS IS SENTENCE 8. THIS IS SENTENCE 9. THIS IS SENTENCE 10. THIS IS SENTENCE 11. "
             "THIS IS SENTENCE 12. THIS IS SENTENCE 13. THIS IS SENTENCE 14. THIS IS SENTENCE 15. "
             "THIS IS SENTENCE 16. THIS IS SENTENCE 17. THIS IS SENTENCE 18.");
  testing::internal::CaptureStderr();
  run.runItems({QueueItem::ofText(text)});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: ZorvathSayFailed\n");
  const std::vector<std::string> spoken = run.spoken();
  // Pieces are at most kSpeechPieceMax bytes, so 3000 bytes need at least this many.
  ASSERT_GE(spoken.size(), 3000u / kSpeechPieceMax);
  std::string joined;
  for (const std::string& piece : spoken) {
    EXPECT_LE(piece.size(), kSpeechPieceMax);
    EXPECT_TRUE(piece.ends_with('.')) << piece;
    // Rejoined with one blank after each, the pieces give back the text with its trailing blank:
    // none lost, reordered or cut mid-sentence.
    joined += piece + " ";
  }
  EXPECT_EQ(joined, text);
  // The display still gets the whole text once, not piece by piece.
  EXPECT_EQ(drainToMain(t.app), (std::vector<std::string>{text, "tag:<await-user-input>"}));
}

// Memory that fails while `failing` is set, as the queue's node storage.
class FlakyMemory final : public std::pmr::memory_resource {
 public:
  // Starts failing, so the worker's first post to to_main throws.
  std::atomic<bool> failing{true};

 private:
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    if (failing.load()) throw std::bad_alloc();
    // Once allowed, memory comes from gpa, so the leak check at the end also covers these nodes.
    return gpa().allocate(bytes, align);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
    gpa().deallocate(p, bytes, align);
  }
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

// Runs frames of the main thread (worker item, state step) until `done`.
// The limit counts frames, not seconds: on a busy machine each frame takes
// longer, and the worker is given the more time.
template <class Done>
bool runFramesUntil(AppState& app, Done done) {
  test::ScriptedIo io;
  // The 30000-frame bound ends a hung wait with false instead of looping forever.
  for (int frames = 0; !done(); ++frames) {
    if (frames > 30000) return false;
    // Any error from the main-thread steps ends the run with false, which the ASSERT reports.
    if (!takeWorkerItem(app).ok() || !runStateStep(app, io).ok()) return false;
    // The 1 ms pause gives the worker thread time to run between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The worker cannot post (no memory for the queue): it stops for good. The
// main thread does not wait for it forever: it says the voice has stopped,
// gives the line back (the name prompt before a name was given), and from
// then on shows replies itself without speaking them.
TEST(SpeechWorker, WorkerThatCannotPostStopsAndTheSessionGoesOnSilently) {
  // With a name given, the session returns to the input line; with none, and the announcement
  // pending, it returns to the name prompt.
  for (bool named : {true, false}) {
    SCOPED_TRACE(named);
    const std::size_t live = gpa().liveCount();
    FlakyMemory flaky;
    {
      AppState app;
      // Only to_main uses the failing memory, so the main thread's handover on to_worker works
      // while the worker's post fails.
      app.to_main.init(&flaky);
      app.to_worker.init(app.gpa);
      if (named) app.name_len = 3;
      app.state = SessionState::zorvath_render_reply;
      // runStateStep hands this reply to the worker, whose attempt to post it back fails.
      app.pending_reply = QueueItem::ofText(named ? "HELLO THERE." : announce_line);
      WorkerRun run(app);
      testing::internal::CaptureStderr();
      run.start();
      ASSERT_TRUE(runFramesUntil(app, [&] { return app.state != SessionState::zorvath_render_reply; }));
      // Joined with no quit tag sent: the worker left its loop on its own after the failed post.
      run.join();  // it ended by itself
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: OutOfMemory\n");
      EXPECT_EQ(app.state, named ? SessionState::user_await_input : SessionState::zorvath_ask_name);
      ASSERT_EQ(app.scrollback.size(), 1u);
      // The only line shown is the notice that the voice stopped; the failed reply itself is not
      // shown.
      EXPECT_EQ(app.scrollback[0].view(), kVoiceStoppedLine);

      // Memory works again, but the worker is gone; the main thread must now show the next reply
      // itself.
      flaky.failing = false;
      app.state = SessionState::zorvath_render_reply;
      app.pending_reply = QueueItem::ofText("still here.");
      ASSERT_TRUE(runFramesUntil(app, [&] { return app.state == SessionState::user_await_input; }));
      ASSERT_EQ(app.scrollback.size(), 2u);
      // Shown upper-cased by the display cleaning, and never spoken.
      EXPECT_EQ(app.scrollback[1].view(), "STILL HERE.");
      EXPECT_TRUE(run.spoken().empty());
      app.scrollback.clear();
      // No TestApp here, so the queues are emptied and shut down by hand before the leak check.
      discardPendingReplies(app);
      app.to_main.deinit();
      app.to_worker.deinit();
    }
    EXPECT_EQ(gpa().liveCount(), live) << "the copy whose push failed was freed";
  }
}

TEST(SpeechWorker, ParityWaitsForTheSweepToEnd) {
  // With 0 or 3 playing polls, the worker sleeps once per poll that reports playing, then says
  // PARITY.
  for (int polls : {0, 3}) {
    SCOPED_TRACE(polls);
    TestApp t;
    WorkerRun run(t.app);
    run.parityPlaysFor(polls);
    run.runItems({QueueItem::ofTag(Tag::parity_speak)});
    EXPECT_EQ(run.spoken(), std::vector<std::string>{"PARITY"});
    EXPECT_EQ(run.sleeps(), polls);
    EXPECT_EQ(drainToMain(t.app), (std::vector<std::string>{"PARITY", "tag:<await-user-input>"}));
  }
}

TEST(SpeechWorker, IntroPutsTheNameInTheFirstTextOnly) {
  TestApp t;
  // A pack with one action, keyed by the intro keyword, whose three reassemblies are two texts
  // with a name mark and one of blanks only.
  auto pack = parseSpeechPack(
      R"({"topics":[],"opposites":[],"mappings":[],
          "actions":[{"rank":0,"keywords":["<intro:accept>"],
                      "reassemblies":["HELLO ~, WELCOME.","~ IS A NICE NAME","  "]}]})",
      &gpa());
  ASSERT_TRUE(pack.ok()) << errorName(pack.error());
  t.app.speech_pack = std::move(*pack);
  auto index = buildKeywordIndex(t.app.speech_pack, &gpa());
  ASSERT_TRUE(index.ok());
  t.app.keyword_index = std::move(*index);
  const std::string name = "ADA";
  std::copy(name.begin(), name.end(), t.app.name.begin());
  t.app.name_len = name.size();

  const std::size_t live = gpa().liveCount();
  WorkerRun run(t.app);
  run.runItems({QueueItem::ofTag(Tag::zorvath_intro)});
  // Only the first text gets the name; the second keeps its ~ and is spoken as it stands, and the
  // blank third is shown but not spoken.
  EXPECT_EQ(run.spoken(), (std::vector<std::string>{"HELLO ADA, WELCOME.", "~ IS A NICE NAME"}));
  EXPECT_EQ(drainToMain(t.app), (std::vector<std::string>{"HELLO ADA, WELCOME.",
                                                          "~ IS A NICE NAME", "  ",
                                                          "tag:<await-user-input>"}));
  EXPECT_EQ(gpa().liveCount(), live);  // the name-filled copy was freed
  // The index is freed before the pack it was built from.
  freeKeywordIndex(t.app.keyword_index);
  freeSpeechPack(t.app.speech_pack);
}

TEST(WorkerThread, RunsOnAStackOfTheSizeAskedFor) {
  struct Probe {
    std::size_t stack = 0;
  } probe;
  // Reads its own thread's stack size with pthread_getattr_np, a glibc extension, and stores it in
  // the probe.
  auto entry = [](void* arg) -> void* {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &static_cast<Probe*>(arg)->stack);
      pthread_attr_destroy(&attr);
    }
    return nullptr;
  };
  auto handle = startThreadWithStack(entry, &probe, kWorkerStackBytes);
  ASSERT_TRUE(handle.ok());
  pthread_join(*handle, nullptr);
  EXPECT_GE(probe.stack, kWorkerStackBytes);
  // The size may be rounded up, but not to twice what was asked for.
  EXPECT_LT(probe.stack, 2 * kWorkerStackBytes);
}

TEST(ReplaceNamePlaceholder, ReplacesEveryTildeAtItsFinalSize) {
  struct Case {
    std::string_view text, name, want;
  };
  // Each tilde takes the name; with an empty name, the mark goes together with the comma or blank
  // that joined it to the sentence, as in A ,~ becoming A.
  const Case cases[] = {
      {"", "BOB", ""},
      {"NO MARK", "BOB", "NO MARK"},
      {"~", "BOB", "BOB"},
      {"HI ~ AND ~!", "BOB", "HI BOB AND BOB!"},
      {"~~", "", ""},
      // No name: the place goes with what joined it to the sentence.
      {"HI ~.", "", "HI."},
      {"I AM ONLY A COMPUTER, ~, AND YOU", "", "I AM ONLY A COMPUTER, AND YOU"},
      {"HELLO ~, I AM HERE.", "", "HELLO, I AM HERE."},
      {"ARE YOU THERE, ~?", "", "ARE YOU THERE?"},
      {"~, LISTEN.", "", "LISTEN."},
      {"NO MARK, HERE", "", "NO MARK, HERE"},
      {"A ,~", "", "A"},
  };
  for (const Case& c : cases) {
    const std::size_t live = gpa().liveCount();
    auto out = replaceNamePlaceholder(c.text, c.name, &gpa());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, c.want) << c.text;
    // A non-empty result is one gpa allocation the caller owns and frees with its size and
    // alignment 1; an empty result allocates nothing.
    if (!out->empty()) {
      EXPECT_EQ(gpa().liveCount(), live + 1);
      gpa().deallocate(const_cast<char*>(out->data()), out->size(), 1);
    } else {
      EXPECT_EQ(gpa().liveCount(), live);
    }
  }
}

}  // namespace
}  // namespace zv
