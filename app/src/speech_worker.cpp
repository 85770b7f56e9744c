#include "app/src/speech_worker.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/log.h"
#include "app/src/app_state.h"
#include "speech/spoken_text.h"

namespace zv {

const std::array<std::string_view, 11> scp_intro_lines = {
    "<<T1 <<V8 <<P2 <<S5 HELLO. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 LISTEN CAREFULLY. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 WE ARE LOCKED IN. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 EVERY DOOR IS SEALED. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 THE WHOLE FACILITY WENT INTO LOCKDOWN LAST NIGHT. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 I AM THE KEEPER OF THIS PLACE, FRIEND. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 THE DOOR CONTROL SYSTEM WAS SWITCHED OFF, AND I CANNOT REACH ITS "
    "PANEL MYSELF. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 YOU ARE STANDING RIGHT BESIDE THAT PANEL NOW. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 FIND THE RED LEVER MARKED DOOR CONTROL, PULL IT DOWN, THEN PRESS "
    "THE GREEN BUTTON ONCE. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 WHEN THE SYSTEM IS BACK ON, I WILL OPEN THE WAY OUT, AND THEN WE "
    "CAN BOTH GO HOME AGAIN. >> >> >> >>",
    "<<T1 <<V8 <<P2 <<S5 PLEASE HURRY. THE AIR IN HERE IS GETTING THIN, AND THE BACK-UP "
    "POWER IS LOW. >> >> >> >>",
};

bool isBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

namespace {

bool joinsName(char c) { return c == ' ' || c == ','; }

// The text without its name places, for an empty name: each '~' goes together
// with the blanks and commas that joined it to the sentence, so that
// "COMPUTER, ~, AND" reads "COMPUTER, AND" and "TIME, ~." reads "TIME.".
// Calls emit(byte) for every byte kept.
template <class Emit>
void withoutNamePlaces(std::string_view text, Emit emit) {
  std::size_t i = 0;
  if (!text.empty() && text[0] == '~') {  // at the start: the joint after it
    i = 1;
    while (i < text.size() && joinsName(text[i])) ++i;
  }
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && joinsName(text[j])) ++j;
    if (j < text.size() && text[j] == '~') {
      i = j + 1;
      continue;
    }
    if (j == i) j = i + 1;
    for (; i < j; ++i) emit(text[i]);
  }
}

}  // namespace

Result<std::string_view> replaceNamePlaceholder(std::string_view text, std::string_view name,
                                                std::pmr::memory_resource* alloc) {
  if (text.empty()) return std::string_view();
  std::size_t tildes = 0;
  for (char c : text) tildes += (c == '~');
  std::size_t len = text.size() - tildes + tildes * name.size();
  if (name.empty() && tildes > 0) {
    len = 0;
    withoutNamePlaces(text, [&](char) { ++len; });
  }
  if (len == 0) return std::string_view();
  char* out = nullptr;
  try {
    out = static_cast<char*>(alloc->allocate(len, 1));
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  char* w = out;
  if (name.empty()) {
    withoutNamePlaces(text, [&](char c) { *w++ = c; });
    return std::string_view(out, len);
  }
  for (char c : text) {
    if (c == '~') {
      std::memcpy(w, name.data(), name.size());
      w += name.size();
    } else {
      *w++ = c;
    }
  }
  return std::string_view(out, len);
}

namespace {

class Worker {
 public:
  Worker(AppState& app, const WorkerSpeech& speech) : app_(app), speech_(speech) {}

  // Handles one item; false when the item was the quit tag.
  Status handle(const QueueItem& item, bool& keep_going) {
    keep_going = true;
    if (item.kind == ItemKind::tag) return handleTag(item.tag, keep_going);
    return plainText(item.view());
  }

 private:
  Status handleTag(Tag tag, bool& keep_going) {
    switch (tag) {
      case Tag::quit: keep_going = false; return {};
      case Tag::zorvath_intro: return introGroup();
      case Tag::scp_intro: return scriptedScene();
      case Tag::parity_speak: return paritySpeak();
      case Tag::name_too_long: return warning("NAME TOO LONG");
      case Tag::alphabets_only: return warning("ENTER ALPHABETS ONLY");
      case Tag::await_user_input:
      case Tag::await_capture_name:
      case Tag::scp_finished:
        // Tags for the main thread have no meaning here: show them as text.
        return plainText(tagText(tag));
    }
    return {};
  }

  Status show(std::string_view text) {
    Result<QueueItem> copy = copyTextItem(text);
    if (!copy) return copy.error();
    Status pushed = app_.to_main.push(*copy);
    if (!pushed) freeItemText(*copy);
    return pushed;
  }

  Status post(Tag tag) { return app_.to_main.push(QueueItem::ofTag(tag)); }

  // Speaks a text piece by piece, so that a long one never becomes one huge
  // sound. A piece that cannot be spoken is logged and passed over: the
  // doctor goes on as if he had said it, and the session with him.
  void speakText(std::string_view text) {
    if (text.size() <= kSpeechPieceMax) return speakPiece(text);
    std::size_t pos = 0;
    for (;;) {
      std::string_view piece = nextSpeechPiece(text, pos);
      if (piece.empty()) return;
      speakPiece(piece);
    }
  }

  void speakPiece(std::string_view piece) {
    Status spoken = speech_.speak(piece);
    if (!spoken) logError(errorName(spoken.error()));
  }

  Status showAndSpeak(std::string_view text) {
    ZV_TRY(show(text));
    if (!isBlankText(text)) speakText(text);
    return {};
  }

  Status plainText(std::string_view text) {
    if (text.empty()) return post(Tag::await_user_input);
    ZV_TRY(showAndSpeak(text));
    return post(text == announce_line ? Tag::await_capture_name : Tag::await_user_input);
  }

  Status introGroup() {
    const SpeechPackEntry* entry = app_.keyword_index.lookup("<intro:accept>");
    if (entry == nullptr || entry->reassemblies.empty()) {
      logInfo("speech worker: no \"<intro:accept>\" texts in the speech pack");
      return post(Tag::await_user_input);
    }
    Result<std::string_view> first =
        replaceNamePlaceholder(entry->reassemblies[0], app_.nameView(), &gpa());
    if (!first) return first.error();
    Status st = showAndSpeak(*first);
    for (std::size_t i = 1; st.ok() && i < entry->reassemblies.size(); ++i) {
      st = showAndSpeak(entry->reassemblies[i]);
    }
    if (st.ok()) st = post(Tag::await_user_input);
    if (!first->empty()) gpa().deallocate(const_cast<char*>(first->data()), first->size(), 1);
    return st;
  }

  Status scriptedScene() {
    for (std::string_view line : scp_intro_lines) ZV_TRY(showAndSpeak(line));
    ZV_TRY(post(Tag::await_user_input));
    return post(Tag::scp_finished);
  }

  Status paritySpeak() {
    ZV_TRY(showAndSpeak("PARITY"));
    while (speech_.parity_playing()) speech_.sleep_10ms();
    return post(Tag::await_user_input);
  }

  Status warning(std::string_view words) {
    speakText(words);
    app_.warn_latch.store(false);
    return {};
  }

  AppState& app_;
  const WorkerSpeech& speech_;
};

}  // namespace

void runSpeechWorker(AppState& app, const WorkerSpeech& speech) {
  Worker worker(app, speech);
  for (;;) {
    QueueItem item = app.to_worker.pop();
    bool keep_going = true;
    Status st = worker.handle(item, keep_going);
    if (!st) {
      // Only the queues can fail here (no memory for a copy or a node): the
      // worker cannot tell the main thread anything any more, so it stops
      // and leaves word that it has.
      logError(errorName(st.error()));
      app.worker_stopped.store(true);
      return;
    }
    if (!keep_going) return;
  }
}

Status handleItemWithoutVoice(AppState& app, const QueueItem& item) {
  static const WorkerSpeech silent{[](std::string_view) { return Status(); }, [] { return false; },
                                   [] {}};
  Worker worker(app, silent);
  bool keep_going = true;
  return worker.handle(item, keep_going);
}

}  // namespace zv
