#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "core/alloc.h"
#include "reply/ollama.h"
#include "reply/ollama_http.h"
#include "tests/ollama/test_http_server.h"

namespace zv::testing {
namespace {

std::string chatAnswer(const std::string& content) {
  return R"({"model":"m","created_at":"2026-01-01T00:00:00Z","message":{"role":"assistant","content":")" +
         content + R"("},"done":true})";
}

// A server that always gives the same answer.
TestHttpServer::Handler fixed(std::string response) {
  return [response](const std::string&) { return response; };
}

// gzip wraps the deflate stream in a gzip header (window bits + 16); HTTP's
// "deflate" is the zlib-wrapped stream.
std::string compressed(const std::string& data, bool gzip) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class OllamaBrain : public ::testing::Test {
 protected:
  // Runs one line against `url` and returns the reply text; stderr is kept
  // in `log`.
  std::string ask(const std::string& url, std::string_view line) {
    options.endpoint = url;
    arena.reset();
    ::testing::internal::CaptureStderr();
    Result<BrainReply> r = ollamaReplyWith(history, options, line, &arena);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.ok()) << errorName(r.error());
    if (!r.ok()) return "<error>";
    EXPECT_TRUE(r->has_value()) << "the brain always answers";
    return r->has_value() ? std::string(**r) : "<none>";
  }

  ChatHistory history;
  OllamaOptions options;
  Arena arena{std::pmr::new_delete_resource()};
  std::string log;
};

TEST_F(OllamaBrain, FirstRequestIsExactlyTheSystemMessageAndTheLine) {
  TestHttpServer server(fixed(httpResponse(200, chatAnswer("WHY DO YOU SAY THAT?"))));
  EXPECT_EQ(ask(server.url(), "hello, doc"), "WHY DO YOU SAY THAT?");
  EXPECT_EQ(log, "");

  std::string prompt;
  for (char c : kOllamaSystemPrompt) prompt += c == '\n' ? std::string("\\n") : std::string(1, c);
  const std::string body =
      R"({"model":"trevlin/gemma4-12b-uncensored-1.5m","messages":[{"role":"system","content":")" +
      prompt + R"("},{"role":"user","content":"hello, doc"}],"think":false,"stream":false})";

  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /api/chat HTTP/1.1");
  EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(request.find("Expect:"), std::string::npos) << request;
  EXPECT_EQ(requestBody(request), body);

  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history.messages()[0], (ChatMessage{"system", kOllamaSystemPrompt}));
  EXPECT_EQ(history.messages()[1], (ChatMessage{"user", "hello, doc"}));
  EXPECT_EQ(history.messages()[2], (ChatMessage{"assistant", "WHY DO YOU SAY THAT?"}));
}

TEST(OllamaRequest, PromptHasFiveLinesEndingInBlankAndNewline) {
  std::string_view p = kOllamaSystemPrompt;
  EXPECT_EQ(count(std::string(p), " \n"), 4u);
  EXPECT_EQ(count(std::string(p), "\n"), 4u);
  EXPECT_TRUE(p.starts_with("You are a snarky A.I. Rogerian-style psychologist named Dr. Zorvath. \n"));
  EXPECT_TRUE(p.ends_with("honor it and ask them by paraphrasing: sure, what would you like to talk about now?"));
}

TEST(OllamaRequest, StringEscapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/", "\"\x7f/\""},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
  };
  for (const Case& c : cases) {
    std::pmr::string out;
    writeJsonString(out, c.text);
    EXPECT_EQ(std::string(out), c.json);
  }
}

TEST_F(OllamaBrain, RefusedConnectionIsAnsweredAndLogged) {
  TestHttpServer server(fixed(httpResponse(200, chatAnswer("FIRST"))));
  ask(server.url(), "first line");
  ASSERT_EQ(history.size(), 3u);

  std::string url = "http://127.0.0.1:" + std::to_string(TestHttpServer::freePort()) + "/api/chat";
  EXPECT_EQ(ask(url, "lost line"), kOllamaUnreachableReply);
  EXPECT_EQ(log, "error: ollama: failed to reach " + url + ": ConnectionRefused\n");
  EXPECT_EQ(history.size(), 3u);

  // The next request looks as if the failed line had never been typed.
  ask(server.url(), "next line");
  std::string body = requestBody(server.requests().back());
  EXPECT_EQ(body.find("lost line"), std::string::npos);
  EXPECT_EQ(count(body, "\"role\""), 4u);
}

TEST_F(OllamaBrain, ErrorStatusesAndRedirectsGiveTheErrorReply) {
  for (int status : {500, 404, 302, 301}) {
    SCOPED_TRACE(status);
    TestHttpServer server([&](const std::string& request) {
      if (request.starts_with("POST /elsewhere")) return httpResponse(200, chatAnswer("FOLLOWED"));
      return httpResponse(status, chatAnswer("NOT THIS"), "Location: /elsewhere\r\n");
    });
    EXPECT_EQ(ask(server.url(), "a line"), kOllamaErrorReply);
    EXPECT_EQ(log, "");
    EXPECT_EQ(server.requests().size(), 1u) << "a redirect is not followed";
    EXPECT_EQ(history.size(), 1u);  // only the system message
  }
}

TEST_F(OllamaBrain, UnknownKeysAreSkippedWhole) {
  TestHttpServer server(fixed(httpResponse(200, R"({
    "done_reason": "stop", "total_duration": 123, "context": [1, 2, {"x": [null, true]}],
    "message": {"images": null, "content": "I SEE.", "tool_calls": [{"a": {}}], "role": "x"},
    "done": false, "created_at": "now", "model": "m"
  })")));
  EXPECT_EQ(ask(server.url(), "hi"), "I SEE.");
  EXPECT_EQ(history.messages().back(), (ChatMessage{"assistant", "I SEE."}));
}

// A success status with a body that is no chat response is answered with the
// error reply and logged; the session goes on and the line is not kept.
TEST_F(OllamaBrain, MalformedBodiesAreAnsweredNotFatal) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {R"({"model":"m","created_at":"t","message":{"role":"a","content":"x"},"done":"true"})",
       "UnexpectedToken"},
      {R"({"model":"m","created_at":"t","message":{"role":"a"},"done":true})", "MissingField"},
      {R"({"model":"m","created_at":"t","message":{"role":"a","content":"x"}})", "MissingField"},
      {R"({"model":"m","model":"n","created_at":"t","message":{"role":"a","content":"x"},"done":true})",
       "DuplicateField"},
      {R"({"model":"m","created_at":"t","message":{"role":"a","con)", "UnexpectedEndOfInput"},
      {chatAnswer("x") + " junk", "SyntaxError"},
      {chatAnswer("x") + std::string("\0this is not json", 17), "SyntaxError"},
      {R"({"model":1e400,"created_at":"t","message":{"role":"a","content":"x"},"done":true})",
       "UnexpectedToken"},
      {"[]", "UnexpectedToken"},
      {R"({"model":1,"created_at":"t","message":{"role":"a","content":"x"},"done":true})",
       "UnexpectedToken"},
      {R"({"model":"m","created_at":"t","message":"hi","done":true})", "UnexpectedToken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    TestHttpServer server(fixed(httpResponse(200, c.body)));
    EXPECT_EQ(ask(server.url(), "a line"), kOllamaErrorReply);
    EXPECT_NE(log.find("error: ollama: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_EQ(history.size(), 1u);
  }
}

// Numbers of any size under keys the reader does not name go with their key.
TEST_F(OllamaBrain, HugeNumbersUnderOtherKeysAreSkipped) {
  TestHttpServer server(fixed(httpResponse(
      200, R"({"model":"m","created_at":"t","total_duration":1e400,"eval_count":-2e308,)"
           R"("message":{"role":"assistant","content":"FINE","score":1e999},"done":true})")));
  EXPECT_EQ(ask(server.url(), "hi"), "FINE");
}

TEST_F(OllamaBrain, EmptyContentIsAnEmptyReplyAndIsKept) {
  TestHttpServer server(fixed(httpResponse(200, chatAnswer(""))));
  EXPECT_EQ(ask(server.url(), "hm"), "");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history.messages()[2], (ChatMessage{"assistant", ""}));
}

TEST_F(OllamaBrain, HistoryKeepsTheSystemMessageAndSixtyNewest) {
  int n = 0;
  TestHttpServer server([&n](const std::string&) {
    ++n;
    return httpResponse(200, chatAnswer("REPLY " + std::to_string(n)));
  });
  for (int i = 1; i <= 31; ++i) ask(server.url(), "line " + std::to_string(i));
  ASSERT_EQ(history.size(), 61u);
  EXPECT_EQ(history.messages()[0].role, "system");
  EXPECT_EQ(history.messages()[1], (ChatMessage{"user", "line 2"}));
  EXPECT_EQ(history.messages()[2], (ChatMessage{"assistant", "REPLY 2"}));
  EXPECT_EQ(history.messages()[60], (ChatMessage{"assistant", "REPLY 31"}));

  ask(server.url(), "line 32");
  std::string body = requestBody(server.requests().back());
  EXPECT_EQ(count(body, "\"role\""), 62u);
  EXPECT_EQ(body.find("\"line 1\""), std::string::npos);
  EXPECT_NE(body.find("\"line 2\""), std::string::npos);
  EXPECT_EQ(history.size(), 61u);
}

// A zstd frame holding `data` (at most 255 bytes) in one raw block: magic,
// a single-segment header with a one-byte content size, the last block.
std::string zstdFrame(const std::string& data) {
  std::string out("\x28\xb5\x2f\xfd\x20", 5);
  out += static_cast<char>(data.size());
  std::uint32_t block = 1u | static_cast<std::uint32_t>(data.size()) << 3;  // last, raw
  for (int i = 0; i < 3; ++i) out += static_cast<char>(block >> (8 * i));
  return out + data;
}

// A brotli stream holding `data` (1..65536 bytes) in one uncompressed
// meta-block: window bits 16, not last, four length nibbles, uncompressed;
// then the bytes and an empty last meta-block.
std::string brotliStream(const std::string& data) {
  std::uint32_t head = static_cast<std::uint32_t>(data.size() - 1) << 4 | 1u << 20;
  std::string out;
  for (int i = 0; i < 3; ++i) out += static_cast<char>(head >> (8 * i));
  return out + data + "\x03";
}

// The codings the request offers, as a set.
std::set<std::string> acceptedEncodings(const std::string& request) {
  std::set<std::string> codings;
  std::size_t at = request.find("\r\nAccept-Encoding: ");
  if (at == std::string::npos) return codings;
  std::size_t begin = at + 19, end = request.find("\r\n", begin);
  std::stringstream list(request.substr(begin, end - begin));
  for (std::string item; std::getline(list, item, ',');) {
    item.erase(0, item.find_first_not_of(' '));
    codings.insert(item);
  }
  return codings;
}

// The request offers exactly gzip, deflate and zstd, and a body in each is
// decoded. Brotli, which libcurl could undo, is neither offered nor taken.
TEST_F(OllamaBrain, OffersAndDecodesExactlyGzipDeflateAndZstd) {
  struct Case {
    std::string encoding;
    std::function<std::string(const std::string&)> encode;
  };
  const Case cases[] = {
      {"gzip", [](const std::string& d) { return compressed(d, true); }},
      {"deflate", [](const std::string& d) { return compressed(d, false); }},
      {"zstd", zstdFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    std::string answer = chatAnswer("PACKED " + c.encoding);
    TestHttpServer server(fixed(httpResponse(200, c.encode(answer),
                                             "Content-Encoding: " + c.encoding + "\r\n")));
    EXPECT_EQ(ask(server.url(), "hi"), "PACKED " + c.encoding);
    EXPECT_EQ(acceptedEncodings(server.requests()[0]),
              (std::set<std::string>{"gzip", "deflate", "zstd"}));
  }
}

TEST_F(OllamaBrain, BrokenExchangesAreUnreachable) {
  struct Case {
    std::string response;
    std::string error;
  };
  const std::string body = chatAnswer("CUT");
  const Case cases[] = {
      // The head promises more body than comes.
      {httpResponse(200, body).substr(0, httpResponse(200, body).size() - 10), "HttpFailed"},
      {"", "HttpFailed"},  // closed without an answer
      {httpResponse(200, "not gzip at all", "Content-Encoding: gzip\r\n"), "DecompressionFailed"},
      {httpResponse(200, body, "Content-Encoding: compress\r\n"), "DecompressionFailed"},
      // A well-formed brotli body: refused because it was not asked for.
      {httpResponse(200, brotliStream(body), "Content-Encoding: br\r\n"), "DecompressionFailed"},
      {httpResponse(200, brotliStream(compressed(body, true)), "Content-Encoding: gzip, br\r\n"),
       "DecompressionFailed"},
  };
  for (const Case& c : cases) {
    TestHttpServer server(fixed(c.response));
    EXPECT_EQ(ask(server.url(), "hi"), kOllamaUnreachableReply);
    EXPECT_EQ(log, "error: ollama: failed to reach " + server.url() + ": " + c.error + "\n");
    EXPECT_EQ(history.size(), 1u);
  }
}

// The status comes before the coding: an answer outside 200..299 is not
// read, so whatever its head says of its body it gets the error reply, and
// nothing is logged.
TEST_F(OllamaBrain, AnErrorStatusGetsTheErrorReplyWhateverItsCoding) {
  struct Case {
    int status;
    std::string headers;
    std::string body;
  };
  const std::string body = chatAnswer("NOT THIS");
  const Case cases[] = {
      {500, "Content-Encoding: br\r\n", brotliStream(body)},
      {302, "Location: /elsewhere\r\nContent-Encoding: br\r\n", brotliStream(body)},
      {404, "Content-Encoding: compress\r\n", body},
      {503, "Content-Encoding: gzip\r\n", "not gzip at all"},
      {500, "", std::string(5000, 'x')},  // over the size limit
  };
  options.max_body_bytes = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.headers);
    TestHttpServer server(fixed(httpResponse(c.status, c.body, c.headers)));
    EXPECT_EQ(ask(server.url(), "a line"), kOllamaErrorReply);
    EXPECT_EQ(log, "");
    EXPECT_EQ(history.size(), 1u);  // only the system message
  }
}

// An interim answer is not the status: the answer after it is read.
TEST_F(OllamaBrain, AnInterimAnswerIsFollowedByTheRealOne) {
  TestHttpServer server(fixed("HTTP/1.1 100 Continue\r\n\r\n" +
                              httpResponse(200, compressed(chatAnswer("AFTER"), true),
                                           "Content-Encoding: gzip\r\n")));
  EXPECT_EQ(ask(server.url(), "hi"), "AFTER");
  EXPECT_EQ(log, "");
}

TEST(OllamaHttp, StatusOfLine) {
  struct Case {
    std::string_view line;
    long status;
  };
  const Case cases[] = {
      {"HTTP/1.1 500 Internal Server Error\r\n", 500},
      {"HTTP/1.0 204\r\n", 204},
      {"HTTP/2 302 Found\r\n", 302},
      {"HTTP/1.1 100 Continue\r\n", 100},
      {"Content-Encoding: br\r\n", 0},
      {"HTTP/1.1 5x0 Odd\r\n", 0},
      {"HTTP/1.1 50", 0},
      {"\r\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(statusOfLine(c.line), c.status) << c.line;
}

TEST_F(OllamaBrain, SlowServerTimesOut) {
  std::atomic<TestHttpServer*> self{nullptr};
  TestHttpServer server([&self](const std::string&) {
    self.load()->waitOrStop(10000);
    return httpResponse(200, chatAnswer("TOO LATE"));
  });
  self = &server;
  options.total_timeout_ms = 300;
  EXPECT_EQ(ask(server.url(), "hi"), kOllamaUnreachableReply);
  EXPECT_NE(log.find(": ConnectionTimedOut\n"), std::string::npos) << log;
  EXPECT_EQ(history.size(), 1u);
}

// The exchange hands the thread to Io::keep_waiting again and again while it
// waits; true lets it go on to the answer, false gives it up at once.
TEST_F(OllamaBrain, AWatcherSeesTheWaitAndCanAbandonIt) {
  std::atomic<TestHttpServer*> self{nullptr};
  std::atomic<int> delay_ms{0};
  std::atomic<int> calls{0};
  TestHttpServer server([&](const std::string&) {
    // The first answer waits until the watcher has been handed the thread
    // three times, however long a busy machine takes over that.
    while (delay_ms == 0 && calls < 3) self.load()->waitOrStop(10);
    if (delay_ms > 0) self.load()->waitOrStop(delay_ms);
    return httpResponse(200, chatAnswer("WORTH THE WAIT"));
  });
  self = &server;
  options.endpoint = server.url();
  Io io{[&calls] { return ++calls > 0; }};
  Result<BrainReply> r = ollamaReplyWith(history, options, "hi", &arena, &io);
  ASSERT_TRUE(r.ok()) << errorName(r.error());
  EXPECT_EQ(**r, "WORTH THE WAIT");
  EXPECT_GE(calls.load(), 3);

  // A server that answers after ten minutes: only giving up ends the call
  // before the whole-exchange limit would.
  delay_ms = 600000;
  options.total_timeout_ms = 120000;
  calls = 0;
  Io impatient{[&calls] { return ++calls < 5; }};
  ::testing::internal::CaptureStderr();
  r = ollamaReplyWith(history, options, "still there?", &arena, &impatient);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // nothing failed
  EXPECT_EQ(r.error(), Error::Canceled);
  EXPECT_EQ(calls.load(), 5);
  ASSERT_EQ(history.size(), 3u);  // the abandoned line is not kept
  EXPECT_EQ(history.messages().back(), (ChatMessage{"assistant", "WORTH THE WAIT"}));
}

TEST_F(OllamaBrain, OversizedBodyIsRefused) {
  std::string content(3000, 'A');
  TestHttpServer server(fixed(httpResponse(200, chatAnswer(content))));
  options.max_body_bytes = 2000;
  EXPECT_EQ(ask(server.url(), "hi"), kOllamaErrorReply);
  EXPECT_EQ(history.size(), 1u);
  options.max_body_bytes = 4000;
  EXPECT_EQ(ask(server.url(), "hi"), content);
}

TEST(OllamaResponse, ReadsContentWhateverTheKeyOrder) {
  Arena arena(std::pmr::new_delete_resource());
  Result<std::string_view> r = parseChatResponse(
      R"( {"done":true,"message":{"content":"A \"QUOTE\" \u00e9","role":"assistant"},"created_at":"t","model":"m"} )",
      &arena);
  ASSERT_TRUE(r.ok()) << errorName(r.error());
  EXPECT_EQ(*r, "A \"QUOTE\" \xc3\xa9");
  EXPECT_EQ(parseChatResponse(R"({"model":"m","created_at":"t","message":{"role":"a","content":"x","content":"y"},"done":true})",
                              &arena)
                .error(),
            Error::DuplicateField);
  EXPECT_EQ(parseChatResponse("", &arena).error(), Error::UnexpectedEndOfInput);
}

}  // namespace
}  // namespace zv::testing
