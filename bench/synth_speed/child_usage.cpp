// Runs a command and prints what the kernel counted for that process alone:
//
//   child_usage COMMAND [ARG...]   ->  on stderr, last line:
//   child_usage: user=0.031204 system=0.072311 maxrss_kib=5236 status=0
//
// Why a program of its own: a process's peak resident size (ru_maxrss)
// carries over the peak of the process it was forked from, exec or not. A
// command started from the measuring Python script reports at least the
// script's size (a 300 MiB script made /bin/true "use" 313 MiB). Forked
// from this small program instead, the command's peak is its own. The CPU
// times are the kernel's for the child, start-up and exit included.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

int exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: child_usage COMMAND [ARG...]\n");
    return 2;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("child_usage: fork");
    return 1;
  }
  if (pid == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror("child_usage: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) {
    std::perror("child_usage: wait4");
    return 1;
  }
  std::fprintf(stderr, "child_usage: user=%.6f system=%.6f maxrss_kib=%ld status=%d\n", seconds(usage.ru_utime),
               seconds(usage.ru_stime), usage.ru_maxrss, exitStatus(status));
  return exitStatus(status);
}
