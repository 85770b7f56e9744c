/*
 * Connects the FrameIo interface to raylib. Each override forwards to the matching raylib call, or
 * to the program's own speech and drawing code, so the session logic talks only to FrameIo.
 */
#include "app/src/app_state.h"
#include "app/src/frame_io.h"
#include "app/src/screen.h"
#include "speech/voice_output.h"

namespace zv {

namespace {

class RaylibFrameIo final : public FrameIo {
 public:
  bool windowShouldClose() override { return WindowShouldClose(); }
  float frameTime() override { return GetFrameTime(); }
  double time() override { return GetTime(); }
  bool keyDown(int key) override { return IsKeyDown(key); }
  bool keyPressed(int key) override { return IsKeyPressed(key); }
  bool keyPressedRepeat(int key) override { return IsKeyPressedRepeat(key); }
  bool keyReleased(int key) override { return IsKeyReleased(key); }
  int nextKeyPressed() override { return GetKeyPressed(); }
  int nextCharPressed() override { return GetCharPressed(); }
  bool leftMousePressed() override { return IsMouseButtonPressed(MOUSE_BUTTON_LEFT); }
  int randomValue(int min, int max) override { return GetRandomValue(min, max); }
  void playParitySound(AppState& app) override { PlaySound(app.parity_sound); }
  void sayLetter(AppState& app, char letter) override {
    // Speaks with the session's voice settings and its general-purpose allocator.
    zv::sayLetter(app.voice_settings, letter, app.gpa);
  }
  Status drawWaitingFrame(AppState& app) override { return drawFrame(app); }
};

}  // namespace

FrameIo& raylibFrameIo() {
  // One instance for the whole program, built on the first call.
  static RaylibFrameIo io;
  return io;
}

}  // namespace zv
