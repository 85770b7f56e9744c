// The reply stage: answers a line that no command took. It picks a script tag
// for the time-out or an empty line; a line that carries danger gets the
// pack's safety texts for its verdict, whatever brain is selected; then come
// the tags for an awaited age or a repeated line, else the selected brain,
// else a fallback tag for short, gibberish or any other input. Every brain
// reply and tag text is then finished: backquote codes, "PARITY", '~' (name),
// '#' (topic) and '@' (remembered phrase).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/errors.h"
#include "reply/brains.h"
#include "reply/safety.h"

namespace zv {

struct AppState;

// What a command gives the frame loop. Only `text` carries words for the
// worker to show and speak; the other kinds are decisions, so a text that
// happens to spell "<restart>" is just a text.
enum class CommandReplyKind : std::uint8_t {
  none,         // nothing to say: back to line entry
  text,         // show and speak `text` (it may be empty)
  parity,       // start the parity-error flood
  restart,      // the session starts again with the announcement
  help_screen,  // show help page 0
  scp_intro,    // the worker plays the scripted scene (its tag)
};

struct CommandReply {
  CommandReplyKind kind = CommandReplyKind::none;
  std::string_view text;  // for kind text: fixed, in the reply arena, or in the committed line

  static CommandReply none() { return {}; }
  static CommandReply ofText(std::string_view t) { return {CommandReplyKind::text, t}; }
  static CommandReply of(CommandReplyKind k) { return {k, {}}; }
  bool operator==(const CommandReply&) const = default;
};

// A uniform whole number in [min, max], both ends included (raylib's
// GetRandomValue in the program).
using RandomFn = std::function<int(int min, int max)>;

// What the stage needs beyond the session state.
struct ReplyContext {
  RandomFn random;
  // The table the brain number indexes; the program's two brains by default.
  const BrainFn* brains = zv::brains;
  // Handed to the brain: what it may do while it waits (Io, ollama_http.h).
  Io* io = nullptr;
};

// Idle frames above this select the time-out tag.
inline constexpr std::uint64_t kIdleTimeoutLimit = 3600;

// The backgrounds a backquote-3 reply chooses from.
inline constexpr std::uint64_t random_background_choices[6] = {0, 1, 2, 4, 5, 8};

// The stage on the folded line and the safety verdict the command step found
// for it (none when left out). Never answers "none": a tag always has text.
Result<CommandReply> replyStage(AppState& app, const ReplyContext& context,
                                std::string_view folded, const SafetyVerdict& verdict = {});

// The time-out answer: the idle counter is zeroed and the "<timed-out>" tag
// text is finished like any other.
Result<CommandReply> timedOutReply(AppState& app, const ReplyContext& context);

// The age tag for a line read as an age: "<age:young>", "<age:ok>",
// "<age:old>" or "<age:nonsense>".
std::string_view ageTag(std::string_view folded);

// Finishes a brain reply or tag text: the finished text, built in the reply
// arena, or the parity kind. Command replies are never finished.
Result<CommandReply> finishReply(AppState& app, const ReplyContext& context, std::string_view reply);

}  // namespace zv
