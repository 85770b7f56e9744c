// The application state that the whole session core shares: one instance for
// the process, reached through appState(). Tests make their own instances and
// pass them to the functions that take an AppState&.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>

#include "core/alloc.h"
#include "app/src/console.h"
#include "app/src/message_queue.h"
#include "reply/rule_brain.h"
#include "reply/safety.h"
#include "reply/speech_pack.h"
#include "rl/raylib.h"

namespace zv {

// The session machine's states, in value order. No path enters
// user_give_name, zorvath_new_session or zorvath_quit.
enum class SessionState : std::uint8_t {
  zorvath_init,
  zorvath_announce,
  zorvath_ask_name,
  user_give_name,
  zorvath_intro,
  user_await_input,
  zorvath_think_of_reply,
  zorvath_render_reply,
  zorvath_parity_err,
  zorvath_help,
  zorvath_new_session,
  zorvath_quit,
};

// The state's name as the debug overlay shows it, e.g. "user_await_input".
const char* sessionStateName(SessionState state);

inline constexpr std::size_t kNameMax = 25;
inline constexpr std::size_t kLineMax = 400;
inline constexpr std::uint32_t kDefaultVoiceSettings = 0x01455550;

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Io* io = nullptr;  // handed to the brains; the rule brain never uses it
  std::pmr::memory_resource* gpa = &zv::gpa();
  Arena arena{&zv::gpa()};  // reply texts, reset before each command

  Font font{};
  RenderTexture2D target{};  // the 820x615 virtual screen
  Texture2D monitor{};       // loaded and unloaded, never drawn
  Shader crt_shader{};
  SpeechPack speech_pack{};
  Sound parity_sound{};

  bool quit_requested = false;
  std::uint64_t bg_color = 0;    // 0..8
  std::uint64_t font_color = 0;  // 0..9
  std::uint64_t speech_engine = 0;
  std::uint64_t brain = 0;  // 0..1, index into brains
  std::uint64_t name_len = 0;       // 0..25
  std::uint64_t history_len = 0;    // 0..400
  std::uint64_t committed_len = 0;  // 0..400
  SessionState state = SessionState::zorvath_init;
  std::array<char, kNameMax> name{};        // upper case
  std::array<char, kLineMax> history{};     // previous committed line, as typed
  std::array<char, kLineMax> committed{};   // the committed line, as typed
  bool awaiting_age = false;
  // The line in `history` went to the local model and its exchange failed:
  // typed again, it is no repeat but a retry.
  bool history_unheard = false;
  // What the last few lines told of danger or of a loss, for a line that
  // only goes on from them ("tonight"); a dot command ends it.
  SafetyContext safety_context{};
  std::uint64_t idle_frames = 0;
  std::uint64_t lines_appended = 0;
  bool started = false;  // the power-button screen was left
  std::array<char, kLineMax> input{};  // the line being typed
  std::uint64_t input_len = 0;
  // Set by name entry with an exchange, cleared by the worker once the
  // warning has been spoken.
  std::atomic<bool> warn_latch{false};
  // Set by the speech worker when it has stopped for good (its queues failed);
  // the main thread then goes on without a voice.
  std::atomic<bool> worker_stopped{false};
  bool voice_stopped_shown = false;
  bool crt_enabled = false;
  // What the hand-over step pushes to the worker next: a text (borrowed) or a
  // tag. Set by the command step, the announcement, the intro and the parity
  // flood.
  std::optional<QueueItem> pending_reply;
  double parity_start = 0.0;
  std::uint64_t parity_printed = 0;
  std::uint64_t help_page = 0;  // 0..3
  bool cursor_visible = false;
  KeywordIndex keyword_index{};
  float blink_timer = 0.0f;
  MemoryRing memory{};
  MessageQueue to_worker;
  MessageQueue to_main;
  Scrollback scrollback;
  std::atomic<std::uint32_t> voice_settings{kDefaultVoiceSettings};

  std::string_view nameView() const { return {name.data(), static_cast<std::size_t>(name_len)}; }
  std::string_view inputView() const { return {input.data(), static_cast<std::size_t>(input_len)}; }
  std::string_view committedView() const { return {committed.data(), static_cast<std::size_t>(committed_len)}; }
  std::string_view historyView() const { return {history.data(), static_cast<std::size_t>(history_len)}; }
};

// The one process-wide instance. It is never destroyed, so a speech worker
// that outlives the frame loop never finds its queues or condition variables
// torn down under it.
AppState& appState();

}  // namespace zv
