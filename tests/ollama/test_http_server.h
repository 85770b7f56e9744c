// A small HTTP server on a free loopback port, run on a thread of the test:
// it reads each request whole, records it, and answers with the bytes its
// handler gives. One request per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::testing {

class TestHttpServer {
 public:
  // Gets the raw request, returns the raw response ("" closes without one).
  using Handler = std::function<std::string(const std::string& request)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
      // Nothing can be tested without the listener, so a failed bind or listen ends the whole test
      // process.
      std::abort();
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, after listen_fd_ and port_ are set, because serve reads listen_fd_
    // at once.
    thread_ = std::thread([this] { serve(); });
  }

  // Setting stop_ under mu_ and then notifying wakes any handler blocked in waitOrStop, so join
  // does not wait out a long delay; serve sees stop_ within one 20 ms poll.
  ~TestHttpServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    ::close(listen_fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "/api/chat") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    // Returns a copy, because the serving thread may append while the caller reads.
    return requests_;
  }

  // For handlers that answer late: waits `ms` or until the server stops.
  void waitOrStop(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
  }

  // A port with nothing listening on it (bound once, then released).
  static int freePort() {
    // The socket is bound and closed without listen, so connecting to the returned port should be
    // refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  bool stopping() {
    std::lock_guard<std::mutex> lock(mu_);
    return stop_;
  }

  void serve() {
    while (!stopping()) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 20 ms timeout bounds how long the loop takes to notice stop_.
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request = readRequest(fd);
      {
        std::lock_guard<std::mutex> lock(mu_);
        // The request is recorded before the handler runs, so requests() shows it even while a
        // slow handler is still waiting.
        requests_.push_back(request);
      }
      // The handler runs without mu_ held, which waitOrStop needs in order to lock it.
      std::string response = handler_(request);
      std::size_t sent = 0;
      while (sent < response.size()) {
        // MSG_NOSIGNAL keeps a client that has hung up from raising SIGPIPE; any send error just
        // ends this response.
        ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }

  static std::string readRequest(int fd) {
    std::string data;
    std::size_t body_start = std::string::npos;
    std::size_t length = 0;
    char buf[4096];
    for (;;) {
      // Reading stops once the headers plus Content-Length bytes have arrived; without that header
      // length stays 0, so it stops at the end of the headers.
      if (body_start != std::string::npos && data.size() >= body_start + length) break;
      pollfd p{fd, POLLIN, 0};
      // A client that stalls for 2 s leaves the request as it stands.
      if (::poll(&p, 1, 2000) <= 0) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (body_start == std::string::npos) {
        std::size_t end = data.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        body_start = end + 4;
        std::size_t cl = data.find("Content-Length: ");
        // The match is case-sensitive, and cl < end keeps it within the headers; for
        // "Content-Length: 42\r\n", stoul reads 42 and stops at the CR.
        if (cl != std::string::npos && cl < end) length = std::stoul(data.substr(cl + 16));
      }
    }
    return data;
  }

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::vector<std::string> requests_;
};

// A whole HTTP/1.1 response with a Content-Length.
inline std::string httpResponse(int status, const std::string& body,
                                const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
         extra_headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// The body part of a recorded request.
inline std::string requestBody(const std::string& request) {
  std::size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

}  // namespace zv::testing
