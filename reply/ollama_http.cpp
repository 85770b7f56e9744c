#include "reply/ollama_http.h"

#include <curl/curl.h>

#include <mutex>
#include <new>

namespace zv {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  HttpResult* result;
  std::size_t limit;
  bool out_of_memory = false;
};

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

}  // namespace

HttpResult postJson(const OllamaOptions& options, std::string_view body,
                    std::pmr::memory_resource* alloc) {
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
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 8192L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK || result.body_too_large) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  } else {
    result.error = sink.out_of_memory ? Error::OutOfMemory : curlError(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace zv
