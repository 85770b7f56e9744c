#include "tools/zsay/wav_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

int lastError() { return errno != 0 ? errno : EIO; }

// The mode a new file gets from fopen: 0666 less the umask, which can only
// be read by setting it.
unsigned newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// The file a path names, through any symbolic links: renaming over a link
// would replace the link, not write where it points.
std::string resolved(const char* path) {
  char buf[PATH_MAX];
  return ::realpath(path, buf) != nullptr ? std::string(buf) : std::string(path);
}

// The folder a file is in, as a path that can be opened.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A filesystem without unnamed files, or a kernel that predates them.
bool unnamedUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Gives the unnamed file open as `fd` a free name beside `target`, for it
// to be renamed over the target (a link cannot replace a file).
int nameBeside(int fd, const std::string& target, std::string* name) {
  std::string temp = target + ".XXXXXX";
  int placeholder = ::mkstemp(temp.data());
  if (placeholder < 0) return lastError();
  ::close(placeholder);
  ::unlink(temp.c_str());
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) return lastError();
  *name = temp;
  return 0;
}

int copyAll(std::FILE* from, std::FILE* to) {
  char buf[65536];
  std::size_t n;
  errno = 0;
  while ((n = std::fread(buf, 1, sizeof buf, from)) > 0) {
    if (std::fwrite(buf, 1, n, to) != n) return lastError();
  }
  return std::ferror(from) ? lastError() : 0;
}

}  // namespace

int WavOutput::open(const char* path) {
  struct stat st{};
  errno = 0;
  if (::stat(path, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return openStream(path);
    return openRegular(path, true, st.st_mode & 07777u);
  }
  if (errno != ENOENT) return lastError();
  return openRegular(path, false, newFileMode());
}

int WavOutput::openStream(const char* path) {
  errno = 0;
  stream_ = std::fopen(path, "wb");
  if (stream_ == nullptr) return lastError();
  file_ = std::tmpfile();
  return file_ != nullptr ? 0 : lastError();
}

int WavOutput::openRegular(const char* path, bool exists, unsigned mode) {
  target_ = exists ? resolved(path) : std::string(path);
  // The rename would replace a file we may not write to: ask as fopen would.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return lastError();
  errno = 0;
  int fd = ::open(folderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && !unnamedUnsupported(errno)) return lastError();
  if (fd < 0) {
    std::string temp = target_ + ".XXXXXX";
    if ((fd = ::mkstemp(temp.data())) < 0) return lastError();
    temp_ = temp;
  }
  // The mode fopen would give, or the replaced file's. A filesystem that
  // keeps no modes (FAT) refuses to set one, and still takes the file.
  (void)::fchmod(fd, static_cast<mode_t>(mode));
  if ((file_ = ::fdopen(fd, "wb")) == nullptr) {
    int err = lastError();
    ::close(fd);
    return err;
  }
  return 0;
}

int WavOutput::commit() {
  int err = stream_ != nullptr ? commitStream() : commitRegular();
  if (err != 0) abandon();
  return err;
}

int WavOutput::commitStream() {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) return lastError();
  if (int err = copyAll(file_, stream_)) return err;
  std::FILE* stream = stream_;
  stream_ = nullptr;
  errno = 0;
  if (std::fclose(stream) != 0) return lastError();
  std::fclose(file_);
  file_ = nullptr;
  return 0;
}

int WavOutput::commitRegular() {
  errno = 0;
  if (std::fflush(file_) != 0) return lastError();
  if (temp_.empty()) {
    if (int err = nameBeside(::fileno(file_), target_, &temp_)) return err;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) return lastError();
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return lastError();
  temp_.clear();
  return 0;
}

void WavOutput::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  if (stream_ != nullptr) std::fclose(stream_);
  if (!temp_.empty()) std::remove(temp_.c_str());
  file_ = stream_ = nullptr;
  temp_.clear();
}
