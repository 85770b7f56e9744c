// The one HTTP exchange the local-model brain needs: a JSON POST, the status
// and the whole (decoded) response body.
#pragma once

#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "reply/ollama.h"

namespace zv {

// The I/O instance the brains are handed. The exchange runs on the caller's
// thread and may wait minutes for the model; all that time it calls
// `keep_waiting` about 30 times a second (the program keeps its window alive
// there), and abandons the exchange with Canceled when that answers false.
// Without it the exchange simply waits.
struct Io {
  std::function<bool()> keep_waiting;
};

struct HttpResult {
  // Set when the exchange itself failed: ConnectionRefused, ConnectionTimedOut,
  // UnknownHostName, DecompressionFailed, OutOfMemory, HttpFailed, or Canceled
  // when `keep_waiting` gave up on it.
  Error error = Error::None;
  long status = 0;
  bool body_too_large = false;  // the body passed options.max_body_bytes
  std::pmr::string body;
};

// The content codings the exchange asks for and undoes; a body in any other
// fails the exchange with DecompressionFailed.
inline constexpr const char* kAcceptedEncodings = "gzip, deflate, zstd";

// The status code of an answer's status line ("HTTP/1.1 500 Oops\r\n" gives
// 500); 0 for any other header line.
long statusOfLine(std::string_view line);

// POSTs `body` to options.endpoint with "Content-Type: application/json",
// following no redirect, accepting gzip, deflate and zstd bodies, and giving up
// after the options' connect and whole-exchange time-outs. A new connection
// every call. `io` may be null. An answer whose status is outside 200..299
// gives that status and no error: its body is not read, whatever coding its
// head names, and `body` stays empty.
HttpResult postJson(const OllamaOptions& options, std::string_view body,
                    std::pmr::memory_resource* alloc, Io* io = nullptr);

}  // namespace zv
