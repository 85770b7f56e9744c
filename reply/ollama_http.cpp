#include "reply/ollama_http.h"

#include <curl/curl.h>

#include <mutex>
#include <new>

#include "reply/brains.h"

namespace zv {

namespace {

// How often a waiting exchange hands the thread to Io::keep_waiting: a frame.
constexpr long kWatchIntervalMs = 1000 / 30;
// With nobody watching, the wait for the socket is cut only by libcurl's own
// timers.
constexpr long kUnwatchedPollMs = 1000;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  HttpResult* result;
  std::size_t limit;
  bool out_of_memory = false;
  bool refused_encoding = false;
  long status = 0;            // of the last status line read
  bool error_status = false;  // the head of an answer outside 200..299 was read
};

bool isSuccess(long status) { return status >= 200 && status <= 299; }

// One coding named in a Content-Encoding or Transfer-Encoding header: one we
// asked for, no coding at all, or (for a transfer) chunked framing.
bool codingAccepted(std::string_view coding, bool transfer) {
  for (std::string_view ok : {"gzip", "x-gzip", "deflate", "zstd", "identity"})
    if (equalFolded(coding, ok)) return true;
  return transfer && equalFolded(coding, "chunked");
}

bool codingsAccepted(std::string_view list, bool transfer) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view coding = trimSet(list.substr(0, comma), " \t\r\n");
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (!coding.empty() && !codingAccepted(coding, transfer)) return false;
  }
  return true;
}

// libcurl undoes every coding it knows, asked for or not (brotli among them):
// a body coded otherwise than we asked is stopped at its header. Only the
// body of a success is read, so only a success has its coding checked: an
// answer with any other status is stopped once its head is read, and the
// brain gives the error reply for it whatever the head says of its body.
std::size_t checkHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string_view line(data, size * count);
  if (long status = statusOfLine(line)) {
    sink->status = status;  // an interim 1xx answer is followed by the real one
    return line.size();
  }
  if (trimSet(line, "\r\n").empty()) {
    if (sink->status >= 200 && !isSuccess(sink->status)) {
      sink->error_status = true;
      return 0;  // stops the transfer before the body
    }
    return line.size();
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !isSuccess(sink->status)) return line.size();
  std::string_view name = line.substr(0, colon);
  bool content = equalFolded(name, "Content-Encoding");
  bool transfer = equalFolded(name, "Transfer-Encoding");
  if ((content || transfer) && !codingsAccepted(line.substr(colon + 1), transfer)) {
    sink->refused_encoding = true;
    return 0;  // stops the transfer
  }
  return line.size();
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->result->body.size() + n > sink->limit) {
    sink->result->body_too_large = true;
    return 0;  // stops the transfer
  }
  try {
    sink->result->body.append(data, n);
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    return 0;
  }
  return n;
}

Error curlError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return Error::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT: return Error::ConnectionTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return Error::UnknownHostName;
    case CURLE_BAD_CONTENT_ENCODING: return Error::DecompressionFailed;
    case CURLE_OUT_OF_MEMORY: return Error::OutOfMemory;
    default: return Error::HttpFailed;
  }
}

// The outcome of the finished transfer on `multi`.
CURLcode finishedResult(CURLM* multi) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE) return msg->data.result;
  }
  return CURLE_FAILED_INIT;
}

// Runs the transfer to its end on this thread. Between waits for the socket
// `io` may look after other things, and stop the transfer (Canceled).
Result<CURLcode> runTransfer(CURL* curl, Io* io) {
  bool watched = io != nullptr && io->keep_waiting;
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return Error::OutOfMemory;
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return Error::OutOfMemory;
  }
  Result<CURLcode> result = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode m = curl_multi_perform(multi, &running);
    if (m != CURLM_OK) {
      result = m == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      result = finishedResult(multi);
      break;
    }
    if (watched && !io->keep_waiting()) {
      result = Error::Canceled;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, watched ? kWatchIntervalMs : kUnwatchedPollMs, nullptr);
  }
  curl_multi_remove_handle(multi, curl);
  curl_multi_cleanup(multi);
  return result;
}

}  // namespace

long statusOfLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() - blank < 4) return 0;
  long status = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

HttpResult postJson(const OllamaOptions& options, std::string_view body,
                    std::pmr::memory_resource* alloc, Io* io) {
  HttpResult result{Error::None, 0, false, std::pmr::string(alloc)};
  initCurlOnce();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.error = Error::OutOfMemory;
    return result;
  }
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // No "Expect: 100-continue" round trip for larger conversations.
  curl_slist* more = headers ? curl_slist_append(headers, "Expect:") : nullptr;
  if (more == nullptr) {
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    result.error = Error::OutOfMemory;
    return result;
  }
  headers = more;

  Sink sink{&result, options.max_body_bytes};
  curl_easy_setopt(curl, CURLOPT_URL, options.endpoint.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // the server is on this machine
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, kAcceptedEncodings);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, checkHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 8192L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  Result<CURLcode> ran = runTransfer(curl, io);
  if (!ran) {
    result.error = ran.error();
  } else if (sink.error_status) {
    result.status = sink.status;
  } else if (*ran == CURLE_OK || result.body_too_large) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  } else if (sink.out_of_memory) {
    result.error = Error::OutOfMemory;
  } else if (sink.refused_encoding) {
    result.error = Error::DecompressionFailed;
  } else {
    result.error = curlError(*ran);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace zv
