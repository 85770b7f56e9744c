#include "tests/rl/x_display.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rl/internal.h"

extern char **environ;

namespace rltest {
namespace {

pid_t xvfb_pid = -1;

void stopXvfb() {
    if (xvfb_pid > 0) {
        kill(xvfb_pid, SIGTERM);
        waitpid(xvfb_pid, nullptr, 0);
        xvfb_pid = -1;
    }
}

// Starts Xvfb on a free display number, which it reports on a pipe.
bool startXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd_arg = std::to_string(fds[1]);
    // -noreset: a server resets when its last client leaves, and a test that
    // closes its window and opens another would meet it resetting and be
    // refused (SDL then quietly falls back to a window nobody can see).
    const char *argv[] = {"Xvfb", "-displayfd", fd_arg.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int rc = posix_spawnp(&xvfb_pid, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        xvfb_pid = -1;
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stopXvfb();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    std::atexit(stopXvfb);
    return true;
}

}  // namespace

bool ensureDisplay() {
    static const bool ok = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        const char *display = std::getenv("DISPLAY");
        if (display && *display) return true;
        return startXvfb();
    }();
    return ok;
}

std::vector<unsigned char> readWindow(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    if (!rl::readScreenPixels(pixels.data(), width, height)) pixels.clear();
    return pixels;
}

Rgba pixelAt(const std::vector<unsigned char> &pixels, int width, int x, int y) {
    const unsigned char *p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

std::string makeTempDir(const char *tag) {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/rl_" + tag + "_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const char *made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

}  // namespace rltest
