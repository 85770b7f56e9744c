// voicegen DATABASE OUTPUT.cpp: builds the voice from the grouped diphone
// database and writes the C++ source that defines builtinVoice(). The same
// database always gives the same bytes.
#include <cstdio>

#include "tools/voicegen/voice_build.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: voicegen DATABASE OUTPUT.cpp\n");
    return 2;
  }
  VoiceImage image = buildVoice(argv[1]);
  if (!image.error.empty()) {
    std::fprintf(stderr, "voicegen: %s\n", image.error.c_str());
    return 1;
  }
  std::string source = voiceSource(image);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::fprintf(stderr, "voicegen: cannot write %s\n", argv[2]);
    return 1;
  }
  bool ok = std::fwrite(source.data(), 1, source.size(), f) == source.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "voicegen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("voicegen: %zu bytes of descriptor lists, %zu bytes of waveform data, %zu periods\n",
              image.segment_descriptors.size(), image.waveform_data.size(), image.periods.size());
  return 0;
}
