// The library's plain interface: the Engine record and the say pipeline.
#include <synth.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "synth/src/backend.h"
#include "synth/src/driver.h"
#include "synth/src/engine_alloc.h"
#include "synth/src/engine_text.h"
#include "synth/src/front_machine.h"
#include "synth/src/voice_tables.h"

struct Engine {
  const SynthAllocator* allocator;
  FrontEndMachine* front;
  BackEndMachine* back;
  std::uint16_t settings[5];  // fm_flag, tone, volume, pitch, speed, normalised
  bool plain_mode;
};

namespace {

struct Settings {
  std::uint8_t fm_flag, tone, volume, pitch, speed;
};

Settings normalise(const EngineSettings& s) {
  auto level = [](std::int32_t v) { return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 9)); };
  return Settings{static_cast<std::uint8_t>(s.fm_flag > 0), static_cast<std::uint8_t>(s.tone > 0),
                  level(s.volume), level(s.pitch), level(s.speed)};
}

void applySettings(Engine& engine, const Settings& s) {
  applyFrontSettings(*engine.front, s.fm_flag, s.tone, s.volume, s.pitch, s.speed);
  engine.settings[0] = s.fm_flag;
  engine.settings[1] = s.tone;
  engine.settings[2] = s.volume;
  engine.settings[3] = s.pitch;
  engine.settings[4] = s.speed;
}

// Both machines as engineCreate leaves them, with the engine's settings
// applied again: what a fresh engine with the same settings would be.
void resetMachines(Engine& engine) {
  FrontEndMachine* front = new (engine.front) FrontEndMachine;
  initFrontEnd(*front, engine.plain_mode ? 1 : 0);
  const auto& image = dataImage();
  backEndInit(engine.back, &builtinVoice(), image.data(), image.size());
  Settings s{static_cast<std::uint8_t>(engine.settings[0]), static_cast<std::uint8_t>(engine.settings[1]),
             static_cast<std::uint8_t>(engine.settings[2]), static_cast<std::uint8_t>(engine.settings[3]),
             static_cast<std::uint8_t>(engine.settings[4])};
  applySettings(engine, s);
}

std::int32_t statusOf(SynthError e) {
  switch (e) {
    case SynthError::ok: return SYNTH_OK;
    case SynthError::out_of_memory: return SYNTH_OUT_OF_MEMORY;
    default: return SYNTH_FAILED;
  }
}

bool containsRunOpen(const ByteList& text) {
  for (std::size_t i = 0; i + 1 < text.size; ++i) {
    if (text.data[i] == '<' && text.data[i + 1] == '<') return true;
  }
  return false;
}

bool hasTextAfter(const TextChunker& chunker) {
  for (std::size_t i = static_cast<std::size_t>(chunker.pos); i < chunker.text.length; ++i) {
    if (!isWhitespace(chunker.text.bytes[i])) return true;
  }
  return false;
}

SynthError speakPlain(Engine& engine, const ByteList& text, PieceCallback callback) {
  TextChunker chunker{{text.data, text.size}, 0, kPlainChunkLength};
  TextSpan chunk;
  while (nextChunk(chunker, &chunk)) {
    SynthError e = speakChunk(*engine.front, chunk.bytes, static_cast<std::uint16_t>(chunk.length), callback);
    if (e != SynthError::ok) return e;
  }
  return SynthError::ok;
}

// Markup texts are cut small, and every chunk reopens the runs that were
// still open before it, so a voice change holds across the whole text.
SynthError speakMarkup(Engine& engine, const ByteList& text, PieceCallback callback) {
  TextChunker chunker{{text.data, text.size}, 0, kMarkupChunkLength};
  OpenRuns open;
  ByteList buffer;
  TextSpan chunk;
  SynthError e = SynthError::ok;
  while (e == SynthError::ok && nextChunk(chunker, &chunk)) {
    if (!buildMarkupChunk(chunk, hasTextAfter(chunker), open, buffer)) {
      e = SynthError::out_of_memory;
      break;
    }
    e = speakChunk(*engine.front, buffer.data, static_cast<std::uint16_t>(buffer.size), callback);
  }
  byteListFree(buffer);
  return e;
}

// The 16-bit samples of one engineSay call. Each piece's 8-bit samples are
// converted as soon as the piece is done, so the 8-bit list stays as small as
// one piece and long texts touch fresh memory only for the samples returned.
struct SayOutput {
  SayContext context;  // first, so that the piece callback can find the rest
  std::int16_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::size_t ready_bytes = 0;  // how much of data is known to be mapped in
};

// Maps in the output's pages up to sample `end` before they are written.
void readyOutput(SayOutput& output, std::size_t end) {
  std::size_t bytes = end * sizeof(std::int16_t);
  if (bytes <= output.ready_bytes) return;
  output.ready_bytes =
      libraryPrefault(output.data, output.capacity * sizeof(std::int16_t), output.ready_bytes, bytes);
}

void outputFree(SayOutput& output) {
  if (output.data != nullptr) libraryRelease(output.data, output.capacity * sizeof(std::int16_t));
  output.data = nullptr;
  output.size = output.capacity = output.ready_bytes = 0;
}

bool outputReserve(SayOutput& output, std::size_t needed) {
  if (needed <= output.capacity) return true;
  std::size_t grown = std::max(needed, 2 * output.capacity);
  auto* data = static_cast<std::int16_t*>(libraryAllocate(grown * sizeof(std::int16_t)));
  if (data == nullptr) return false;
  std::int16_t* old = output.data;
  std::size_t old_capacity = output.capacity;
  output.data = data;
  output.capacity = grown;
  output.ready_bytes = 0;
  if (output.size > 0) {
    readyOutput(output, output.size);
    std::memcpy(data, old, output.size * sizeof(std::int16_t));
  }
  if (old != nullptr) libraryRelease(old, old_capacity * sizeof(std::int16_t));
  return true;
}

// Speech runs at roughly 600 samples per byte of text. Reserving half as much
// again at once spares long texts the growth steps, each one a copy into
// fresh memory; pages that are never written cost nothing, and a long unused
// tail goes back at the end. Only an optimisation: when it fails the buffer
// grows as needed.
void reserveOutput(SayOutput& output, std::size_t text_length) {
  constexpr std::size_t kSamplesPerByte = 900;
  constexpr std::size_t kLargestReserve = std::size_t{48} << 20;
  std::size_t estimate = std::min(text_length, kLargestReserve / kSamplesPerByte) * kSamplesPerByte;
  if (estimate > 0) outputReserve(output, estimate);
}

// The piece callback: plays the piece, then moves its samples to the output.
SynthError sayPiece(SayContext* context, const char* text, int length, std::uint8_t tone,
                    std::int16_t pitch, std::int16_t speed, std::int16_t volume) {
  SynthError e = synthesizeWithRetry(context, text, length, tone, pitch, speed, volume);
  if (e != SynthError::ok) return e;
  auto* output = reinterpret_cast<SayOutput*>(context);
  SampleList* samples = context->samples;
  if (samples->size == 0) return SynthError::ok;
  if (!outputReserve(*output, output->size + samples->size)) return SynthError::out_of_memory;
  readyOutput(*output, output->size + samples->size);
  toSigned16(samples->data, samples->size, output->data + output->size);
  output->size += samples->size;
  samples->size = 0;
  return SynthError::ok;
}

// Hands the samples over as a block of exactly their size, or null for none;
// false when memory ran out.
bool takeOutput(SayOutput& output, std::int16_t** taken) {
  *taken = nullptr;
  if (output.size == 0) {
    outputFree(output);
    return true;
  }
  void* block = libraryShrink(output.data, output.capacity * sizeof(std::int16_t),
                              output.size * sizeof(std::int16_t));
  if (block == nullptr) return false;
  *taken = static_cast<std::int16_t*>(block);
  output.data = nullptr;
  output.size = output.capacity = output.ready_bytes = 0;
  return true;
}

// The say pipeline of engineSay after its argument checks: the samples of
// the whole text (null when there are none), or the first error, with
// everything the call built released.
SynthError sayText(Engine& engine, const char* text, std::uint64_t len, std::int16_t** converted,
                   std::size_t* count) {
  if (len > SIZE_MAX / 4) return SynthError::out_of_memory;
  ByteList spaced;
  if (!spaceSentences(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::size_t>(len), spaced) ||
      !byteListShrink(spaced)) {
    byteListFree(spaced);
    return SynthError::out_of_memory;
  }
  SampleList samples;
  SayOutput output{SayContext{engine.back, engine.allocator, &samples}};
  reserveOutput(output, spaced.size);
  PieceCallback callback{&output.context, sayPiece};
  bool markup = !engine.plain_mode && containsRunOpen(spaced);
  SynthError e = markup ? speakMarkup(engine, spaced, callback) : speakPlain(engine, spaced, callback);
  byteListFree(spaced);
  sampleListFree(&samples, engine.allocator);
  *count = output.size;
  if (e == SynthError::ok && !takeOutput(output, converted)) e = SynthError::out_of_memory;
  if (e != SynthError::ok) outputFree(output);
  return e;
}

}  // namespace

extern "C" {

Engine* engineCreate(std::int32_t mode) {
  auto* engine = static_cast<Engine*>(libraryAllocate(sizeof(Engine)));
  if (engine == nullptr) return nullptr;
  auto* front = static_cast<FrontEndMachine*>(libraryAllocate(sizeof(FrontEndMachine)));
  if (front == nullptr) {
    libraryRelease(engine, sizeof(Engine));
    return nullptr;
  }
  auto* back = static_cast<BackEndMachine*>(libraryAllocate(sizeof(BackEndMachine)));
  if (back == nullptr) {
    libraryRelease(front, sizeof(FrontEndMachine));
    libraryRelease(engine, sizeof(Engine));
    return nullptr;
  }
  engine->allocator = libraryAllocator();
  engine->front = front;
  engine->back = back;
  engine->plain_mode = mode != SYNTH_MODE_MARKUP;
  const std::uint16_t defaults[5] = {0, 0, 5, 5, 5};
  std::memcpy(engine->settings, defaults, sizeof defaults);
  resetMachines(*engine);
  return engine;
}

std::int32_t engineSetSettings(Engine* engine, const EngineSettings* settings) {
  if (engine == nullptr || settings == nullptr) return SYNTH_MISSING_ARGUMENT;
  applySettings(*engine, normalise(*settings));
  return SYNTH_OK;
}

std::int32_t engineGetSettings(const Engine* engine, EngineSettings* out) {
  if (engine == nullptr || out == nullptr) return SYNTH_MISSING_ARGUMENT;
  out->fm_flag = engine->settings[0];
  out->tone = engine->settings[1];
  out->volume = engine->settings[2];
  out->pitch = engine->settings[3];
  out->speed = engine->settings[4];
  return SYNTH_OK;
}

std::int32_t engineSay(Engine* engine, const char* text, std::uint64_t len, std::int16_t** out_samples,
                       std::uint64_t* out_count, std::uint32_t* out_rate) {
  if (engine == nullptr || text == nullptr) return SYNTH_MISSING_ARGUMENT;
  std::int16_t* converted = nullptr;
  std::size_t count = 0;
  if (SynthError e = sayText(*engine, text, len, &converted, &count); e != SynthError::ok) {
    // A failed chunk leaves its text half spoken in the machines, and the
    // next call would start by speaking it; whatever inline commands had
    // changed goes too. The settings word is the voice to come back to.
    resetMachines(*engine);
    return statusOf(e);
  }
  if (out_samples != nullptr) {
    *out_samples = converted;
  } else {
    engineFreeSamples(converted, count);
  }
  if (out_count != nullptr) *out_count = count;
  if (out_rate != nullptr) *out_rate = SYNTH_SAMPLE_RATE;
  return SYNTH_OK;
}

void engineFreeSamples(std::int16_t* samples, std::uint64_t count) {
  if (samples == nullptr || count == 0) return;
  libraryRelease(samples, static_cast<std::size_t>(count) * sizeof(std::int16_t));
}

void engineDestroy(Engine* engine) {
  if (engine == nullptr) return;
  libraryRelease(engine->front, sizeof(FrontEndMachine));
  libraryRelease(engine->back, sizeof(BackEndMachine));
  libraryRelease(engine, sizeof(Engine));
}

}  // extern "C"
