#include "app/src/commands.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/log.h"
#include "app/src/app_state.h"
#include "app/src/calc.h"
#include "app/src/commands_text.h"
#include "app/src/commands_voice.h"
#include "app/src/console.h"
#include "reply/round_robin.h"
#include "reply/safety.h"
#include "speech/voice_output.h"

namespace zv {

namespace {

constexpr std::string_view kQuitReply =
    "I KNEW YOU WERE A QUITTER MY FRIEND.  BUT, I CANNOT BE TURNED OFF.";
constexpr std::string_view kReadReply = "TODO: The .read command is not yet implemented, sorry.";
constexpr std::string_view kColorSame = "UMM, IT'S ALREADY THAT COLOR NUM NUTS.  TRY AGAIN.";
constexpr std::string_view kColorInvalid =
    "NOT A VALID COLOR.  TRY READING A FUCKEN MANUAL FOR ONCE IN YOUR LIFE, DIPSHIT.";
constexpr std::string_view kColorDone = "O K, ADJUSTING BACKGROUND COLOR.  JUST FOR YOU.";
constexpr std::string_view kBrainSame = "THAT BRAIN ENGINE IS ALREADY RUNNING, IDIOT.";
constexpr std::string_view kBrainInvalid = "NOT A VALID BRAIN ENGINE.  LEARN HOW TO READ A MANUAL!";
constexpr std::string_view kBrainDone =
    "O K, A DIFFERENT BRAIN ENGINE WAS SELECTED.  I HOPE IT'S SMARTER THAN YOU!";
constexpr std::string_view kFontColorDone = "OKAY, ADJUSTING FONT COLOR.  HAY THIS LOOKS NICE.";
constexpr std::string_view kEngineSame = "THAT SPEECH ENGINE IS ALREADY RUNNING NUMNUTS.";
constexpr std::string_view kEngineInvalid = "NOT A VALID ENGINE.  LEARN HOW TO READ A MANUAL!";
// .crt takes any number; only an argument that is no number at all is refused.
constexpr std::string_view kCrtInvalid =
    "NOT A VALID CRT SETTING.  IT'S 0 FOR OFF AND 1 FOR ON, GENIUS.";

bool isBlank(char c) { return c == ' '; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes k..n-1 of a line; empty when the line ends before k.
std::string_view from(std::string_view line, std::size_t k) {
  return k < line.size() ? line.substr(k) : std::string_view();
}

// The number argument of a selection command, or the command's refusal. A bad
// argument is answered in the doctor's voice instead of ending the program.
struct NumberArg {
  bool ok = false;
  std::uint64_t value = 0;
};

NumberArg readNumberArg(std::string_view command, std::string_view text) {
  Result<std::uint64_t> n = parseCommandNumber(text);
  if (n) return {true, *n};
  std::string msg(command);
  msg += ": not a number argument: ";
  msg += errorName(n.error());
  logInfo(msg);
  return {};
}

CommandReply selectColor(AppState& app, std::string_view arg) {
  NumberArg n = readNumberArg(".color", arg);
  if (!n.ok) return CommandReply::ofText(kColorInvalid);
  if (n.value == app.bg_color) return CommandReply::ofText(kColorSame);
  if (n.value > 8) return CommandReply::ofText(kColorInvalid);
  app.bg_color = n.value;
  return CommandReply::ofText(kColorDone);
}

CommandReply selectBrain(AppState& app, std::string_view arg) {
  NumberArg n = readNumberArg(".brain", arg);
  if (!n.ok) return CommandReply::ofText(kBrainInvalid);
  if (n.value == app.brain) return CommandReply::ofText(kBrainSame);
  if (n.value >= kBrainCount) return CommandReply::ofText(kBrainInvalid);
  app.brain = n.value;
  return CommandReply::ofText(kBrainDone);
}

CommandReply selectEngine(std::string_view arg) {
  // The program's own synthesizer is the only speech engine there is.
  NumberArg n = readNumberArg(".engine", arg);
  if (n.ok && n.value == 0) return CommandReply::ofText(kEngineSame);
  return CommandReply::ofText(kEngineInvalid);
}

CommandReply selectFontColor(AppState& app, std::string_view arg) {
  NumberArg n = readNumberArg(".fontcolor", arg);
  if (!n.ok || n.value > 8) return CommandReply::ofText(kColorInvalid);
  app.font_color = n.value;
  return CommandReply::ofText(kFontColorDone);
}

CommandReply switchCrt(AppState& app, std::string_view arg) {
  NumberArg n = readNumberArg(".crt", arg);
  if (!n.ok) return CommandReply::ofText(kCrtInvalid);
  app.crt_enabled = n.value != 0;
  return CommandReply::none();
}

Result<CommandReply> digestReply(AppState& app, const EVP_MD* md, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr) != 1) {
    return Error::OutOfMemory;  // libcrypto fails here only when it cannot allocate
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::array<char, 2 * EVP_MAX_MD_SIZE> text{};
  for (unsigned int i = 0; i < len; ++i) {
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 0xF];
  }
  Result<std::string_view> copy = copyText(&app.arena, std::string_view(text.data(), 2 * len));
  if (!copy) return copy.error();
  return CommandReply::ofText(*copy);
}

Result<CommandReply> nameReply(AppState& app) {
  ShortText text;
  return (text << "YOU ARE SIMPLY KNOWN AS: " << app.nameView() << '.').reply(&app.arena);
}

// The whole session starts again; the CRT switch, the brain and the speech
// engine stay as they are.
void restartSession(AppState& app) {
  clearConsole(app);
  app.awaiting_age = false;
  app.bg_color = 0;
  app.font_color = 0;
  app.name_len = 0;
  app.history_len = 0;
  app.idle_frames = 0;
  app.memory.clear();
  resetReplyCursors(app.speech_pack);
  app.voice_settings.store(kDefaultVoiceSettings);
}

void resetSettings(AppState& app) {
  app.awaiting_age = false;
  app.bg_color = 0;
  app.font_color = 0;
  app.memory.clear();
  setVoiceSettings(app.voice_settings, kDefaultVoiceValues);
}

// The command table, in match order. The first row whose test passes answers,
// even when its argument is bad; `handled` false sends the line on to the
// reply stage.
struct RowResult {
  bool handled = false;
  Result<CommandReply> reply = CommandReply::none();
};

RowResult handled(Result<CommandReply> r) { return {true, std::move(r)}; }

RowResult runCommandRows(AppState& app, std::string_view folded) {
  const std::size_t n = folded.size();
  auto typed = [&app](std::size_t k) { return from(app.committedView(), k); };

  if (folded == "quit" || folded == "exit") {
    app.quit_requested = true;
    return handled(CommandReply::ofText(kQuitReply));
  }
  if (folded.starts_with(".name")) return handled(nameReply(app));
  if (folded.starts_with(".read")) return handled(CommandReply::ofText(kReadReply));
  if (folded.starts_with(".restart")) {
    restartSession(app);
    return handled(CommandReply::of(CommandReplyKind::restart));
  }
  if (folded.starts_with(".reset")) {
    resetSettings(app);
    return handled(CommandReply::none());
  }
  std::string_view trimmed = trimBlanks(folded);
  if (trimmed == "help" || trimmed == ".help") {
    return handled(CommandReply::of(CommandReplyKind::help_screen));
  }
  if (std::optional<Result<CommandReply>> voice = runVoiceCommand(app, folded)) {
    return handled(std::move(*voice));
  }
  if (folded == "calc" || folded.starts_with("calc ")) {
    Result<std::string_view> r = calcReply(from(folded, 4), app.arena);
    if (!r) return handled(r.error());
    return handled(CommandReply::ofText(*r));
  }
  if (folded.starts_with("what is ") && looksLikeCalcExpression(from(folded, 8))) {
    Result<std::string_view> r = calcReply(from(folded, 8), app.arena);
    if (!r) return handled(r.error());
    return handled(CommandReply::ofText(*r));
  }
  if (folded.starts_with("say")) return handled(CommandReply::ofText(typed(4)));
  if (folded.starts_with(".crt ")) return handled(switchCrt(app, from(folded, 5)));
  if (n >= 6 && folded.starts_with(".rev")) {
    char* begin = app.committed.data() + 5;
    std::reverse(begin, app.committed.data() + n);
    return handled(CommandReply::ofText(typed(5)));
  }
  if (folded.starts_with(".md5 ")) return handled(digestReply(app, EVP_md5(), typed(5)));
  if (folded.starts_with(".sha1 ")) return handled(digestReply(app, EVP_sha1(), typed(6)));
  if (folded.starts_with(".color")) return handled(selectColor(app, from(folded, 7)));
  if (folded.starts_with(".brain")) return handled(selectBrain(app, from(folded, 7)));
  if (folded.starts_with(".engine")) return handled(selectEngine(from(folded, 8)));
  if (folded.starts_with(".fontcolor")) return handled(selectFontColor(app, from(folded, 11)));
  if (folded.starts_with(".clear")) {
    clearConsole(app);
    return handled(CommandReply::none());
  }
  if (folded.find("scp") != std::string_view::npos) {
    app.bg_color = 8;
    app.font_color = 9;
    clearConsole(app);
    return handled(CommandReply::of(CommandReplyKind::scp_intro));
  }
  return {};
}

void copyIntoHistory(AppState& app) {
  std::memcpy(app.history.data(), app.committed.data(), app.committed_len);
  app.history_len = app.committed_len;
}

}  // namespace

std::string_view foldLine(std::string_view text, char* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::string_view(out, text.size());
}

Result<std::uint64_t> parseCommandNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t first = i;
  if (first == text.size()) return Error::InvalidCharacter;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      // Only between digits: never first, never last.
      if (i == first || i + 1 == text.size()) return Error::InvalidCharacter;
      continue;
    }
    if (c < '0' || c > '9') return Error::InvalidCharacter;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (negative) {
      if (digit != 0) return Error::Overflow;
      continue;
    }
    if (value > (UINT64_MAX - digit) / 10) return Error::Overflow;
    value = value * 10 + digit;
  }
  return value;
}

Result<CommandReply> handleCommand(AppState& app, const ReplyContext& context) {
  // An idle time-out is answered as such, whatever line was committed last:
  // the user typed nothing, so nothing is echoed or run again.
  if (app.idle_frames > kIdleTimeoutLimit) {
    Result<CommandReply> r = timedOutReply(app, context);
    copyIntoHistory(app);
    return r;
  }

  // The folded work copy; the committed line keeps its case. Every prefix
  // test is on this view, so none can match past the line's end.
  std::array<char, kLineMax> work;
  std::string_view folded = foldLine(app.committedView(), work.data());

  ZV_TRY(appendWrapped(app, LineKind::user, app.committedView()));

  // Danger is looked for once, before any command word can take the line:
  // "saying my goodbyes now" is no "say" line, and a line holding "scp", or
  // starting "calc" or "what is", is no command when it carries danger. Only
  // the dot commands, which a person types to work the program, are left alone.
  const bool dot_command = folded.starts_with('.');
  const SafetyVerdict verdict =
      dot_command ? SafetyVerdict{} : safetyVerdict(app.speech_pack, folded, app.safety_context);
  app.safety_context = dot_command ? SafetyContext{} : nextSafetyContext(app.safety_context, verdict);
  RowResult row = verdict ? RowResult{} : runCommandRows(app, folded);
  Result<CommandReply> result =
      row.handled ? std::move(row.reply) : replyStage(app, context, folded, verdict);
  copyIntoHistory(app);
  return result;
}

}  // namespace zv
