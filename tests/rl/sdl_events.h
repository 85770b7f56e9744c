// Key and text events put into SDL's queue as the platform would send them,
// for tests that drive the input layer through a real window's polls.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace rltest {

inline void pushKey(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

inline void pushText(const char *utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// One event of a key: its press, a repeat while it is held (the platform
// sends text with both when the key types) or its release.
struct KeyEvent {
    enum Kind { down, repeat, up } kind;
    SDL_Scancode code;
    const char *text = nullptr;  // sent right after the key event
};

inline void push(const KeyEvent &e) {
    pushKey(e.code, e.kind != KeyEvent::up, e.kind == KeyEvent::repeat);
    if (e.text) pushText(e.text);
}

}  // namespace rltest
