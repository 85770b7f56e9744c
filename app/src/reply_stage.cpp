#include "app/src/reply_stage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "app/src/app_state.h"
#include "app/src/speech_worker.h"
#include "reply/garbage.h"
#include "reply/model_text.h"
#include "reply/ollama.h"
#include "reply/round_robin.h"
#include "reply/rule_brain.h"

namespace zv {

namespace {

constexpr std::size_t kShortLineBytes = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Every `marker` in `text` replaced by `with`, allocated once at its final
// size. The text itself when it holds no marker.
Result<std::string_view> replaceAll(std::string_view text, char marker, std::string_view with,
                                    std::pmr::memory_resource* alloc) {
  std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), marker));
  if (count == 0) return text;
  std::size_t size = text.size() - count + count * with.size();
  if (size == 0) return std::string_view();
  char* out = nullptr;
  try {
    out = static_cast<char*>(alloc->allocate(size, 1));
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  char* p = out;
  for (char c : text) {
    if (c == marker) {
      std::memcpy(p, with.data(), with.size());
      p += with.size();
    } else {
      *p++ = c;
    }
  }
  return std::string_view(out, size);
}

// A background from the choices other than the current one. The console's
// background colours are all different, so comparing the indices compares
// the colours on screen.
void pickNewBackground(AppState& app, const RandomFn& random) {
  std::uint64_t chosen;
  do {
    chosen = random_background_choices[random(0, 5)];
  } while (chosen == app.bg_color);
  app.bg_color = chosen;
}

// A model's reply is cleaned of voice markup by its brain, but finishing may
// bring two signs together again (a marker replaced by a text that starts or
// ends with one, or by nothing): the finished text is cleaned once more.
Result<CommandReply> finishModelReply(AppState& app, const ReplyContext& context,
                                      std::string_view reply) {
  Result<CommandReply> finished = finishReply(app, context, reply);
  if (!finished || finished->kind != CommandReplyKind::text) return finished;
  Result<std::string_view> clean = withoutVoiceMarkup(finished->text, &app.arena);
  if (!clean) return clean.error();
  return CommandReply::ofText(*clean);
}

Result<CommandReply> tagReply(AppState& app, const ReplyContext& context, std::string_view tag) {
  return finishReply(app, context, pickRoundRobin(app.keyword_index, app.memory, tag));
}

// The selected brain, then the fallback tags when it has nothing to say.
Result<CommandReply> brainReply(AppState& app, const ReplyContext& context, std::string_view folded) {
  Result<BrainReply> answer = context.brains[app.brain](context.io, folded, &app.arena);
  if (!answer) return answer.error();
  if (*answer) {
    if (app.brain == kModelBrain) {
      app.history_unheard = isFailedExchangeReply(**answer);
      return finishModelReply(app, context, **answer);
    }
    return finishReply(app, context, **answer);
  }

  if (folded.size() <= kShortLineBytes) return tagReply(app, context, "<too-short>");
  return tagReply(app, context, isGarbageLine(folded));
}

// A repeat is the same words whatever their case: the previous line is
// stored as typed, so it is folded for the comparison too.
bool repeatsPreviousLine(const AppState& app, std::string_view folded) {
  std::string_view previous = app.historyView();
  return previous.size() == folded.size() &&
         std::equal(previous.begin(), previous.end(), folded.begin(),
                    [](char a, char b) { return lowerAscii(a) == b; });
}

// A group's texts come in turn, its cursor moving as for any entry. The
// verdict only reads the pack, but its group is one of the session's own
// entries, whose cursors only the main thread moves, here and in the brain.
std::string_view nextGroupText(const SpeechPackEntry& group) {
  auto& entry = const_cast<SpeechPackEntry&>(group);
  const std::uint64_t n = entry.reassemblies.size();
  if (n == 0) return {};  // refused when the pack is loaded
  std::string_view text = entry.reassemblies[entry.roundRobin % n];
  entry.roundRobin = (entry.roundRobin % n + 1) % n;
  return text;
}

// The answer to a line with a safety verdict: the next text of the verdict's
// group with the person's name put in. Nothing else of the line is used: it
// is never echoed, read as an age or a repeat, remembered, or sent to a
// brain, and no code, topic or remembered phrase is put in the text. The age
// question is dropped.
Result<CommandReply> safetyReply(AppState& app, const SafetyVerdict& verdict) {
  app.awaiting_age = false;
  if (verdict.entry == nullptr) return CommandReply::ofText({});
  Result<std::string_view> named =
      replaceNamePlaceholder(nextGroupText(*verdict.entry), app.nameView(), &app.arena);
  if (!named) return named.error();
  return CommandReply::ofText(*named);
}

}  // namespace

std::string_view ageTag(std::string_view folded) {
  auto first = std::find_if(folded.begin(), folded.end(), isDigit);
  if (first == folded.end()) return "<age:young>";
  std::uint64_t age = 0;
  for (auto it = first; it != folded.end() && isDigit(*it); ++it) {
    age = age * 10 + static_cast<std::uint64_t>(*it - '0');
    if (age > UINT32_MAX) return "<age:nonsense>";
  }
  if (age == 0 || age > 120) return "<age:nonsense>";
  if (age < 18) return "<age:young>";
  if (age < 40) return "<age:ok>";
  return "<age:old>";
}

Result<CommandReply> timedOutReply(AppState& app, const ReplyContext& context) {
  app.idle_frames = 0;
  return tagReply(app, context, "<timed-out>");
}

Result<CommandReply> replyStage(AppState& app, const ReplyContext& context,
                                std::string_view folded, const SafetyVerdict& verdict) {
  // Read once: it speaks of the line before this one. A command line in
  // between leaves it standing, but a line that is a command never reaches
  // this stage, so this line cannot repeat that one anyway.
  const bool previous_unheard = std::exchange(app.history_unheard, false);
  if (app.idle_frames > kIdleTimeoutLimit) return timedOutReply(app, context);
  if (folded.empty()) return tagReply(app, context, "<enter>");
  // A disclosure read as an age, told that it repeats itself, or handed to a
  // model told to be snarky (or to a server that is down) would be a plainly
  // wrong answer: danger is answered first, by the pack alone.
  if (verdict) return safetyReply(app, verdict);
  if (app.awaiting_age) {
    app.awaiting_age = false;
    return tagReply(app, context, ageTag(folded));
  }
  // A line the model never heard (its exchange failed) is sent again, not
  // answered as a repeat.
  if (!previous_unheard && repeatsPreviousLine(app, folded)) {
    return tagReply(app, context, context.random(0, 100) < 51 ? "<repeat-2x>" : "<repeat>");
  }
  return brainReply(app, context, folded);
}

Result<CommandReply> finishReply(AppState& app, const ReplyContext& context,
                                 std::string_view reply) {
  if (reply.size() >= 2 && reply[0] == '`') {
    if (reply[1] == '4') app.awaiting_age = true;
    if (reply[1] == '3') pickNewBackground(app, context.random);
    reply.remove_prefix(2);
  }
  std::string_view trimmed = reply;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  if (trimmed == "PARITY") return CommandReply::of(CommandReplyKind::parity);

  Result<std::string_view> named = replaceNamePlaceholder(reply, app.nameView(), &app.arena);
  if (!named) return named.error();
  std::string_view r = *named;

  // With no topics there is nothing to put in place of '#': it stays.
  const auto& topics = app.speech_pack.topics;
  if (r.find('#') != std::string_view::npos && !topics.empty()) {
    int pick = context.random(0, static_cast<int>(topics.size()) - 1);
    Result<std::string_view> topical = replaceAll(r, '#', topics[static_cast<std::size_t>(pick)], &app.arena);
    if (!topical) return topical.error();
    r = *topical;
  }
  if (r.find('@') != std::string_view::npos && app.memory.count > 0) {
    std::string_view phrase = *app.memory.pop();
    Result<std::string_view> remembered = replaceAll(r, '@', phrase, &app.arena);
    if (!remembered) return remembered.error();
    r = *remembered;
  }
  return CommandReply::ofText(r);
}

}  // namespace zv
