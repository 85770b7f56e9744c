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
  std::string temp = target_ + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return lastError();
  temp_ = temp;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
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
