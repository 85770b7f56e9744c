#include "app/src/app_state.h"

#include <new>

#include "core/log.h"

namespace zv {

const char* sessionStateName(SessionState state) {
  switch (state) {
    case SessionState::zorvath_init: return "zorvath_init";
    case SessionState::zorvath_announce: return "zorvath_announce";
    case SessionState::zorvath_ask_name: return "zorvath_ask_name";
    case SessionState::user_give_name: return "user_give_name";
    case SessionState::zorvath_intro: return "zorvath_intro";
    case SessionState::user_await_input: return "user_await_input";
    case SessionState::zorvath_think_of_reply: return "zorvath_think_of_reply";
    case SessionState::zorvath_render_reply: return "zorvath_render_reply";
    case SessionState::zorvath_parity_err: return "zorvath_parity_err";
    case SessionState::zorvath_help: return "zorvath_help";
    case SessionState::zorvath_new_session: return "zorvath_new_session";
    case SessionState::zorvath_quit: return "zorvath_quit";
  }
  fatal("session state out of range");
}

AppState& appState() {
  // Built on first use and never destroyed: a detached speech worker may
  // still be waiting on its queue while the process ends.
  static AppState* instance = new AppState();
  return *instance;
}

}  // namespace zv
