// zsay: speaks a text, a file or standard input into a 16-bit mono WAV file
// with the synthesizer's own voice.
//
//   zsay [-o out.wav] [-m mode] [-f fm] [-t tone] [-v volume] [-p pitch]
//        [-s speed] [-i file | -] [text ...]
//
// Without -i or "-" the remaining arguments, joined by blanks, are the text.
// The output may be a pipe or a device too: zsay -o /dev/stdout hello | aplay
//
// The text is spoken piece by piece, cut as the program cuts a long reply,
// so that a book costs the memory of one piece's sound, and each piece's
// sound is written as soon as it is made: the text is spoken once. The
// WAV's lengths are filled in at the end (see wav_output.h for where the
// file stands meanwhile). The output is opened before anything is read or
// spoken, so that a path that cannot be written costs nothing; a failure to
// write names its reason and leaves no broken file.
#include <synth.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "speech/spoken_text.h"
#include "tools/wav/wav_file.h"
#include "tools/zsay/wav_output.h"

namespace {

struct Options {
  const char* out_path = "zsay.wav";
  const char* in_path = nullptr;  // "-" reads standard input
  std::int32_t mode = SYNTH_MODE_PLAIN;
  EngineSettings settings{0, 0, 5, 5, 5};
  std::string text;
};

void usage() {
  std::fprintf(stderr,
               "usage: zsay [-o out.wav] [-m mode] [-f fm] [-t tone] [-v volume] [-p pitch] [-s speed]\n"
               "            [-i file | -] [text ...]\n"
               "  mode 1 is markup mode, anything else plain; volume, pitch and speed are 0..9\n");
}

bool parseInt(const char* s, std::int32_t* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

bool parseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-") == 0) {
      o->in_path = "-";
      continue;
    }
    if (a[0] != '-' || a[1] == '\0' || a[2] != '\0') {
      if (!o->text.empty()) o->text += ' ';
      o->text += a;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    std::int32_t* target = nullptr;
    switch (a[1]) {
      case 'o': o->out_path = value; continue;
      case 'i': o->in_path = value; continue;
      case 'm': target = &o->mode; break;
      case 'f': target = &o->settings.fm_flag; break;
      case 't': target = &o->settings.tone; break;
      case 'v': target = &o->settings.volume; break;
      case 'p': target = &o->settings.pitch; break;
      case 's': target = &o->settings.speed; break;
      default: return false;
    }
    if (!parseInt(value, target)) return false;
  }
  return true;
}

bool readAll(std::FILE* f, std::string* out) {
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return !std::ferror(f);
}

bool readInput(const Options& o, std::string* text) {
  if (o.in_path == nullptr) {
    *text = o.text;
    return true;
  }
  if (std::strcmp(o.in_path, "-") == 0) return readAll(stdin, text);
  std::FILE* f = std::fopen(o.in_path, "rb");
  if (f == nullptr) return false;
  bool ok = readAll(f, text);
  std::fclose(f);
  return ok;
}

// Pieces larger than the program's: each piece's sound is a fresh block of
// the library's, and fewer, larger blocks are faster to fill (about 6 MiB
// of sound for 8 KiB of text).
constexpr std::size_t kPieceBytes = 8192;

// One engine, as the options set it up.
class Voice {
 public:
  explicit Voice(const Options& o) : engine_(engineCreate(o.mode)) {
    if (engine_ != nullptr) engineSetSettings(engine_, &o.settings);
  }
  ~Voice() { engineDestroy(engine_); }
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;
  bool ok() const { return engine_ != nullptr; }
  Engine* engine() const { return engine_; }

 private:
  Engine* engine_;
};

// One piece's sound, as engineSay hands it over; released with it.
class PieceSound {
 public:
  PieceSound(std::int16_t* samples, std::uint64_t count) : samples_(samples), count_(count) {}
  PieceSound(PieceSound&& o) noexcept : samples_(o.samples_), count_(o.count_) { o.samples_ = nullptr; }
  PieceSound& operator=(PieceSound&&) = delete;
  ~PieceSound() { engineFreeSamples(samples_, count_); }
  const std::int16_t* samples() const { return samples_; }
  std::uint64_t count() const { return count_; }

 private:
  std::int16_t* samples_;
  std::uint64_t count_;
};

// Speaks the text piece by piece and hands each piece's sound to `use`,
// which returns false to stop. The status of the first failing engineSay,
// else SYNTH_OK.
template <typename Use>
std::int32_t speakPieces(const Voice& voice, std::string_view text, Use use) {
  std::size_t pos = 0;
  for (;;) {
    std::string_view piece = zv::nextSpeechPiece(text, pos, kPieceBytes);
    if (piece.empty()) return SYNTH_OK;
    std::int16_t* samples = nullptr;
    std::uint64_t count = 0;
    std::int32_t status = engineSay(voice.engine(), piece.data(), piece.size(), &samples, &count, nullptr);
    if (status != SYNTH_OK) return status;
    if (!use(PieceSound(samples, count))) return SYNTH_OK;
  }
}

// How speaking into the file ended.
struct Spoken {
  std::int32_t status = SYNTH_OK;  // engineSay's, when it failed
  int write_error = 0;             // errno of a failed write
  bool too_long = false;           // the sound would pass what a WAV can hold
};

Spoken speakInto(Wav16Writer& wav, const Voice& voice, std::string_view text) {
  Spoken s;
  s.status = speakPieces(voice, text, [&wav, &s](PieceSound&& sound) {
    if (!wav.fits(sound.count())) {
      s.too_long = true;
      return false;
    }
    s.write_error = wav.write(sound.samples(), sound.count());
    return s.write_error == 0;
  });
  return s;
}

int cannotWrite(const char* path, int err) {
  std::fprintf(stderr, "zsay: cannot write %s: %s\n", path, std::strerror(err));
  return 1;
}

// Speaks the text into the opened output and puts the WAV in its place.
// The exit status.
int speakToOutput(const Options& o, std::string_view text, WavOutput& out) {
  Voice voice(o);
  if (!voice.ok()) {
    std::fprintf(stderr, "zsay: out of memory\n");
    return 1;
  }
  Wav16Writer wav(out.file(), SYNTH_SAMPLE_RATE);
  if (int err = wav.begin()) return cannotWrite(o.out_path, err);
  Spoken s = speakInto(wav, voice, text);
  if (s.status != SYNTH_OK) {
    std::fprintf(stderr, "zsay: engineSay failed with status %d\n", s.status);
    return 1;
  }
  if (s.too_long) {
    std::fprintf(stderr,
                 "zsay: the sound of this text passes the 4 GiB a WAV file can hold (more than %llu samples); "
                 "nothing was written to %s\n",
                 static_cast<unsigned long long>(kWav16MaxSamples), o.out_path);
    return 1;
  }
  if (s.write_error != 0) return cannotWrite(o.out_path, s.write_error);
  if (int err = wav.finish()) return cannotWrite(o.out_path, err);
  if (int err = out.commit()) return cannotWrite(o.out_path, err);
  std::fprintf(stderr, "zsay: %llu samples (%.2f s) at %u Hz to %s\n", static_cast<unsigned long long>(wav.written()),
               static_cast<double>(wav.written()) / SYNTH_SAMPLE_RATE, SYNTH_SAMPLE_RATE, o.out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, &o)) {
    usage();
    return 2;
  }
  WavOutput out;
  if (int err = out.open(o.out_path)) return cannotWrite(o.out_path, err);
  std::string text;
  if (!readInput(o, &text)) {
    std::fprintf(stderr, "zsay: cannot read %s: %s\n", o.in_path, std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return speakToOutput(o, text, out);
}
