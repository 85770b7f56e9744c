/*
 * Keeps one process-wide chat history that opens with the system prompt, turns it into a chat
 * request body, posts it, and reads the JSON answer back into the assistant's text. A turn runs in
 * a fixed order: start the history, append the user's line, write and post the request, then
 * either append the assistant's raw answer and trim, or drop the user's line again and give a
 * fixed reply. Every string placed in the history is either a constant or a copy on the history's
 * own arena, so it outlives the caller's buffers.
 */
#include "reply/ollama.h"

#include <new>
#include <string>

#include "core/log.h"
#include "reply/brains.h"
#include "reply/json_reader.h"
#include "reply/model_text.h"
#include "reply/ollama_http.h"

namespace zv {

// Four lines end with a blank and a newline; the last ends the text.
const std::string_view kOllamaSystemPrompt =
    "You are a snarky A.I. Rogerian-style psychologist named Dr. Zorvath. \n"
    "Every response should give the user a satisfying answer but sometimes psychoanalyze them "
    "or sometimes call their irony or sometimes make them feel self-conscious. \n"
    "Every response MUST always be 1 to 3 sentences max and 240 characters or less in total. \n"
    "If the user asks who made you, paraphrase this answer: I was put together by Pellinvaroste, "
    "who wanted a doctor that listens all night and never sends a bill. \n"
    "If the user wants to change the subject or talk about a new topic or reset the conversation, "
    "honor it and ask them by paraphrasing: sure, what would you like to talk about now?";

// ChatHistory ---------------------------------------------------------------

ChatHistory::ChatHistory()
    : arena_(std::make_unique<std::pmr::monotonic_buffer_resource>(std::pmr::new_delete_resource())),
      items_(arena_.get()) {}

// Adds the system prompt only to an empty history, so calling this before every turn is harmless
// and the prompt stays at index 0.
Status ChatHistory::start() {
  if (!items_.empty()) return {};
  try {
    items_.push_back(ChatMessage{"system", kOllamaSystemPrompt});
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  return {};
}

// Only the content is copied onto the arena; the role is stored as given, so it must outlive the
// history (callers here pass literals).
Status ChatHistory::append(std::string_view role, std::string_view content) {
  Result<std::string_view> copy = copyText(arena_.get(), content);
  if (!copy) return copy.error();
  try {
    items_.push_back(ChatMessage{role, *copy});
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
  return {};
}

// Undoes the user line appended for an exchange that produced no answer, so the next request does
// not repeat it.
void ChatHistory::removeLast() {
  if (!items_.empty()) items_.pop_back();
}

// Keeps the system message plus the last kKeptMessages items, moved down to follow it. With
// kKeptMessages 4 and 7 items, first_kept is 3, items 3..6 become 1..4, and the size drops to 5;
// with fewer than 6 items nothing changes.
void ChatHistory::trim() {
  if (items_.size() < kKeptMessages + 2) return;
  std::size_t first_kept = items_.size() - kKeptMessages;
  for (std::size_t i = 0; i < kKeptMessages; ++i) items_[1 + i] = items_[first_kept + i];
  items_.resize(kKeptMessages + 1);
}

// The history is created once and never deleted, so no static destructor runs on it at exit.
ChatHistory& chatHistory() {
  // Lives as long as the process: no command and no shutdown step clears it.
  static ChatHistory* history = new ChatHistory();
  return *history;
}

// Request ---------------------------------------------------------------------

void writeJsonString(std::pmr::string& out, std::string_view text) {
  // Each byte of 0x80 and above is copied unchanged, so UTF-8 passes through; escaping touches
  // only quotes, backslashes and bytes below 0x20.
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Builds the body by hand in message order; an empty span yields "messages":[]. A bad_alloc from
// the string becomes OutOfMemory.
Result<std::pmr::string> writeChatRequest(std::span<const ChatMessage> messages,
                                          std::pmr::memory_resource* alloc) {
  try {
    std::pmr::string body(alloc);
    body += "{\"model\":";
    writeJsonString(body, kOllamaModel);
    body += ",\"messages\":[";
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (i > 0) body += ',';
      body += "{\"role\":";
      writeJsonString(body, messages[i].role);
      body += ",\"content\":";
      writeJsonString(body, messages[i].content);
      body += '}';
    }
    // With streaming off, the answer comes back as one JSON object, which is what
    // parseChatResponse reads.
    body += "],\"think\":false,\"stream\":false}";
    return body;
  } catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
  }
}

// Response --------------------------------------------------------------------

namespace {

// One "message" object: "role" and "content", both strings, both required.
Result<ChatMessage> parseMessage(JsonReader& reader) {
  // The enum values are bit numbers in the FieldSet, so 0 stands for role and 1 for content.
  enum : unsigned { kRole, kContent };
  ZV_TRY(reader.beginObject());
  FieldSet seen;
  ChatMessage message;
  // nextKey consumes the closing brace and then returns none, which ends the loop. Any other key
  // is skipped along with its whole value.
  while (std::optional<std::string_view> key = reader.nextKey()) {
    if (*key == "role" || *key == "content") {
      bool role = *key == "role";
      ZV_TRY(seen.see(role ? kRole : kContent));
      Result<std::string_view> text = reader.readString();
      if (!text) return text.error();
      (role ? message.role : message.content) = *text;
    } else {
      reader.skipValue();
    }
  }
  ZV_TRY(seen.requireAll((1u << kRole) | (1u << kContent)));
  return message;
}

}  // namespace

// Both the decoded texts and the event list live on `alloc`, so the returned content stays valid
// as long as `alloc` does. The model and created_at values are only checked to be strings.
Result<std::string_view> parseChatResponse(std::string_view body, std::pmr::memory_resource* alloc) {
  enum : unsigned { kModel, kCreatedAt, kMessage, kDone };
  Result<JsonReader> parsed = JsonReader::parse(body, alloc, alloc);
  if (!parsed) return parsed.error();
  JsonReader& reader = *parsed;
  ZV_TRY(reader.beginObject());
  FieldSet seen;
  std::string_view content;
  while (std::optional<std::string_view> key = reader.nextKey()) {
    if (*key == "model" || *key == "created_at") {
      ZV_TRY(seen.see(*key == "model" ? kModel : kCreatedAt));
      Result<std::string_view> text = reader.readString();
      if (!text) return text.error();
    } else if (*key == "message") {
      ZV_TRY(seen.see(kMessage));
      Result<ChatMessage> message = parseMessage(reader);
      if (!message) return message.error();
      content = message->content;
    } else if (*key == "done") {
      ZV_TRY(seen.see(kDone));
      // Only the kind of the done value is checked; true and false are accepted alike.
      if (reader.peek() != JsonEventKind::boolean) return Error::UnexpectedToken;
      reader.skipValue();
    } else {
      reader.skipValue();
    }
  }
  // 0xF sets bits 0 through 3, which makes all four listed keys required.
  ZV_TRY(seen.requireAll(0xFu));
  return content;
}

// The brain -------------------------------------------------------------------

void logOllamaUnreachable(std::string_view url, Error e) {
  std::string line = "ollama: failed to reach ";
  line += url;
  line += ": ";
  line += errorName(e);
  logError(line);
}

namespace {

// The constant text is copied onto `alloc` so a fixed reply lives exactly as long as any parsed
// one.
Result<BrainReply> fixedReply(std::string_view text, std::pmr::memory_resource* alloc) {
  Result<std::string_view> copy = copyText(alloc, text);
  if (!copy) return copy.error();
  return BrainReply(*copy);
}

}  // namespace

Result<BrainReply> answerFromBody(ChatHistory& history, std::string_view endpoint,
                                  std::string_view body, std::pmr::memory_resource* alloc) {
  Result<std::string_view> content = parseChatResponse(body, alloc);
  if (!content) {
    // Running out of memory is passed up rather than turned into a spoken error reply.
    if (content.error() == Error::OutOfMemory) return Error::OutOfMemory;
    // A server that answers with garbage is a failed exchange like any other:
    // the doctor says so and the session goes on.
    std::string line = "ollama: unreadable answer from ";
    line += endpoint;
    line += ": ";
    line += errorName(content.error());
    logError(line);
    history.removeLast();
    return fixedReply(kOllamaErrorReply, alloc);
  }
  // The history keeps the model's raw text, and only the returned reply is cleaned.
  ZV_TRY(history.append("assistant", *content));
  // Trimming runs after the assistant's answer has been added, so the user line and its answer are
  // either kept or dropped together.
  history.trim();
  Result<std::string_view> reply = cleanModelReply(*content, alloc);
  if (!reply) return reply.error();
  return BrainReply(*reply);
}

Result<BrainReply> ollamaReplyWith(ChatHistory& history, const OllamaOptions& options,
                                   std::string_view input, std::pmr::memory_resource* alloc,
                                   Io* io) {
  ZV_TRY(history.start());
  // The user's line must already be in the history, because the request body is written from it.
  ZV_TRY(history.append("user", input));
  Result<std::pmr::string> body = writeChatRequest(history.messages(), alloc);
  if (!body) return body.error();

  HttpResult http = postJson(options, *body, alloc, io);
  if (http.error == Error::Canceled) {
    // Given up by the caller, not failed: nothing to say or log, and the line
    // was never answered.
    history.removeLast();
    return Error::Canceled;
  }
  if (http.error != Error::None) {
    logOllamaUnreachable(options.endpoint, http.error);
    history.removeLast();
    return fixedReply(kOllamaUnreachableReply, alloc);
  }
  // An error answer is not read: whatever its head says of its body, it
  // gets the error reply and no log line.
  if (http.status < 200 || http.status > 299) {
    history.removeLast();
    return fixedReply(kOllamaErrorReply, alloc);
  }
  if (http.body_too_large) {
    logError("ollama: response body larger than the limit, refused");
    history.removeLast();
    return fixedReply(kOllamaErrorReply, alloc);
  }
  return answerFromBody(history, options.endpoint, http.body, alloc);
}

Result<BrainReply> ollamaReply(Io* io, std::string_view input, std::pmr::memory_resource* alloc) {
  // The options are built once with their defaults, and every call shares them and the
  // process-wide history.
  static const OllamaOptions options;
  return ollamaReplyWith(chatHistory(), options, input, alloc, io);
}

}  // namespace zv
