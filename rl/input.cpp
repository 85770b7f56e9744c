// Keyboard and mouse state between two polls, fed from SDL's event queue.
#include <SDL2/SDL.h>

#include <cstring>

#include "rl/internal.h"

namespace rl {
namespace {

constexpr int kMaxKeys = 512;
constexpr int kQueueSize = 16;
constexpr int kMaxButtons = 8;

struct Queue {
    int items[kQueueSize] = {};
    int count = 0;

    void push(int value) {
        if (count < kQueueSize) items[count++] = value;
    }
    // Oldest first; 0 when empty.
    int pop() {
        if (count == 0) return 0;
        int value = items[0];
        std::memmove(items, items + 1, sizeof(int) * static_cast<size_t>(count - 1));
        --count;
        return value;
    }
};

struct Input {
    unsigned char current[kMaxKeys] = {};
    unsigned char previous[kMaxKeys] = {};
    unsigned char repeated[kMaxKeys] = {};
    Queue keys;
    Queue chars;
    unsigned char mouse_current[kMaxButtons] = {};
    unsigned char mouse_previous[kMaxButtons] = {};
    int exit_key = KEY_ESCAPE;
};

Input input;

// Keys by position on a US keyboard, as SDL's scancodes name them.
int keyFromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return KEY_A + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return KEY_ONE + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return KEY_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return KEY_KP_1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_0: return KEY_ZERO;
        case SDL_SCANCODE_RETURN: return KEY_ENTER;
        case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
        case SDL_SCANCODE_BACKSPACE: return KEY_BACKSPACE;
        case SDL_SCANCODE_TAB: return KEY_TAB;
        case SDL_SCANCODE_SPACE: return KEY_SPACE;
        case SDL_SCANCODE_MINUS: return KEY_MINUS;
        case SDL_SCANCODE_EQUALS: return KEY_EQUAL;
        case SDL_SCANCODE_LEFTBRACKET: return KEY_LEFT_BRACKET;
        case SDL_SCANCODE_RIGHTBRACKET: return KEY_RIGHT_BRACKET;
        case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
        case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
        case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
        case SDL_SCANCODE_GRAVE: return KEY_GRAVE;
        case SDL_SCANCODE_COMMA: return KEY_COMMA;
        case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
        case SDL_SCANCODE_SLASH: return KEY_SLASH;
        case SDL_SCANCODE_CAPSLOCK: return KEY_CAPS_LOCK;
        case SDL_SCANCODE_PRINTSCREEN: return KEY_PRINT_SCREEN;
        case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLL_LOCK;
        case SDL_SCANCODE_PAUSE: return KEY_PAUSE;
        case SDL_SCANCODE_INSERT: return KEY_INSERT;
        case SDL_SCANCODE_HOME: return KEY_HOME;
        case SDL_SCANCODE_PAGEUP: return KEY_PAGE_UP;
        case SDL_SCANCODE_DELETE: return KEY_DELETE;
        case SDL_SCANCODE_END: return KEY_END;
        case SDL_SCANCODE_PAGEDOWN: return KEY_PAGE_DOWN;
        case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
        case SDL_SCANCODE_LEFT: return KEY_LEFT;
        case SDL_SCANCODE_DOWN: return KEY_DOWN;
        case SDL_SCANCODE_UP: return KEY_UP;
        case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUM_LOCK;
        case SDL_SCANCODE_KP_DIVIDE: return KEY_KP_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY: return KEY_KP_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS: return KEY_KP_SUBTRACT;
        case SDL_SCANCODE_KP_PLUS: return KEY_KP_ADD;
        case SDL_SCANCODE_KP_ENTER: return KEY_KP_ENTER;
        case SDL_SCANCODE_KP_0: return KEY_KP_0;
        case SDL_SCANCODE_KP_PERIOD: return KEY_KP_DECIMAL;
        case SDL_SCANCODE_KP_EQUALS: return KEY_KP_EQUAL;
        case SDL_SCANCODE_APPLICATION: return KEY_KB_MENU;
        case SDL_SCANCODE_LCTRL: return KEY_LEFT_CONTROL;
        case SDL_SCANCODE_LSHIFT: return KEY_LEFT_SHIFT;
        case SDL_SCANCODE_LALT: return KEY_LEFT_ALT;
        case SDL_SCANCODE_LGUI: return KEY_LEFT_SUPER;
        case SDL_SCANCODE_RCTRL: return KEY_RIGHT_CONTROL;
        case SDL_SCANCODE_RSHIFT: return KEY_RIGHT_SHIFT;
        case SDL_SCANCODE_RALT: return KEY_RIGHT_ALT;
        case SDL_SCANCODE_RGUI: return KEY_RIGHT_SUPER;
        default: return KEY_NULL;
    }
}

bool validKey(int key) { return key > 0 && key < kMaxKeys; }

void onKeyDown(const SDL_KeyboardEvent &e) {
    int key = keyFromScancode(e.keysym.scancode);
    if (!validKey(key)) return;
    if (e.repeat) {
        // A repeat is never a press: it only marks the key as repeated.
        input.repeated[key] = 1;
        return;
    }
    input.current[key] = 1;
    input.keys.push(key);
    if (key == input.exit_key) requestClose();
}

void onKeyUp(const SDL_KeyboardEvent &e) {
    int key = keyFromScancode(e.keysym.scancode);
    if (validKey(key)) input.current[key] = 0;
}

// Typed text arrives as UTF-8; the queue holds code points.
void onText(const char *text) {
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        int cp = 0;
        int extra = 0;
        if (*s < 0x80) {
            cp = *s;
        } else if ((*s & 0xE0) == 0xC0) {
            cp = *s & 0x1F;
            extra = 1;
        } else if ((*s & 0xF0) == 0xE0) {
            cp = *s & 0x0F;
            extra = 2;
        } else if ((*s & 0xF8) == 0xF0) {
            cp = *s & 0x07;
            extra = 3;
        } else {
            ++s;
            continue;
        }
        ++s;
        for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s) cp = (cp << 6) | (*s & 0x3F);
        input.chars.push(cp);
    }
}

int buttonFromSdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
        case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
        default: return -1;
    }
}

void onWindowEvent(const SDL_WindowEvent &e) {
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) noteWindowResized(e.data1, e.data2);
    if (e.event == SDL_WINDOWEVENT_CLOSE) requestClose();
}

void handleEvent(const SDL_Event &e) {
    switch (e.type) {
        case SDL_QUIT: requestClose(); break;
        case SDL_WINDOWEVENT: onWindowEvent(e.window); break;
        case SDL_KEYDOWN: onKeyDown(e.key); break;
        case SDL_KEYUP: onKeyUp(e.key); break;
        case SDL_TEXTINPUT: onText(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = buttonFromSdl(e.button.button);
            if (b >= 0) input.mouse_current[b] = e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
            break;
        }
        default: break;
    }
}

}  // namespace

void resetInput() {
    int exit_key = input.exit_key;
    input = Input{};
    input.exit_key = exit_key;
}

void pollInputEvents() {
    std::memcpy(input.previous, input.current, sizeof input.current);
    std::memset(input.repeated, 0, sizeof input.repeated);
    std::memcpy(input.mouse_previous, input.mouse_current, sizeof input.mouse_current);
    input.keys.count = 0;
    input.chars.count = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
}

void setExitKey(int key) { input.exit_key = key; }

}  // namespace rl

using namespace rl;

extern "C" {

bool IsKeyDown(int key) { return validKey(key) && input.current[key] == 1; }

bool IsKeyPressed(int key) {
    return validKey(key) && input.previous[key] == 0 && input.current[key] == 1;
}

bool IsKeyPressedRepeat(int key) { return validKey(key) && input.repeated[key] == 1; }

bool IsKeyReleased(int key) {
    return validKey(key) && input.previous[key] == 1 && input.current[key] == 0;
}

int GetKeyPressed(void) { return input.keys.pop(); }
int GetCharPressed(void) { return input.chars.pop(); }

bool IsMouseButtonPressed(int button) {
    return button >= 0 && button < kMaxButtons && input.mouse_previous[button] == 0 &&
           input.mouse_current[button] == 1;
}

}  // extern "C"
