// Arbitrary bytes and settings through engineSay in both modes: every call
// must return a status, and everything the library allocated must be released.
#include <synth.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "synth/src/engine_alloc.h"

namespace {

void sayOnce(Engine* engine, const std::uint8_t* text, std::size_t size) {
  std::int16_t* samples = nullptr;
  std::uint64_t count = 0;
  std::uint32_t rate = 0;
  std::int32_t status = engineSay(engine, reinterpret_cast<const char*>(text), size, &samples, &count, &rate);
  if (status != 0 && status != -2 && status != -3) {
    std::fprintf(stderr, "engineSay returned %d\n", status);
    std::abort();
  }
  if (status == 0) {
    if (rate != SYNTH_SAMPLE_RATE || (count > 0 && samples == nullptr)) std::abort();
    engineFreeSamples(samples, count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes choose the mode and the settings (signed, so that
  // clamping is exercised); the rest is the text.
  std::int32_t mode = size > 0 ? static_cast<std::int8_t>(data[0]) % 3 : 0;
  EngineSettings settings{0, 0, 5, 5, 5};
  std::int32_t* fields[] = {&settings.fm_flag, &settings.tone, &settings.volume, &settings.pitch, &settings.speed};
  std::size_t used = size > 0 ? 1 : 0;
  for (std::int32_t* field : fields) {
    if (used < size) *field = static_cast<std::int8_t>(data[used++]) / 8;
  }
  const std::uint8_t* text = data + used;
  std::size_t text_size = size - used;

  std::int64_t live_before = libraryLiveBytes();
  Engine* engine = engineCreate(mode);
  if (engine == nullptr) std::abort();
  if (engineSetSettings(engine, &settings) != 0) std::abort();
  // Twice: the second call starts from whatever state the first one left.
  sayOnce(engine, text, text_size);
  sayOnce(engine, text, text_size);
  engineDestroy(engine);
  if (libraryLiveBytes() != live_before) {
    std::fprintf(stderr, "the library leaked %lld bytes\n",
                 static_cast<long long>(libraryLiveBytes() - live_before));
    std::abort();
  }
  return 0;
}
