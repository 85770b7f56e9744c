// Keyboard and mouse edges between polls, and the key and character queues,
// fed with events injected into SDL's queue.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rl/raylib.h"
#include "tests/rl/sdl_events.h"
#include "tests/rl/window_fixture.h"

namespace {

using rltest::KeyEvent;
using rltest::push;
using rltest::pushKey;
using rltest::pushText;

// Each frame() is one poll of the input, as the step comments below show.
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
        // Repeats are sent as down events with the repeat flag. An up event clears both flags.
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
    // Each key is released and polled before the next case, so GetKeyPressed returns only this
    // case's key. Letters and digits give their capital ASCII codes, and punctuation gives its own
    // ASCII code.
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

// The queue holds sixteen characters. The "QR" event does not fit, so it waits in SDL's queue
// until the next poll, which delivers 'Q' first.
TEST_F(InputTest, CharacterQueueHoldsSixteenAndEmptiesAtEveryPoll) {
    pushText("ABCDEFGHIJKLMNOP");
    pushText("QR");  // no room left: waits for the next poll
    frame();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(GetCharPressed(), 'A' + i);
    EXPECT_EQ(GetCharPressed(), 0);
    frame();
    EXPECT_EQ(GetCharPressed(), 'Q');

    pushKey(SDL_SCANCODE_UP, true);
    pushText("xy");
    frame();
    // Two polls with no reads in between drop both the queued key and the typed characters. This
    // shows that each poll empties both queues.
    frame();  // nothing read in between: the next poll drops them
    EXPECT_EQ(GetCharPressed(), 0);
    EXPECT_EQ(GetKeyPressed(), 0);
}

// A key tapped as a fast typist or a program types it: down, its character,
// up, all between two polls.
void tap(SDL_Scancode code, const char *text) {
    pushKey(code, true);
    // The character event falls between down and up, as SDL delivers it for a real key.
    pushText(text);
    pushKey(code, false);
}

// Every key maps to one character, so a frame's report reads key by key. '?' marks any key no case
// expects.
char keyName(int key) {
    if (key >= KEY_A && key <= KEY_Z) return static_cast<char>('A' + key - KEY_A);
    if (key == KEY_LEFT_SHIFT) return '^';
    if (key == KEY_SPACE) return '_';
    return '?';
}

// What one frame reports: the keys pressed (each also seen by IsKeyPressed),
// the characters typed, and '^' when Shift is held.
std::string seenThisFrame() {
    std::string seen;
    for (int key = GetKeyPressed(); key != 0; key = GetKeyPressed()) {
        seen += keyName(key);
        // A '!' would mark a key that was queued yet not reported by IsKeyPressed, and no expected
        // string contains one.
        if (!IsKeyPressed(key)) seen += '!';
    }
    seen += '/';
    for (int c = GetCharPressed(); c != 0; c = GetCharPressed()) seen += static_cast<char>(c);
    if (IsKeyDown(KEY_LEFT_SHIFT)) seen += '^';
    return seen;
}

// Presses queued between two polls are spread out one per poll, in typing order. For example,
// three fast taps before the first poll show D, O and G on three polls, then an empty "/". A
// doubled letter needs one poll for its release before it can be pressed again.
TEST_F(InputTest, EveryPressBetweenTwoPollsIsSeenInTypingOrder) {
    struct Case {
        const char *name;
        void (*push)();
        std::vector<std::string> frames;  // from the first poll on
    };
    const Case cases[] = {
        {"fast taps", [] { tap(SDL_SCANCODE_D, "d"); tap(SDL_SCANCODE_O, "o"); tap(SDL_SCANCODE_G, "g"); },
         {"D/d", "O/o", "G/g", "/"}},
        {"a doubled letter: its release in a poll between", [] { tap(SDL_SCANCODE_L, "l"); tap(SDL_SCANCODE_L, "l"); },
         {"L/l", "/", "L/l", "/"}},
        {"Shift around a letter",
         [] {
             pushKey(SDL_SCANCODE_LSHIFT, true);
             tap(SDL_SCANCODE_A, "A");
             pushKey(SDL_SCANCODE_LSHIFT, false);
             tap(SDL_SCANCODE_B, "b");
         },
         {"^A/A^", "B/b", "/"}},
        {"Shift pressed right after a letter",
         [] {
             tap(SDL_SCANCODE_A, "a");
             pushKey(SDL_SCANCODE_LSHIFT, true);
             tap(SDL_SCANCODE_B, "B");
             pushKey(SDL_SCANCODE_LSHIFT, false);
         },
         {"A/a", "^B/B^", "/"}},
        {"rolled keys: the second goes down before the first comes up",
         [] {
             pushKey(SDL_SCANCODE_T, true);
             pushText("t");
             pushKey(SDL_SCANCODE_H, true);
             pushText("h");
             pushKey(SDL_SCANCODE_T, false);
             pushKey(SDL_SCANCODE_H, false);
         },
         {"T/t", "H/h", "/"}},
        {"a blank between letters", [] { tap(SDL_SCANCODE_I, "i"); tap(SDL_SCANCODE_SPACE, " "); tap(SDL_SCANCODE_A, "a"); },
         {"I/i", "_/ ", "A/a", "/"}},
    };
    for (const Case &c : cases) {
        c.push();
        std::vector<std::string> frames;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            frame();
            frames.push_back(seenThisFrame());
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        // An extra poll and rl::resetInput end each case before the next case's events are pushed.
        frame();
        rl::resetInput();
    }
}

// When a release and a new press arrive between two polls, the first poll shows only the release.
// The press comes on the following poll, so it is never lost or merged with the held state.
TEST_F(InputTest, AHeldKeyReleasedAndPressedAgainBetweenTwoPollsIsPressedAgain) {
    pushKey(SDL_SCANCODE_SPACE, true);
    frame();
    ASSERT_TRUE(IsKeyPressed(KEY_SPACE));
    frame();
    pushKey(SDL_SCANCODE_SPACE, false);
    pushKey(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_TRUE(IsKeyReleased(KEY_SPACE));
    EXPECT_FALSE(IsKeyPressed(KEY_SPACE));
    frame();
    EXPECT_TRUE(IsKeyPressed(KEY_SPACE));
    EXPECT_TRUE(IsKeyDown(KEY_SPACE));
}

// What one frame reports of Backspace ('<') and the letters: each key seen
// pressed (p), repeated (r) or released (u), in code order, then '/' and the
// characters typed.
std::string edgesThisFrame() {
    std::string seen;
    // Edges are appended in key order, Backspace first and then A to Z, so the expected strings do
    // not depend on event order within a poll.
    auto report = [&seen](int key, char name) {
        std::string edges;
        if (IsKeyPressed(key)) edges += 'p';
        if (IsKeyPressedRepeat(key)) edges += 'r';
        if (IsKeyReleased(key)) edges += 'u';
        if (!edges.empty()) seen += name + edges;
    };
    report(KEY_BACKSPACE, '<');
    for (int key = KEY_A; key <= KEY_Z; ++key) report(key, static_cast<char>('A' + key - KEY_A));
    seen += '/';
    for (int c = GetCharPressed(); c != 0; c = GetCharPressed()) seen += static_cast<char>(c);
    return seen;
}

TEST_F(InputTest, HeldKeysRepeatOncePerPollTypeNothingAndEndOnRelease) {
    using K = KeyEvent;
    const SDL_Scancode bs = SDL_SCANCODE_BACKSPACE, a = SDL_SCANCODE_A, b = SDL_SCANCODE_B,
                       c = SDL_SCANCODE_C, f = SDL_SCANCODE_F;
    struct Poll {
        std::vector<KeyEvent> events;  // arriving before the poll
        std::string seen;
    };
    struct Case {
        const char *name;
        std::vector<Poll> polls;
    };
    // A repeat never types its character, even when the event carries one ("Ar/" shows no 'a').
    // Any number of repeats between two polls counts as one 'r'. A release shares its poll with a
    // pending repeat, but a press and release queued together are split over two polls.
    const Case cases[] = {
        {"a held letter types once; keys pressed among its repeats type their own",
         {{{{K::down, a, "a"}}, "Ap/a"},
          {{{K::repeat, a, "a"}, {K::repeat, a, "a"}}, "Ar/"},
          {{{K::repeat, a, "a"}, {K::down, b, "b"}, {K::up, b}}, "ArBp/b"},
          {{{K::down, c, "c"}, {K::up, c}, {K::up, a}}, "BuCp/c"},
          {{}, "AuCu/"}}},
        {"a Backspace repeat, its release and the next key's press in one poll",
         {{{{K::down, bs}}, "<p/"},
          {{{K::repeat, bs}, {K::repeat, bs}, {K::up, bs}, {K::down, f, "f"}, {K::up, f}}, "<ruFp/f"},
          {{}, "Fu/"}}},
        {"repeats faster than the polls count once a poll; the release ends them",
         {{{{K::down, bs}, {K::repeat, bs}, {K::repeat, bs}}, "<p/"},
          {{}, "<r/"},
          {{{K::repeat, bs}, {K::repeat, bs}, {K::repeat, bs}}, "<r/"},
          {{{K::repeat, bs}, {K::repeat, bs}, {K::up, bs}}, "<ru/"},
          {{}, "/"}}},
        {"a press, repeats and the release all before one poll",
         {{{{K::down, bs}, {K::repeat, bs}, {K::repeat, bs}, {K::repeat, bs}, {K::up, bs}}, "<p/"},
          {{}, "<ru/"},
          {{}, "/"}}},
    };
    for (const Case &cs : cases) {
        std::vector<std::string> want, got;
        for (const Poll &poll : cs.polls) {
            // All events of a step are pushed before its single poll, so they arrive together
            // between two polls.
            for (const KeyEvent &e : poll.events) push(e);
            frame();
            got.push_back(edgesThisFrame());
            want.push_back(poll.seen);
        }
        EXPECT_EQ(got, want) << cs.name;
        frame();
        rl::resetInput();
    }
}

// Ten taps would take ten polls to report. The close request must still end the loop on the first
// poll, while the first 'x' is still readable.
TEST_F(InputTest, ACloseRequestIsNotDelayedBehindTyping) {
    for (int i = 0; i < 10; ++i) tap(SDL_SCANCODE_X, "x");
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_TRUE(WindowShouldClose());
    EXPECT_EQ(GetCharPressed(), 'x');
}

TEST_F(InputTest, TheExitKeyIsNotDelayedBehindTyping) {
    for (int i = 0; i < 10; ++i) tap(SDL_SCANCODE_X, "x");
    pushKey(SDL_SCANCODE_ESCAPE, true);
    frame();
    EXPECT_TRUE(WindowShouldClose());
}

// With the exit key cleared, Escape is an ordinary key that only reports a press. Setting the key
// back makes the next Escape end the loop again.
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
    // The quit event sits in SDL's queue until a poll reads it, so the loop is not ended yet.
    EXPECT_FALSE(WindowShouldClose());
    frame();
    EXPECT_TRUE(WindowShouldClose());
}

void pushButton(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // A failed push stops only this helper, since ASSERT inside a void function returns from it
    // rather than from the test.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(InputTest, MouseButtonPressIsReportedForOnePoll) {
    pushButton(SDL_BUTTON_LEFT, true);
    frame();
    EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_RIGHT));
    frame();
    EXPECT_FALSE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
}

// Like a doubled letter, the second click needs the first one's release to take a poll of its own.
// For that reason two clicks give presses on the first and third polls, as "p.p.." shows.
TEST_F(InputTest, TwoClicksBetweenTwoPollsArePressesOfTwoPolls) {
    for (int i = 0; i < 2; ++i) {
        pushButton(SDL_BUTTON_LEFT, true);
        pushButton(SDL_BUTTON_LEFT, false);
    }
    std::string seen;
    for (int i = 0; i < 5; ++i) {
        frame();
        seen += IsMouseButtonPressed(MOUSE_BUTTON_LEFT) ? 'p' : '.';
    }
    EXPECT_EQ(seen, "p.p..");
}

}  // namespace
