// Keyboard and mouse state between two polls, fed from SDL's event queue.
//
// A frame sees each key's state once, so a key pressed and released before
// the frame looks would never be reported as pressed. A poll therefore takes
// events in order only while none of them would hide a change of this poll:
// each key and mouse button changes at most once per poll, and the key and
// character queues never overflow. The rest waits, in order, for the next
// polls. A close request is acted on at once, wherever it waits.
//
// A held key repeats at the platform's pace, which may be faster than the
// frames. All the repeats of a key that a poll takes count as that poll's one
// repeat, so they never pile up behind the frames and a release is seen in
// the poll it arrives in. A repeat types no character: the text the platform
// sends with it is dropped, so the character queue holds only what presses
// typed, one character per press.
#include <SDL2/SDL.h>

#include <cstring>
#include <deque>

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
    // Events taken from SDL but left for a later poll, oldest first.
    std::deque<SDL_Event> waiting;
    // What this poll has changed already; a second change waits.
    unsigned char changed[kMaxKeys] = {};
    unsigned char mouse_changed[kMaxButtons] = {};
    bool pressed_this_poll = false;
    unsigned char current[kMaxKeys] = {};
    unsigned char previous[kMaxKeys] = {};
    unsigned char repeated[kMaxKeys] = {};
    // The last key event was a repeat: the text that follows it is the
    // repeat's own.
    bool after_repeat = false;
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

bool isModifier(int key) {
    return (key >= KEY_LEFT_SHIFT && key <= KEY_LEFT_SUPER) ||
           (key >= KEY_RIGHT_SHIFT && key <= KEY_RIGHT_SUPER);
}

void onKeyDown(const SDL_KeyboardEvent &e) {
    input.after_repeat = e.repeat != 0;
    int key = keyFromScancode(e.keysym.scancode);
    if (!validKey(key)) return;
    if (e.repeat) {
        // A repeat is never a press: it only marks the key as repeated.
        input.repeated[key] = 1;
        return;
    }
    input.current[key] = 1;
    input.changed[key] = 1;
    if (!isModifier(key)) input.pressed_this_poll = true;
    input.keys.push(key);
}

void onKeyUp(const SDL_KeyboardEvent &e) {
    input.after_repeat = false;
    int key = keyFromScancode(e.keysym.scancode);
    if (!validKey(key)) return;
    input.current[key] = 0;
    input.changed[key] = 1;
}

int utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;  // not a lead byte: skipped
}

// Typed text arrives as UTF-8; the queue holds code points.
void onText(const char *text) {
    if (input.after_repeat) {
        input.after_repeat = false;
        return;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        int extra = utf8Length(*s) - 1;
        if (extra < 0) {
            ++s;
            continue;
        }
        static const unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
        int cp = *s & kLeadMask[extra];
        ++s;
        for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s) cp = (cp << 6) | (*s & 0x3F);
        input.chars.push(cp);
    }
}

int codePointCount(const char *text) {
    int n = 0;
    for (const auto *s = reinterpret_cast<const unsigned char *>(text); *s; ++s)
        if ((*s & 0xC0) != 0x80) ++n;
    return n;
}

int buttonFromSdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
        case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
        default: return -1;
    }
}

void onMouseButton(const SDL_MouseButtonEvent &e) {
    int b = buttonFromSdl(e.button);
    if (b < 0) return;
    input.mouse_current[b] = e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0;
    input.mouse_changed[b] = 1;
}

void onWindowEvent(const SDL_WindowEvent &e) {
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) noteWindowResized(e.data1, e.data2);
}

void handleEvent(const SDL_Event &e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: onWindowEvent(e.window); break;
        case SDL_KEYDOWN: onKeyDown(e.key); break;
        case SDL_KEYUP: onKeyUp(e.key); break;
        case SDL_TEXTINPUT: onText(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: onMouseButton(e.button); break;
        default: break;
    }
}

// Whether the key event can be taken in this poll without hiding a press.
// Each key changes at most once per poll; repeats join the poll's repeat.
// One key (other than the modifiers) is pressed per poll: readers that scan
// the keys in code order and pair each press with the oldest typed
// character then pair every press with its own character, in typing order.
// A modifier does not change after that press, so it is read with the
// modifiers it was typed with.
bool keyFitsThisPoll(const SDL_KeyboardEvent &e) {
    int key = keyFromScancode(e.keysym.scancode);
    if (!validKey(key)) return true;
    if (e.repeat) return input.changed[key] == 0;
    if (input.changed[key]) return false;
    if (isModifier(key)) return !input.pressed_this_poll;
    if (e.type == SDL_KEYUP) return true;
    return !input.pressed_this_poll && input.chars.count < kQueueSize;
}

bool fitsThisPoll(const SDL_Event &e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return keyFitsThisPoll(e.key);
        case SDL_TEXTINPUT:
            if (input.after_repeat) return true;  // dropped, takes no room
            return input.chars.count == 0 || input.chars.count + codePointCount(e.text.text) <= kQueueSize;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int b = buttonFromSdl(e.button.button);
            return b < 0 || input.mouse_changed[b] == 0;
        }
        default: return true;
    }
}

bool asksToClose(const SDL_Event &e) {
    if (e.type == SDL_QUIT) return true;
    if (e.type == SDL_WINDOWEVENT) return e.window.event == SDL_WINDOWEVENT_CLOSE;
    return e.type == SDL_KEYDOWN && !e.key.repeat && input.exit_key != KEY_NULL &&
           keyFromScancode(e.key.keysym.scancode) == input.exit_key;
}

void startPoll() {
    std::memcpy(input.previous, input.current, sizeof input.current);
    std::memset(input.repeated, 0, sizeof input.repeated);
    std::memset(input.changed, 0, sizeof input.changed);
    std::memcpy(input.mouse_previous, input.mouse_current, sizeof input.mouse_current);
    std::memset(input.mouse_changed, 0, sizeof input.mouse_changed);
    input.pressed_this_poll = false;
    input.keys.count = 0;
    input.chars.count = 0;
}

}  // namespace

void resetInput() {
    int exit_key = input.exit_key;
    input = Input{};
    input.exit_key = exit_key;
}

void pollInputEvents() {
    startPoll();
    // Everything SDL holds is taken now, so a close request is seen at once
    // even behind typing that waits for later polls.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (asksToClose(e)) requestClose();
        input.waiting.push_back(e);
    }
    while (!input.waiting.empty() && fitsThisPoll(input.waiting.front())) {
        handleEvent(input.waiting.front());
        input.waiting.pop_front();
    }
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
