// phonwav: speaks phoneme text through the synthesizer's back end and writes a
// WAV file (16-bit mono at 8474 Hz). A developer's tool for hearing and
// measuring the voice without the text front end.
//
//   phonwav [-p PITCH] [-s SPEED] [-v VOLUME] [-t] OUTPUT.wav "PHONEME TEXT"
//
// The text is sent in pieces of at most 255 bytes, cut at blanks. PITCH,
// SPEED and VOLUME are 0..9 (default 5); -t speaks with the treble tone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/src/backend.h"
#include "tools/wav/wav_file.h"

namespace {

void* allocate(void*, std::size_t size) { return std::malloc(size); }
void release(void*, void* block, std::size_t) { std::free(block); }

struct Options {
  int pitch = 5, speed = 5, volume = 5;
  bool treble = false;
  const char* output = nullptr;
  const char* text = nullptr;
};

bool parseLevel(const char* s, int* out) {
  if (!s || s[0] < '0' || s[0] > '9' || s[1] != 0) return false;
  *out = s[0] - '0';
  return true;
}

bool parseOptions(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != 0; ++i) {
    std::string flag = argv[i];
    if (flag == "-t") {
      o->treble = true;
      continue;
    }
    int* level = flag == "-p" ? &o->pitch : flag == "-s" ? &o->speed : flag == "-v" ? &o->volume : nullptr;
    if (!level || i + 1 >= argc || !parseLevel(argv[++i], level)) return false;
  }
  if (argc - i != 2) return false;
  o->output = argv[i];
  o->text = argv[i + 1];
  return true;
}

// Pieces of at most 255 bytes, each ending at a blank where one is in reach.
std::vector<std::string> cutPieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = std::min<std::size_t>(255, text.size() - pos);
    if (pos + len < text.size()) {
      std::size_t blank = text.rfind(' ', pos + len - 1);
      if (blank != std::string::npos && blank > pos) len = blank - pos + 1;
    }
    pieces.push_back(text.substr(pos, len));
    pos += len;
  }
  return pieces;
}

// The back end's unsigned 8-bit samples as signed 16-bit ones.
std::vector<std::int16_t> toSigned16(const std::uint8_t* samples, std::size_t count) {
  std::vector<std::int16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>((samples[i] - 128) * 256);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: phonwav [-p PITCH] [-s SPEED] [-v VOLUME] [-t] OUTPUT.wav \"PHONEME TEXT\"\n");
    return 2;
  }
  SynthAllocator allocator{allocate, release, nullptr};
  auto machine = std::make_unique<BackEndMachine>();
  backEndInit(machine.get(), &builtinVoice(), nullptr, 0);
  SampleList samples;
  SayContext context{machine.get(), &allocator, &samples};
  for (const std::string& piece : cutPieces(o.text)) {
    SynthError e = synthesizeWithRetry(&context, piece.data(), static_cast<int>(piece.size()),
                                       o.treble ? 1 : 0, static_cast<std::int16_t>(o.pitch),
                                       static_cast<std::int16_t>(o.speed), static_cast<std::int16_t>(o.volume));
    if (e != SynthError::ok) {
      std::fprintf(stderr, "phonwav: %s\n", synthErrorName(e));
      sampleListFree(&samples, &allocator);
      return 1;
    }
  }
  std::vector<std::int16_t> wide = toSigned16(samples.data, samples.size);
  bool ok = writeWav16(o.output, wide.data(), wide.size(), 8474);
  sampleListFree(&samples, &allocator);
  if (!ok) {
    std::fprintf(stderr, "phonwav: cannot write %s\n", o.output);
    return 1;
  }
  return 0;
}
