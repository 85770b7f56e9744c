// A platform whose frames are written by the test: which keys are down,
// pressed, repeated or released this frame, the typed characters and key
// presses queued, the clock and the random numbers.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/frame_io.h"

namespace zv::test {

class ScriptedIo final : public FrameIo {
 public:
  // Keys pressed this frame (in any order) and the characters they typed.
  void frame(std::set<int> pressed, std::string chars = {}) {
    clearFrame();
    pressed_ = std::move(pressed);
    for (unsigned char c : chars) chars_.push_back(c);
  }
  void release(int key) {
    clearFrame();
    released_.insert(key);
  }
  void clearFrame() {
    pressed_.clear();
    released_.clear();
    repeated_.clear();
    down_.clear();
    chars_.clear();
    keys_.clear();
    mouse_ = false;
  }

  std::set<int> pressed_, released_, repeated_, down_;
  std::deque<int> chars_, keys_;
  bool mouse_ = false;
  bool close_ = false;
  int close_asked = 0;
  double now = 0.0;
  float dt = 1.0f / 30.0f;
  std::deque<int> randoms;
  int parity_plays = 0;
  std::vector<char> letters_said;

  bool windowShouldClose() override {
    ++close_asked;
    return close_;
  }
  float frameTime() override { return dt; }
  double time() override { return now; }
  bool keyDown(int key) override { return down_.count(key) != 0; }
  bool keyPressed(int key) override { return pressed_.count(key) != 0; }
  bool keyPressedRepeat(int key) override { return repeated_.count(key) != 0; }
  bool keyReleased(int key) override { return released_.count(key) != 0; }
  int nextKeyPressed() override { return pop(keys_); }
  int nextCharPressed() override { return pop(chars_); }
  bool leftMousePressed() override { return mouse_; }
  int randomValue(int min, int max) override {
    if (randoms.empty()) return min;
    int v = randoms.front();
    randoms.pop_front();
    return v < min ? min : (v > max ? max : v);
  }
  void playParitySound(AppState&) override { ++parity_plays; }
  void sayLetter(AppState&, char letter) override { letters_said.push_back(letter); }

  // Frames drawn while a command waits; `waiting_frame`, when set, is what
  // each of them does (and returns) after being counted.
  int waiting_frames = 0;
  std::function<Status()> waiting_frame;
  Status drawWaitingFrame(AppState&) override {
    ++waiting_frames;
    return waiting_frame ? waiting_frame() : Status{};
  }

 private:
  static int pop(std::deque<int>& q) {
    if (q.empty()) return 0;
    int v = q.front();
    q.pop_front();
    return v;
  }
};

// An application state with both queues ready, as start-up leaves them.
struct TestApp {
  AppState app;
  TestApp() {
    app.to_main.init(app.gpa);
    app.to_worker.init(app.gpa);
  }
  ~TestApp() {
    discardPendingReplies(app);
    app.to_main.deinit();
    app.to_worker.deinit();
  }
};

// Drains the worker-to-main queue into readable strings: texts as they are,
// tags as "tag:<text>". Frees the texts.
inline std::vector<std::string> drainToMain(AppState& app) {
  std::vector<std::string> out;
  while (auto item = app.to_main.tryPop()) {
    if (item->kind == ItemKind::tag) {
      out.push_back("tag:" + std::string(tagText(item->tag)));
    } else {
      out.emplace_back(item->view());
      freeItemText(*item);
    }
  }
  return out;
}

}  // namespace zv::test
