/*
 * Drives handleLineInput frame by frame through a ScriptedIo. It covers name entry, which
 * upper-cases the stored name, echoes letters and limits it to 25 characters. It also covers line
 * entry, which commits the line as typed, caps it at 400 and pads after a full stop. The Editor
 * fixture sets the starting state, queues each frame's keys and typed characters, and runs one
 * handleLineInput call per frame. Warnings reach the worker queue as tags, and warn_latch stops
 * repeats until the worker clears it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/line_editor.h"
#include "scripted_io.h"

namespace zv {
namespace {

using test::ScriptedIo;
using test::TestApp;

// The mode passed to handleLineInput is the state Enter moves to: name entry ends in
// zorvath_intro, line entry in zorvath_think_of_reply.
constexpr SessionState kNameMode = SessionState::zorvath_intro;
constexpr SessionState kLineMode = SessionState::zorvath_think_of_reply;

struct Editor : TestApp {
  ScriptedIo io;
  SessionState mode;
  explicit Editor(SessionState m) : mode(m) {
    app.state = m == kNameMode ? SessionState::zorvath_ask_name : SessionState::user_await_input;
  }
  // One press is one frame: the held keys, the characters they typed, and one handleLineInput call
  // that must succeed.
  void press(std::set<int> keys, std::string chars = {}) {
    io.frame(std::move(keys), std::move(chars));
    ASSERT_TRUE(handleLineInput(app, io, mode).ok());
  }
  void type(std::string_view text) {
    for (char c : text) {
      // A letter's key code is taken as its uppercase character ('a' - 32 is 'A'). Other
      // characters use their own code, and a blank uses KEY_SPACE.
      const char up = (c >= 'a' && c <= 'z') ? c - 32 : c;
      if (c == ' ') {
        press({KEY_SPACE}, " ");
      } else {
        press({static_cast<int>(up)}, std::string(1, c));
      }
    }
  }
  // Enter and Up act when released, so these tests send a release instead of a press.
  void releaseKey(int key) {
    io.release(key);
    ASSERT_TRUE(handleLineInput(app, io, mode).ok());
  }
  // Writes the buffer directly, so no echo, warning or idle reset happens while setting up long
  // inputs.
  void fill(std::size_t n, char c = 'x') {
    std::fill_n(app.input.begin(), n, c);
    app.input_len = n;
  }
  // Drains the worker queue, turning tags into their text so a warning reads as
  // "<alphabets-only>".
  std::vector<std::string> queuedForWorker() {
    std::vector<std::string> out;
    while (auto item = app.to_worker.tryPop()) {
      out.push_back(item->kind == ItemKind::tag ? std::string(tagText(item->tag))
                                                : std::string(item->view()));
    }
    return out;
  }
};

TEST(NameEntry, LettersThenEnterStoreTheNameInUpperCase) {
  Editor e(kNameMode);
  e.type("ab");
  EXPECT_EQ(e.app.inputView(), "ab");
  // The name is upper-cased only when Enter stores it; the input keeps the typed case. Each letter
  // is echoed in upper case as it is typed.
  e.releaseKey(KEY_ENTER);
  EXPECT_EQ(e.app.nameView(), "AB");
  EXPECT_EQ(e.app.name_len, 2u);
  EXPECT_EQ(e.app.input_len, 0u);
  EXPECT_EQ(e.app.state, SessionState::zorvath_intro);
  EXPECT_EQ(e.io.letters_said, (std::vector<char>{'A', 'B'}));
}

TEST(NameEntry, LetterEchoOnlyWithTheOwnEngine) {
  Editor e(kNameMode);
  // With speech_engine at 1 the letter is still stored but not said.
  e.app.speech_engine = 1;
  e.type("z");
  EXPECT_EQ(e.app.inputView(), "z");
  EXPECT_TRUE(e.io.letters_said.empty());
}

TEST(NameEntry, NonLettersWarnOncePerLatch) {
  Editor e(kNameMode);
  // A digit queues one warning and sets the latch. The next three non-letters queue nothing and
  // store nothing until the latch is cleared by hand.
  e.type("1");
  EXPECT_EQ(e.queuedForWorker(), std::vector<std::string>{"<alphabets-only>"});
  e.type("2");
  e.press({KEY_LEFT_BRACKET}, "[");
  e.type(".");
  EXPECT_TRUE(e.queuedForWorker().empty());
  EXPECT_EQ(e.app.input_len, 0u);
  e.app.warn_latch = false;  // the worker has spoken the warning
  e.press({KEY_GRAVE}, "`");
  EXPECT_EQ(e.queuedForWorker(), std::vector<std::string>{"<alphabets-only>"});
  EXPECT_TRUE(e.io.letters_said.empty());
}

TEST(NameEntry, TwentySixthLetterAndSpaceAtTwentyFiveWarn) {
  Editor e(kNameMode);
  // 13 letters + 1 blank + 11 letters = 25, the limit. A 26th letter and a blank at 25 are both
  // refused with the too-long warning.
  e.type("abcdefghijklm nopqrstuvwx");
  ASSERT_EQ(e.app.input_len, 25u);
  e.type("y");
  EXPECT_EQ(e.app.input_len, 25u);
  EXPECT_EQ(e.queuedForWorker(), std::vector<std::string>{"<name-too-long>"});
  e.app.warn_latch = false;
  e.type(" ");
  EXPECT_EQ(e.app.input_len, 25u);
  EXPECT_EQ(e.queuedForWorker(), std::vector<std::string>{"<name-too-long>"});
  e.releaseKey(KEY_ENTER);
  EXPECT_EQ(e.app.nameView(), "ABCDEFGHIJKLM NOPQRSTUVWX");
}

TEST(LineEntry, EnterCommitsTheLineAsTyped) {
  Editor e(kLineMode);
  e.type("Hi there");
  // Committing resets the idle count along with the input.
  e.app.idle_frames = 50;
  e.releaseKey(KEY_ENTER);
  EXPECT_EQ(e.app.committedView(), "Hi there");
  EXPECT_EQ(e.app.state, SessionState::zorvath_think_of_reply);
  EXPECT_EQ(e.app.idle_frames, 0u);
  EXPECT_EQ(e.app.input_len, 0u);
  EXPECT_TRUE(e.io.letters_said.empty());
}

TEST(LineEntry, EmptyLineCommitsToo) {
  Editor e(kLineMode);
  e.app.committed_len = 7;
  // An empty Enter still commits, replacing the old 7-character line with length 0.
  e.releaseKey(KEY_ENTER);
  EXPECT_EQ(e.app.committed_len, 0u);
  EXPECT_EQ(e.app.state, SessionState::zorvath_think_of_reply);
}

TEST(LineEntry, KeysOfTheCommitFrameStartTheNextLine) {
  Editor e(kLineMode);
  e.type("ok");
  // The Q press and the Enter release share a frame. The commit happens first, and the Q starts
  // the new input.
  e.io.frame({KEY_Q}, "q");
  e.io.released_.insert(KEY_ENTER);
  ASSERT_TRUE(handleLineInput(e.app, e.io, e.mode).ok());
  EXPECT_EQ(e.app.committedView(), "ok");
  EXPECT_EQ(e.app.inputView(), "q");
}

TEST(LineEntry, SpaceAfterAFullStopAddsUpToThreeBlanks) {
  struct Case {
    std::size_t len_with_stop;
    std::size_t want_len;
  };
  // A blank after a stop becomes three blanks, capped at 400. For example, a stop at 398 gets two
  // blanks, and a stop at 399 gets one.
  const Case cases[] = {{1, 4}, {397, 400}, {398, 400}, {399, 400}};
  for (const Case& c : cases) {
    Editor e(kLineMode);
    e.fill(c.len_with_stop - 1);
    e.type(".");
    ASSERT_EQ(e.app.input_len, c.len_with_stop);
    e.type(" ");
    EXPECT_EQ(e.app.input_len, c.want_len) << c.len_with_stop;
    for (std::size_t i = c.len_with_stop; i < e.app.input_len; ++i) EXPECT_EQ(e.app.input[i], ' ');
  }
  Editor plain(kLineMode);
  plain.type("a b");
  EXPECT_EQ(plain.app.inputView(), "a b");
}

TEST(LineEntry, FourHundredthCharacterLastsOneFrameUnlessCommitted) {
  Editor e(kLineMode);
  // At 399 the 'z' makes 400. The next frame only drops the last character, so the 'y' is ignored
  // and position 398 still holds the filled 'x'. Enter at 400 keeps all 400 characters.
  e.fill(399);
  e.type("z");
  EXPECT_EQ(e.app.input_len, 400u);
  e.type("y");  // this frame only cuts: the key is not read
  EXPECT_EQ(e.app.input_len, 399u);
  EXPECT_EQ(e.app.input[398], 'x');

  Editor c(kLineMode);
  c.fill(399);
  c.type("z");
  c.releaseKey(KEY_ENTER);
  EXPECT_EQ(c.app.committed_len, 400u);
  EXPECT_EQ(c.app.committed[399], 'z');
}

TEST(LineEntry, CharacterAtFourHundredIsTakenAndDropped) {
  Editor e(kLineMode);
  e.fill(399);
  // At 399 the 'a' fills the line to 400; the 'b' is still consumed, so no typed character is left
  // over.
  e.press({KEY_A, KEY_B}, "ab");
  EXPECT_EQ(e.app.input_len, 400u);
  EXPECT_EQ(e.app.input[399], 'a');
  EXPECT_TRUE(e.io.chars_.empty());
}

TEST(LineEntry, TwoKeysInOneFrameKeepTypingOrder) {
  Editor e(kLineMode);
  e.press({KEY_A, KEY_B}, "ba");  // B typed first; keys are scanned A first
  EXPECT_EQ(e.app.inputView(), "ba");
}

TEST(LineEntry, LetterTypedWithSpaceDoesNotTakeTheBlank) {
  Editor e(kLineMode);
  e.type("x");
  // With the characters " a" in one frame, the letter lands before the blank.
  e.press({KEY_SPACE, KEY_A}, " a");
  EXPECT_EQ(e.app.inputView(), "xa ");
}

TEST(LineEntry, KeyThatTypedNothingAddsNothing) {
  for (SessionState mode : {kLineMode, kNameMode}) {
    Editor e(mode);
    e.press({KEY_C}, "");  // e.g. CTRL+C
    EXPECT_EQ(e.app.input_len, 0u);
    EXPECT_TRUE(e.io.letters_said.empty());
  }
}

TEST(LineEntry, CharactersBeyondOneByteAreNotStored) {
  Editor e(kLineMode);
  e.io.frame({KEY_A});
  // Characters above 255 are dropped; 0xE9 fits in a byte and is stored as that single byte.
  e.io.chars_ = {0x416};  // a Cyrillic letter
  ASSERT_TRUE(handleLineInput(e.app, e.io, e.mode).ok());
  EXPECT_EQ(e.app.input_len, 0u);
  e.io.frame({KEY_A});
  e.io.chars_ = {0xE9};
  ASSERT_TRUE(handleLineInput(e.app, e.io, e.mode).ok());
  EXPECT_EQ(e.app.inputView(), "\xE9");
}

TEST(LineEntry, BackspaceDeletesOnPressAndRepeat) {
  Editor e(kLineMode);
  e.type("abc");
  e.press({KEY_BACKSPACE});
  EXPECT_EQ(e.app.inputView(), "ab");
  e.io.clearFrame();
  // A repeat with no press is how a held Backspace arrives; it deletes just as a press does.
  e.io.repeated_.insert(KEY_BACKSPACE);
  ASSERT_TRUE(handleLineInput(e.app, e.io, e.mode).ok());
  EXPECT_EQ(e.app.inputView(), "a");
  e.press({KEY_BACKSPACE});
  e.app.idle_frames = 9;
  // Backspace on an empty input deletes nothing but still resets the idle count.
  e.press({KEY_BACKSPACE});
  EXPECT_EQ(e.app.input_len, 0u);
  EXPECT_EQ(e.app.idle_frames, 0u);
}

// A frame can hold a repeat of a BACKSPACE held down before and the press of
// the key typed after letting it go: the deletion comes first and the new
// key stays.
TEST(LineEntry, BackspaceRepeatDeletesBeforeTheKeyPressedInItsFrame) {
  struct Case {
    const char* before;
    int key;
    const char* typed;
    const char* after;
  };
  // The repeat deletes before the new key is read. On an empty input it deletes nothing, and the
  // 'f' survives.
  const Case cases[] = {
      {"abc", KEY_F, "f", "abf"},
      {"", KEY_F, "f", "f"},
      {"abc", KEY_SPACE, " ", "ab "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + std::string(" then ") + c.typed);
    Editor e(kLineMode);
    e.type(c.before);
    e.io.frame({c.key}, c.typed);
    e.io.repeated_.insert(KEY_BACKSPACE);
    ASSERT_TRUE(handleLineInput(e.app, e.io, e.mode).ok());
    EXPECT_EQ(e.app.inputView(), c.after);
  }
}

TEST(LineEntry, UpRecallsThePreviousLine) {
  Editor e(kLineMode);
  const std::string previous = ".color 3";
  std::copy(previous.begin(), previous.end(), e.app.history.begin());
  e.app.history_len = previous.size();
  e.type("junk");
  // Up replaces the typed "junk" with the history line. With history_len 0 it leaves the input
  // empty.
  e.releaseKey(KEY_UP);
  EXPECT_EQ(e.app.inputView(), ".color 3");
  e.app.history_len = 0;
  e.releaseKey(KEY_UP);
  EXPECT_EQ(e.app.input_len, 0u);
}

TEST(LineEntry, HandledKeysResetTheIdleCount) {
  Editor e(kLineMode);
  e.app.idle_frames = 100;
  // A frame with no keys is not handled, so the idle count stays.
  e.press({});
  EXPECT_EQ(e.app.idle_frames, 100u);
  e.type("a");
  EXPECT_EQ(e.app.idle_frames, 0u);
}

}  // namespace
}  // namespace zv
