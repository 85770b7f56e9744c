#include "synth/src/segment.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "synth/codec/wave_code.h"
#include "synth/src/backend_memory.h"
#include "synth/src/period_cache.h"

using namespace backmem;

namespace {

// How many of `want` one-step units still fit in the budget.
std::uint64_t stepsLeft(const BackEndMachine* m, std::uint64_t want) {
  std::uint64_t left = m->step_count < kStepBudget ? kStepBudget - m->step_count : 0;
  return std::min(want, left);
}

// Appends `count` copies of `value`, one step each.
SynthError appendRepeated(BackEndMachine* m, std::uint8_t value, std::size_t count) {
  std::uint64_t fit = stepsLeft(m, count);
  SampleList* list = m->samples;
  if (!sampleListReserve(list, m->allocator, list->size + fit)) return SynthError::out_of_memory;
  std::fill_n(list->data + list->size, fit, value);
  list->size += fit;
  m->step_count += fit;
  if (fit < count) {
    m->step_count = kStepBudget + 1;
    return SynthError::runaway;
  }
  return SynthError::ok;
}

std::uint8_t rampAt(const BackEndMachine* m, std::uint32_t i) { return getU8(m, kRamp + i); }
std::uint8_t periodAt(const BackEndMachine* m, std::uint32_t i) { return getU8(m, kPeriod + i); }

// The ramp slope for a difference spread over E samples. Plain mode first
// tries the quotient by E taken as a signed byte, which can give a slope of
// the wrong sign for long periods; E itself (never 0) is the fallback.
int rampStep(const BackEndMachine* m, int diff, int e) {
  auto slope = [diff](int q) { return diff > 0 ? q + 1 : q - 1; };
  if (!m->guarded) {
    int signed_e = static_cast<std::int8_t>(static_cast<std::uint8_t>(e));
    if (signed_e != 0) {
      int q = diff / signed_e;
      if (q >= -128 && q <= 127 && slope(q) != 0) return slope(q);
    }
  }
  return slope(diff / e);
}

// Writes ramp entry `index` (relative to the ramp buffer). Guarded runs keep
// to the buffer; plain runs land wherever the index points.
void writeRamp(BackEndMachine* m, int index, std::uint32_t value) {
  if (m->guarded && (index < 0 || index > 255)) return;
  setU8(m, kRamp + static_cast<std::uint32_t>(index), value);
}

// Pulls the last kept sample of a shortened period towards the natural
// period's last sample, fading backwards. Returns the entries written.
SynthError writeEndRamp(BackEndMachine* m, int diff, int e, int* written) {
  int step = rampStep(m, diff, e);
  std::int16_t v = static_cast<std::int16_t>(diff);
  int k = 0;
  for (;;) {
    if (!takeStep(m)) return SynthError::runaway;
    writeRamp(m, e - 1 - k, static_cast<std::uint16_t>(v));
    ++k;
    v = static_cast<std::int16_t>(v - step);
    if (diff > 0 ? v < 0 : v >= 0) break;
  }
  *written = k;
  return SynthError::ok;
}

// Bridges the jump from the previous period's last sample to this period's
// first, fading forwards.
SynthError writeStartRamp(BackEndMachine* m, int diff, int e, int* written) {
  std::uint16_t step = static_cast<std::uint16_t>(rampStep(m, diff, e));
  std::uint16_t v = static_cast<std::uint16_t>(diff);
  int k = 0;
  for (;;) {
    if (!takeStep(m)) return SynthError::runaway;
    writeRamp(m, k, v);
    ++k;
    if (v < step) break;
    v = static_cast<std::uint16_t>(v - step);
  }
  *written = k;
  return SynthError::ok;
}

SynthError clearRamps(BackEndMachine* m, int e, int end_len, int start_len) {
  for (int k = 0; k < end_len; ++k) {
    if (!takeStep(m)) return SynthError::runaway;
    writeRamp(m, e - 1 - k, 0);
  }
  for (int k = 0; k < start_len; k += 2) {
    if (!takeStep(m)) return SynthError::runaway;
    writeRamp(m, k, 0);
    writeRamp(m, k + 1, 0);
  }
  return SynthError::ok;
}

// True when the volume row leaves every sample as it is (the middle level).
bool isIdentityRow(const std::uint8_t* row) {
  static constexpr auto kIdentity = [] {
    std::array<std::uint8_t, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = static_cast<std::uint8_t>(i);
    return a;
  }();
  return std::memcmp(row, kIdentity.data(), kIdentity.size()) == 0;
}

// Output of `count` samples: period plus ramp, the treble filter, then the
// volume row. Returns the last sample output.
std::uint8_t outputSamples(BackEndMachine* m, std::uint32_t count, std::uint8_t* out) {
  std::uint16_t row = std::min<std::uint16_t>(getU16(m, kVolumeInEffect), kVolumeRows - 1);
  const std::uint8_t* volume = m->voice->volume_tables[row];
  bool treble = getU16(m, kToneInEffect) != 0;
  const std::uint8_t* mem = m->machine_memory;
  if (count <= 256) {
    // Neither buffer reaches the variables, so nothing written here aliases.
    // Done in whole-buffer passes that the compiler can vectorise: the
    // treble filter only looks at the raw sample before.
    if (count == 0) return 0;
    std::uint8_t raw[256];
    for (std::uint32_t i = 0; i < count; ++i) {
      raw[i] = static_cast<std::uint8_t>(mem[kPeriod + i] + mem[kRamp + i]);
    }
    std::uint8_t filtered[256];
    const std::uint8_t* v = raw;
    if (treble) {
      filtered[0] = static_cast<std::uint8_t>(mem[kTreblePrev] - raw[0] + 128);
      for (std::uint32_t i = 1; i < count; ++i) {
        filtered[i] = static_cast<std::uint8_t>(raw[i - 1] - raw[i] + 128);
      }
      m->machine_memory[kTreblePrev] = raw[count - 1];
      v = filtered;
    }
    if (isIdentityRow(volume)) {
      std::memcpy(out, v, count);
    } else {
      for (std::uint32_t i = 0; i < count; ++i) out[i] = volume[v[i]];
    }
    return out[count - 1];
  }
  // A run-on period reads through the whole memory, variables included.
  std::uint8_t last = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t raw = static_cast<std::uint8_t>(periodAt(m, i) + rampAt(m, i));
    std::uint8_t v = raw;
    if (treble) {
      v = static_cast<std::uint8_t>(getU8(m, kTreblePrev) - raw + 128);
      setU8(m, kTreblePrev, raw);
    }
    last = volume[v];
    out[i] = last;
  }
  return last;
}

// The speed control: may repeat the period (slower) or drop it (faster).
bool speedControlDrops(BackEndMachine* m) {
  std::int16_t acc = getI16(m, kSpeedAccumulator);
  setU16(m, kSpeedAccumulator, static_cast<std::uint16_t>(acc - 16));
  if (acc > 16) return false;
  int s = getI16(m, kSpeedOffsetInEffect) + getU16(m, kSpeedInEffect) + getI16(m, kPitchSpeedAdjust);
  setU16(m, kSpeedAccumulator,
         static_cast<std::uint16_t>(acc - 16 + kSpeedTable[clampLevel(s)]));
  std::uint16_t repeat = getU16(m, kRepeatCount);
  if (s < 5) setU16(m, kRepeatCount, repeat + 1);
  if (s > 5) {
    repeat = static_cast<std::uint16_t>(repeat - 1);
    setU16(m, kRepeatCount, repeat);
    if (repeat == 0) return true;
  }
  return false;
}

}  // namespace

EmitResult emitPeriod(BackEndMachine* m) {
  bool fixed_period = getU8(m, kUnvoiced) != 0;
  bool skip_speed = fixed_period && getU8(m, kSilentSegment) == 0 && getU16(m, kRepeatCount) <= 1;
  if (!skip_speed && speedControlDrops(m)) return {SynthError::ok, true};

  setU16(m, kEndRampLen, 0);
  setU16(m, kStartRampLen, 0);
  if (m->guarded && getU8(m, kEmitLength) == 0) setU8(m, kEmitLength, 1);
  int emit = getU8(m, kEmitLength);
  int natural = getU8(m, kNaturalLength);
  int e = emit == 0 ? 256 : emit;

  int end_len = 0;
  if (emit < natural) {
    int diff = periodAt(m, natural - 1) - periodAt(m, static_cast<std::uint32_t>(emit - 1));
    if (diff != 0) {
      SynthError err = writeEndRamp(m, diff, e, &end_len);
      if (err != SynthError::ok) return {err, false};
      setU16(m, kEndRampLen, end_len);
    }
  }
  int start_len = 0;
  std::uint8_t first = periodAt(m, 0);
  if (getU8(m, kNoStartRamp) == 0 && getU8(m, kLastRaw) != first) {
    int diff = getU8(m, kLastRaw) - first;
    SynthError err = writeStartRamp(m, diff, e, &start_len);
    if (err != SynthError::ok) return {err, false};
    setU16(m, kStartRampLen, start_len);
  }

  // A zero length in a plain run means the samples run on through the whole
  // working memory; the step budget then decides whether the run survives.
  std::uint32_t count = emit == 0 ? 65536u : static_cast<std::uint32_t>(emit);
  std::uint32_t fit = static_cast<std::uint32_t>(stepsLeft(m, count));
  SampleList* list = m->samples;
  if (!sampleListReserve(list, m->allocator, list->size + fit)) return {SynthError::out_of_memory, false};
  std::uint8_t last = outputSamples(m, fit, list->data + list->size);
  list->size += fit;
  m->step_count += fit;
  if (fit < count) {
    m->step_count = kStepBudget + 1;
    return {SynthError::runaway, false};
  }
  setU8(m, kLastOutput, last);
  setU8(m, kLastRaw, periodAt(m, count - 1) + rampAt(m, count - 1));

  SynthError err = clearRamps(m, e, end_len, start_len);
  return {err, false};
}

namespace {

// Decodes the period described at byte `at` of the descriptors into the
// period buffer; the rest of the buffer is 128.
void decodeIntoPeriod(BackEndMachine* m, std::size_t at) {
  const VoiceTables* voice = m->voice;
  const std::uint8_t* rec = voice->segment_descriptors + at;
  int length = rec[5];
  std::uint8_t* period = m->machine_memory + kPeriod;
  if (const std::uint8_t* cached = cachedPeriod(voice, at)) {
    std::memcpy(period, cached, static_cast<std::size_t>(length));
  } else {
    std::uint32_t wave = (std::uint32_t{rec[0]} << 16) | (std::uint32_t{rec[3]} << 8) | rec[2];
    decodePeriod(voice->waveform_data, voice->waveform_data_size, wave,
                 static_cast<std::size_t>(length), period);
  }
  std::fill(period + length, period + 256, std::uint8_t{128});
}

// Emits the current period once and counts it off repeat_count; `again` is
// set while the period is to be emitted once more (not dropped, count left).
SynthError emitAndCount(BackEndMachine* m, bool* again) {
  *again = false;
  EmitResult r = emitPeriod(m);
  if (r.error != SynthError::ok || r.dropped) return r.error;
  std::uint16_t repeat = static_cast<std::uint16_t>(getU16(m, kRepeatCount) - 1);
  setU16(m, kRepeatCount, repeat);
  *again = repeat != 0;
  return SynthError::ok;
}

// A fixed-length period (noise, bursts, silence): each repetition the speed
// control asks for is an eighth shorter, down to an eighth.
SynthError renderFixedPeriod(BackEndMachine* m) {
  int natural = getU8(m, kNaturalLength);
  int step = natural / 8;
  setU8(m, kUnvoicedStep, step);
  setU8(m, kEmitLength, natural + step);
  for (;;) {
    if (!takeStep(m)) return SynthError::runaway;
    int shorter = static_cast<std::uint8_t>(getU8(m, kEmitLength) - step);
    setU8(m, kEmitLength, std::max(shorter, step));
    bool again = false;
    SynthError err = emitAndCount(m, &again);
    if (err != SynthError::ok || !again) return err;
  }
}

// One step of the pitch glide towards pitch_target: a sixteenth of the way,
// rounded away from the level so that it always arrives.
void glidePitch(BackEndMachine* m) {
  std::int8_t level = getI8(m, kPitchLevel);
  std::int8_t d = static_cast<std::int8_t>(getI8(m, kPitchTarget) - level);
  int step = d == 0 ? 0 : (d < 0 ? (d >> 4) : d / 16 + 1);
  setU8(m, kPitchLevel, static_cast<std::uint8_t>(level + step));
}

// A voiced period: a lower voice (level above 0) holds the previous sample
// for `level` samples before the period; a higher one cuts long periods short.
SynthError renderVoicedPeriod(BackEndMachine* m) {
  int natural = getU8(m, kNaturalLength);
  for (;;) {
    if (!takeStep(m)) return SynthError::runaway;
    glidePitch(m);
    int level = getI8(m, kPitchLevel);
    if (level > 0) {
      SynthError err = appendRepeated(m, getU8(m, kLastOutput), static_cast<std::size_t>(level));
      if (err != SynthError::ok) return err;
      setU8(m, kEmitLength, natural);
    } else if (natural <= 74) {
      setU8(m, kEmitLength, natural);
    } else {
      int emit = natural + level;
      if (m->guarded) emit = std::clamp(emit, 1, 255);
      setU8(m, kEmitLength, static_cast<std::uint8_t>(emit));
    }
    bool again = false;
    SynthError err = emitAndCount(m, &again);
    if (err != SynthError::ok || !again) return err;
  }
}

}  // namespace

SynthError renderSegment(BackEndMachine* m, std::uint16_t offset) {
  const VoiceTables* voice = m->voice;
  const std::uint8_t* list = voice->segment_descriptors;
  std::size_t size = voice->segment_descriptors_size;
  for (std::size_t at = offset;; at += kDescriptorSize) {
    if (!takeStep(m)) return SynthError::runaway;
    // A list cut off by the end of the table ends there.
    if (at + kDescriptorSize > size || list[at + 1] != 0) return SynthError::ok;
    const std::uint8_t* rec = list + at;
    int natural = rec[5];
    bool fixed_period = (rec[4] & kVoicedFlag) == 0;
    setU8(m, kNaturalLength, natural);
    setU8(m, kUnvoiced, fixed_period);
    setU8(m, kNoStartRamp, fixed_period);
    setU16(m, kRepeatCount, 1);
    decodeIntoPeriod(m, at);
    SynthError err = fixed_period ? renderFixedPeriod(m) : renderVoicedPeriod(m);
    if (err != SynthError::ok) return err;
  }
}
