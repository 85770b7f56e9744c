// The local-model brain: sends the conversation, with each new line, to the
// local language-model server's chat endpoint and answers with the model's
// reply. The exchange is synchronous: the caller waits for the answer.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "reply/rule_brain.h"

namespace zv {

inline constexpr std::string_view kOllamaModel = "trevlin/gemma4-12b-uncensored-1.5m";
inline constexpr std::string_view kOllamaEndpoint = "http://localhost:11434/api/chat";
inline constexpr std::string_view kOllamaUnreachableReply =
    "ERROR: Local model: trevlin/gemma4-12b-uncensored-1.5m unreachable. Is it running?";
inline constexpr std::string_view kOllamaErrorReply =
    "ERROR: Local model: trevlin/gemma4-12b-uncensored-1.5m responded with an error!";

// Whether a reply of the brain is one of its answers to a failed exchange:
// the model never heard the line.
inline bool isFailedExchangeReply(std::string_view reply) {
  return reply == kOllamaUnreachableReply || reply == kOllamaErrorReply;
}

// The system prompt that opens every conversation.
extern const std::string_view kOllamaSystemPrompt;

struct ChatMessage {
  std::string_view role;  // "system", "user" or "assistant"
  std::string_view content;
  bool operator==(const ChatMessage&) const = default;
};

// The conversation: the system message, then user lines and model replies.
// Every copy lives in the history's own arena, which only grows; after each
// reply at most the system message and the 60 newest messages are kept.
class ChatHistory {
 public:
  static constexpr std::size_t kKeptMessages = 60;

  ChatHistory();
  ChatHistory(const ChatHistory&) = delete;
  ChatHistory& operator=(const ChatHistory&) = delete;
  ~ChatHistory() = default;

  std::span<const ChatMessage> messages() const { return {items_.data(), items_.size()}; }
  std::size_t size() const { return items_.size(); }

  // Adds the system message when the history is empty.
  Status start();
  // Appends a copy of `content` with the given role (a fixed text).
  Status append(std::string_view role, std::string_view content);
  void removeLast();
  // With 62 entries or more, keeps position 0 and the 60 newest.
  void trim();

 private:
  // Declared first so that it outlives the list that allocates from it.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena_;
  std::pmr::vector<ChatMessage> items_;
};

// The conversation of the run: no command clears it.
ChatHistory& chatHistory();

// How to reach the server. The program uses the defaults; tests point the
// brain at a server of their own and shorten the waits.
struct OllamaOptions {
  std::string endpoint{kOllamaEndpoint};
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 5 * 60 * 1000;
  std::size_t max_body_bytes = 1024 * 1024;
};

// The compact request body for the whole history, keys in the order model,
// messages, think, stream.
Result<std::pmr::string> writeChatRequest(std::span<const ChatMessage> messages,
                                          std::pmr::memory_resource* alloc);

// Appends `text` as a JSON string: quotes, backslashes and control bytes
// escaped, every other byte (UTF-8 included) as it is.
void writeJsonString(std::pmr::string& out, std::string_view text);

// Reads a chat response body and gives the message's content, decoded into
// `alloc`. Errors: UnexpectedToken, DuplicateField, MissingField,
// SyntaxError, UnexpectedEndOfInput, OutOfMemory.
Result<std::string_view> parseChatResponse(std::string_view body, std::pmr::memory_resource* alloc);

// "error: ollama: failed to reach <url>: <ErrorName>".
void logOllamaUnreachable(std::string_view url, Error e);

// The brain's part once a success has come from `endpoint`: `body` read as a
// chat response, the model's text kept in `history` as it came and returned
// as cleanModelReply gives it (model_text.h). A body that cannot be read is
// logged and answered with the error reply, and the line (the history's last
// entry) is taken out.
Result<BrainReply> answerFromBody(ChatHistory& history, std::string_view endpoint,
                                  std::string_view body, std::pmr::memory_resource* alloc);

// The brain on an explicit history and server. A failed exchange, an error
// status, a body over the size limit or a malformed body are answered with
// the fixed replies, and the line is then not kept in the history. `io`, when
// given, watches the wait (Io in ollama_http.h); an exchange it gives up on
// returns Canceled, the line not kept. A success is answered by answerFromBody.
Result<BrainReply> ollamaReplyWith(ChatHistory& history, const OllamaOptions& options,
                                   std::string_view input, std::pmr::memory_resource* alloc,
                                   Io* io = nullptr);

// Brain 1 of `brains`: the run's conversation and the built-in endpoint.
Result<BrainReply> ollamaReply(Io* io, std::string_view input, std::pmr::memory_resource* alloc);

}  // namespace zv
