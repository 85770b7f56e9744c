// What the session logic asks of the platform each frame: keys, typed
// characters, the mouse, the clocks, random numbers and the sounds it starts.
// The program answers through raylib; tests script the frames instead.
#pragma once

#include <cstdint>

#include "core/errors.h"

namespace zv {

struct AppState;

class FrameIo {
 public:
  virtual ~FrameIo() = default;

  virtual bool windowShouldClose() = 0;
  virtual float frameTime() = 0;
  virtual double time() = 0;

  virtual bool keyDown(int key) = 0;
  virtual bool keyPressed(int key) = 0;
  virtual bool keyPressedRepeat(int key) = 0;
  virtual bool keyReleased(int key) = 0;
  // The oldest queued key press and typed character; 0 when none.
  virtual int nextKeyPressed() = 0;
  virtual int nextCharPressed() = 0;
  virtual bool leftMousePressed() = 0;

  virtual int randomValue(int min, int max) = 0;
  virtual void playParitySound(AppState& app) = 0;
  // The typed-letter echo of name entry (letters 'A'..'Z').
  virtual void sayLetter(AppState& app, char letter) = 0;

  // One frame drawn, and the window's events read, while a command holds the
  // main thread (the local-model brain waiting for its answer).
  virtual Status drawWaitingFrame(AppState&) { return {}; }
};

// The program's platform: raylib and the voice output.
FrameIo& raylibFrameIo();

}  // namespace zv
