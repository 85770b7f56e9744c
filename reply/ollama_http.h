// The one HTTP exchange the local-model brain needs: a JSON POST, the status
// and the whole (decoded) response body.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "reply/ollama.h"

namespace zv {

struct HttpResult {
  // Set when the exchange itself failed: ConnectionRefused, ConnectionTimedOut,
  // UnknownHostName, DecompressionFailed, OutOfMemory or HttpFailed.
  Error error = Error::None;
  long status = 0;
  bool body_too_large = false;  // the body passed options.max_body_bytes
  std::pmr::string body;
};

// POSTs `body` to options.endpoint with "Content-Type: application/json",
// following no redirect, accepting gzip, deflate and zstd bodies, and giving up
// after the options' connect and whole-exchange time-outs. A new connection
// every call.
HttpResult postJson(const OllamaOptions& options, std::string_view body,
                    std::pmr::memory_resource* alloc);

}  // namespace zv
