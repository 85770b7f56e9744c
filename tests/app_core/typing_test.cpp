// Keys as the platform sends them, through the input layer's polls and the
// line editor, into the input line: the line holds what the person typed,
// with keys held down and repeating faster than the frames come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/frame_io.h"
#include "app/src/line_editor.h"
#include "tests/rl/sdl_events.h"
#include "tests/rl/window_fixture.h"

namespace zv {
namespace {

using rltest::KeyEvent;
using K = KeyEvent;
using Poll = std::vector<KeyEvent>;  // what arrives before one frame's poll

class Typing : public WindowTest {
 protected:
  // Each poll's events, then the editor's frame; a few quiet frames after,
  // for anything the layer held back.
  std::string typed(std::string_view before, const std::vector<Poll>& polls) {
    AppState app;
    app.state = SessionState::user_await_input;
    std::copy(before.begin(), before.end(), app.input.begin());
    app.input_len = before.size();
    std::vector<Poll> all = polls;
    all.resize(polls.size() + 10);
    for (const Poll& poll : all) {
      for (const KeyEvent& e : poll) rltest::push(e);
      frame();
      EXPECT_TRUE(handleLineInput(app, raylibFrameIo(), SessionState::zorvath_think_of_reply).ok());
    }
    return std::string(app.inputView());
  }
};

// Backspace held for `polls` frames, its repeats coming twice a frame.
std::vector<Poll> backspaceHeld(int polls) {
  std::vector<Poll> out{{{K::down, SDL_SCANCODE_BACKSPACE}}};
  for (int i = 0; i < polls; ++i)
    out.push_back({{K::repeat, SDL_SCANCODE_BACKSPACE}, {K::repeat, SDL_SCANCODE_BACKSPACE}});
  return out;
}

std::vector<Poll> then(std::vector<Poll> first, const std::vector<Poll>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

TEST_F(Typing, HeldKeysGiveTheLineThatWasTyped) {
  const SDL_Scancode bs = SDL_SCANCODE_BACKSPACE, a = SDL_SCANCODE_A, b = SDL_SCANCODE_B,
                     c = SDL_SCANCODE_C, e = SDL_SCANCODE_E, z = SDL_SCANCODE_Z;
  struct Case {
    const char* name;
    std::string before;
    std::vector<Poll> polls;
    std::string want;
  };
  const Case cases[] = {
      {"a held letter adds itself once, the keys pressed among its repeats their own",
       "hold ",
       {{{K::down, a, "a"}},
        {{K::repeat, a, "a"}, {K::repeat, a, "a"}},
        {{K::repeat, a, "a"}, {K::down, b, "b"}, {K::up, b}},
        {{K::repeat, a, "a"}},
        {{K::repeat, a, "a"}, {K::down, c, "c"}, {K::up, c}, {K::up, a}}},
       "hold abc"},
      {"the first key after a held Backspace, pressed in the poll of its release",
       "some text",
       then(backspaceHeld(12),
            {{{K::repeat, bs}, {K::up, bs}, {K::down, z, "z"}, {K::up, z}},
             {{K::down, e, "e"}, {K::up, e}}}),
       "ze"},
      {"Backspace repeating faster than the frames deletes nothing after its release",
       "abcdefghijklmnop",
       then(backspaceHeld(3), {{{K::repeat, bs}, {K::repeat, bs}, {K::repeat, bs}, {K::up, bs}}}),
       "abcdefghijk"},
  };
  for (const Case& cs : cases) {
    EXPECT_EQ(typed(cs.before, cs.polls), cs.want) << cs.name;
    rl::resetInput();
  }
}

}  // namespace
}  // namespace zv
