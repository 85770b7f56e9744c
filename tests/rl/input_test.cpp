// Keyboard and mouse edges between polls, and the key and character queues,
// fed with events injected into SDL's queue.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "rl/raylib.h"
#include "tests/rl/window_fixture.h"

namespace {

void pushKey(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void pushText(const char *utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class InputTest : public WindowTest {};

TEST_F(InputTest, PressReleaseAndRepeatAreEdgesBetweenTwoPolls) {
    enum Event { none, down, repeat, up };
    struct Step {
        Event event;
        bool is_down, pressed, repeated, released;
    };
    const Step steps[] = {
        {down, true, true, false, false},    // the poll that sees the press
        {none, true, false, false, false},   // held: no second press
        {repeat, true, false, true, false},  // a repeat is not a press
        {none, true, false, false, false},
        {up, false, false, false, true},
        {none, false, false, false, false},
    };
    int i = 0;
    for (const Step &s : steps) {
        if (s.event != none) pushKey(SDL_SCANCODE_BACKSPACE, s.event != up, s.event == repeat);
        frame();
        EXPECT_EQ(IsKeyDown(KEY_BACKSPACE), s.is_down) << "step " << i;
        EXPECT_EQ(IsKeyPressed(KEY_BACKSPACE), s.pressed) << "step " << i;
        EXPECT_EQ(IsKeyPressedRepeat(KEY_BACKSPACE), s.repeated) << "step " << i;
        EXPECT_EQ(IsKeyReleased(KEY_BACKSPACE), s.released) << "step " << i;
        ++i;
    }
}

TEST_F(InputTest, KeysMapToTheirUsLayoutCodes) {
    struct Case {
        SDL_Scancode code;
        int key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, KEY_A},           {SDL_SCANCODE_Z, 90},         {SDL_SCANCODE_0, 48},
        {SDL_SCANCODE_9, 57},              {SDL_SCANCODE_APOSTROPHE, 39}, {SDL_SCANCODE_COMMA, 44},
        {SDL_SCANCODE_MINUS, 45},          {SDL_SCANCODE_PERIOD, 46},     {SDL_SCANCODE_SLASH, 47},
        {SDL_SCANCODE_SEMICOLON, 59},      {SDL_SCANCODE_EQUALS, 61},     {SDL_SCANCODE_LEFTBRACKET, 91},
        {SDL_SCANCODE_BACKSLASH, 92},      {SDL_SCANCODE_RIGHTBRACKET, 93}, {SDL_SCANCODE_GRAVE, 96},
        {SDL_SCANCODE_SPACE, KEY_SPACE},   {SDL_SCANCODE_RETURN, KEY_ENTER}, {SDL_SCANCODE_UP, KEY_UP},
        {SDL_SCANCODE_LSHIFT, KEY_LEFT_SHIFT}, {SDL_SCANCODE_F12, KEY_F12}, {SDL_SCANCODE_KP_5, KEY_KP_5},
    };
    for (const Case &c : cases) {
        pushKey(c.code, true);
        frame();
        EXPECT_TRUE(IsKeyDown(c.key)) << c.key;
        EXPECT_EQ(GetKeyPressed(), c.key);
        pushKey(c.code, false);
        frame();
    }
}

TEST_F(InputTest, TypedCharactersComeOutOldestFirstThenZero) {
    pushText("ab");
    pushText("\u00e9");
    pushText("\u2554");
    frame();
    EXPECT_EQ(GetCharPressed(), 'a');
    EXPECT_EQ(GetCharPressed(), 'b');
    EXPECT_EQ(GetCharPressed(), 0xE9);
    EXPECT_EQ(GetCharPressed(), 0x2554);
    EXPECT_EQ(GetCharPressed(), 0);
}

TEST_F(InputTest, QueuesHoldSixteenEntriesAndEmptyAtEveryPoll) {
    for (int i = 0; i < 20; ++i) pushKey(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), true);
    pushText("ABCDEFGHIJKLMNOPQRST");
    frame();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(GetKeyPressed(), KEY_A + i);
        EXPECT_EQ(GetCharPressed(), 'A' + i);
    }
    EXPECT_EQ(GetKeyPressed(), 0);
    EXPECT_EQ(GetCharPressed(), 0);

    pushKey(SDL_SCANCODE_UP, true);
    pushText("xy");
    frame();
    frame();  // nothing read in between: the next poll drops them
    EXPECT_EQ(GetCharPressed(), 0);
    EXPECT_EQ(GetKeyPressed(), 0);
}

TEST_F(InputTest, EscapeAndTheCloseButtonEndTheLoopUnlessTheExitKeyIsCleared) {
    SetExitKey(KEY_NULL);
    pushKey(SDL_SCANCODE_ESCAPE, true);
    frame();
    EXPECT_FALSE(WindowShouldClose());
    EXPECT_TRUE(IsKeyPressed(KEY_ESCAPE));
    pushKey(SDL_SCANCODE_ESCAPE, false);
    frame();

    SetExitKey(KEY_ESCAPE);
    pushKey(SDL_SCANCODE_ESCAPE, true);
    frame();
    EXPECT_TRUE(WindowShouldClose());
}

TEST_F(InputTest, TheCloseButtonEndsTheLoop) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_FALSE(WindowShouldClose());
    frame();
    EXPECT_TRUE(WindowShouldClose());
}

TEST_F(InputTest, MouseButtonPressIsReportedForOnePoll) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_RIGHT));
    frame();
    EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
}

}  // namespace
