// zsay: speaks a text, a file or standard input into a 16-bit mono WAV file
// with the synthesizer's own voice.
//
//   zsay [-o out.wav] [-m mode] [-f fm] [-t tone] [-v volume] [-p pitch]
//        [-s speed] [-i file | -] [text ...]
//
// Without -i or "-" the remaining arguments, joined by blanks, are the text.
#include <synth.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/wav/wav_file.h"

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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, &o)) {
    usage();
    return 2;
  }
  std::string text;
  if (!readInput(o, &text)) {
    std::fprintf(stderr, "zsay: cannot read %s\n", o.in_path);
    return 1;
  }
  Engine* engine = engineCreate(o.mode);
  if (engine == nullptr) {
    std::fprintf(stderr, "zsay: out of memory\n");
    return 1;
  }
  engineSetSettings(engine, &o.settings);
  std::int16_t* samples = nullptr;
  std::uint64_t count = 0;
  std::uint32_t rate = 0;
  std::int32_t status = engineSay(engine, text.data(), text.size(), &samples, &count, &rate);
  engineDestroy(engine);
  if (status != SYNTH_OK) {
    std::fprintf(stderr, "zsay: engineSay failed with status %d\n", status);
    return 1;
  }
  bool written = writeWav16(o.out_path, samples, count, rate);
  engineFreeSamples(samples, count);
  if (!written) {
    std::fprintf(stderr, "zsay: cannot write %s\n", o.out_path);
    return 1;
  }
  std::fprintf(stderr, "zsay: %llu samples (%.2f s) at %u Hz to %s\n", static_cast<unsigned long long>(count),
               static_cast<double>(count) / rate, rate, o.out_path);
  return 0;
}
