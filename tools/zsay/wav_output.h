// Where zsay writes its WAV. The lengths in a WAV's header are known only
// once the whole text is spoken, so the sound goes into a file that can be
// sought back to, and reaches the path only when it is complete:
// - a regular file (or a new one) is written as an unnamed file in its own
//   folder, named and renamed over the path at the end: a full disk, a text
//   too long for the format, an interrupt or a crash never leaves a broken
//   WAV behind, and a file that was at the path stays as it was (where the
//   filesystem has no unnamed files, the file is named from the start, and
//   only an interrupt can leave it);
// - anything else (a pipe, a terminal, a device) receives the complete file
//   at the end, copied from an unnamed spool file in the temporary folder.
//
// Failures are errno values (0 is success), for the message to name them.
#pragma once

#include <cstdio>
#include <string>

class WavOutput {
 public:
  WavOutput() = default;
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;
  // Whatever was not committed is abandoned.
  ~WavOutput() { abandon(); }

  // Makes sure `path` can be written, before any sound is made.
  [[nodiscard]] int open(const char* path);
  // The seekable file the WAV is written into.
  std::FILE* file() const { return file_; }
  // Puts the finished WAV in its place.
  [[nodiscard]] int commit();
  // Removes what was written; the path keeps what it had.
  void abandon();

 private:
  int openStream(const char* path);
  int openRegular(const char* path, bool exists, unsigned mode);
  int commitStream();
  int commitRegular();

  std::FILE* file_ = nullptr;    // the temporary file or the spool
  std::FILE* stream_ = nullptr;  // a path that cannot seek, open for writing
  std::string temp_;             // the file's name while it has one before the rename
  std::string target_;           // the regular file it becomes
};
