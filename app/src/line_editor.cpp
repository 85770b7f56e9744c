#include "app/src/line_editor.h"

#include <algorithm>
#include <cstring>

namespace zv {

namespace {

constexpr int kTypingKeys[] = {
    KEY_APOSTROPHE, KEY_COMMA, KEY_MINUS, KEY_PERIOD, KEY_SLASH, KEY_ZERO, KEY_ONE,
    KEY_TWO,        KEY_THREE, KEY_FOUR,  KEY_FIVE,   KEY_SIX,   KEY_SEVEN, KEY_EIGHT,
    KEY_NINE,       KEY_SEMICOLON, KEY_EQUAL, KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F,
    KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
    KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
};
constexpr int kNameRejectKeys[] = {KEY_LEFT_BRACKET, KEY_BACKSLASH, KEY_RIGHT_BRACKET, KEY_GRAVE};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The character a typing key adds. SPACE types its blank into the same queue
// without taking it out, so a blank found here belongs to SPACE and is passed
// over: no typing key types a blank itself.
int takeTypedChar(FrameIo& io) {
  int c = io.nextCharPressed();
  while (c == ' ') c = io.nextCharPressed();
  return c;
}

// A character the line can hold: one byte, and not 0 (which is what the queue
// gives when a key typed nothing, for example with CTRL held).
bool storable(int c) { return c > 0 && c <= 255; }

void appendByte(AppState& app, int c) {
  app.input[app.input_len] = static_cast<char>(static_cast<unsigned char>(c));
  app.input_len += 1;
}

void commit(AppState& app, SessionState target, bool name_mode) {
  if (name_mode) {
    app.name_len = std::min<std::uint64_t>(app.input_len, kNameMax);
    for (std::size_t i = 0; i < app.name_len; ++i) app.name[i] = upper(app.input[i]);
  } else {
    app.committed = app.input;
    app.committed_len = app.input_len;
  }
  app.input_len = 0;
  app.state = target;
  app.idle_frames = 0;
}

Status typingKey(AppState& app, FrameIo& io, int key, bool name_mode) {
  const int c = takeTypedChar(io);
  app.idle_frames = 0;
  if (!name_mode) {
    if (app.input_len < kLineMax && storable(c)) appendByte(app, c);
    return {};
  }
  if (key <= 64) return raiseWarning(app, Tag::alphabets_only);
  if (app.input_len >= kNameMax) return raiseWarning(app, Tag::name_too_long);
  if (!storable(c)) return {};
  appendByte(app, c);
  if (app.speech_engine == 0) io.sayLetter(app, static_cast<char>(key));
  return {};
}

Status spaceKey(AppState& app, bool name_mode) {
  app.idle_frames = 0;
  if (name_mode && app.input_len >= kNameMax) return raiseWarning(app, Tag::name_too_long);
  if (app.input_len > kLineMax - 1) return {};
  const bool after_stop = app.input_len > 0 && app.input[app.input_len - 1] == '.';
  const int blanks = after_stop ? 3 : 1;
  for (int i = 0; i < blanks && app.input_len < kLineMax; ++i) appendByte(app, ' ');
  return {};
}

void backspaceKey(AppState& app) {
  if (app.input_len > 0) app.input_len -= 1;
  app.idle_frames = 0;
}

}  // namespace

Status raiseWarning(AppState& app, Tag warning) {
  if (app.warn_latch.exchange(true)) return {};
  return app.to_worker.push(QueueItem::ofTag(warning));
}

Status handleLineInput(AppState& app, FrameIo& io, SessionState target) {
  const bool name_mode = target == SessionState::zorvath_intro;
  if (io.keyReleased(KEY_ENTER)) {
    commit(app, target, name_mode);
  } else if (app.input_len > kLineMax - 1) {
    app.input_len = kLineMax - 1;
    return {};
  }
  // BACKSPACE comes before the keys that type. A frame holds at most one
  // press, so the only BACKSPACE that can share it with a typed key is a
  // repeat of a BACKSPACE held before that key went down: its deletion is
  // the older of the two, and the key typed after letting go is kept.
  if (io.keyPressedRepeat(KEY_BACKSPACE) || io.keyPressed(KEY_BACKSPACE)) backspaceKey(app);
  for (int key : kTypingKeys) {
    if (io.keyPressed(key)) ZV_TRY(typingKey(app, io, key, name_mode));
  }
  if (name_mode) {
    for (int key : kNameRejectKeys) {
      if (!io.keyPressed(key)) continue;
      takeTypedChar(io);
      app.idle_frames = 0;
      ZV_TRY(raiseWarning(app, Tag::alphabets_only));
    }
  }
  if (io.keyPressed(KEY_SPACE)) ZV_TRY(spaceKey(app, name_mode));
  if (io.keyReleased(KEY_UP)) {
    std::memcpy(app.input.data(), app.history.data(), app.history_len);
    app.input_len = app.history_len;
    app.idle_frames = 0;
  }
  return {};
}

}  // namespace zv
