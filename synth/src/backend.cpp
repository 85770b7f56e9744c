/*
 * Runs the synthesizer's back end on a machine whose state is a byte array, read and written
 * through typed accessors. parsePhonemeText turns a phoneme text into codes. synthesizePhonemes
 * stores those codes in machine memory, appends a final 0, resets per-piece state with startPiece
 * and executes the codes with runCodes. Each phoneme goes through playPhoneme, which renders a
 * transition segment and then a steady segment, both looked up by the pair of previous and current
 * code. Samples collect in a SampleList grown through a SynthAllocator. synthesizeWithRetry
 * snapshots machine memory; on a runaway it restores the snapshot and runs once more with guarded
 * set.
 */
#include "synth/src/backend.h"

#include <algorithm>
#include <cstring>

#include "synth/src/backend_memory.h"
#include "synth/src/segment.h"

using namespace backmem;

// ---------------------------------------------------------------- samples

bool sampleListReserve(SampleList* list, const SynthAllocator* allocator, std::size_t needed) {
  if (needed <= list->capacity) return true;
  // Grows by half again plus 128. Example: needing 1000 gives 1628. If allocation fails, the list
  // is left unchanged.
  std::size_t grown = needed + needed / 2 + 128;
  auto* data = static_cast<std::uint8_t*>(allocator->allocate(allocator->state, grown));
  if (data == nullptr) return false;
  if (list->size > 0) std::memcpy(data, list->data, list->size);
  if (list->data != nullptr) allocator->release(allocator->state, list->data, list->capacity);
  list->data = data;
  list->capacity = grown;
  return true;
}

void sampleListTruncate(SampleList* list, std::size_t size) {
  // Only shrinks the size; the capacity and the buffer stay.
  if (size < list->size) list->size = size;
}

void sampleListFree(SampleList* list, const SynthAllocator* allocator) {
  if (list->data != nullptr) allocator->release(allocator->state, list->data, list->capacity);
  *list = SampleList{};
}

// Memory is zeroed before the image is copied, so any part the image does not cover starts at 0.
// An image longer than the memory is cut to kMachineMemorySize.
void backEndInit(BackEndMachine* m, const VoiceTables* voice, const std::uint8_t* image,
                 std::size_t image_size) {
  m->samples = nullptr;
  m->allocator = nullptr;
  m->step_count = 0;
  std::memset(m->machine_memory, 0, sizeof m->machine_memory);
  if (image != nullptr) std::memcpy(m->machine_memory, image, std::min(image_size, kMachineMemorySize));
  m->guarded = 0;
  m->voice = voice;
}

// ---------------------------------------------------------------- parsing

namespace {

// Each capital's share of the index of a two-capital code.
constexpr std::uint8_t kPairHash[26] = {0, 0,  0, 8,  4, 0,  25, 1,  14, 0, 20, 0, 0,
                                        0, 8, 21, 0, 20, 20, 18, 12, 0,  6, 2, 3, 11};

struct PairEntry {
  char first, second;
  std::uint8_t code;  // kPairStop: the pair abandons the piece
};
constexpr std::uint8_t kPairStop = 0xFF;
constexpr PairEntry kPairs[27] = {
    {'A', 'A', 7},  {'A', 'H', 5},  {'A', 'X', 6},  {'A', 'Y', 37}, {'A', 'E', 4},
    {'E', 'H', 3},  {'A', 'W', 42}, {'E', 'Y', 38}, {'A', 'O', 10}, {'D', 'H', 26},
    {'D', 'X', 15}, {'O', 'Y', 41}, {'Z', 'H', 28}, {'U', 'H', 8},  {'O', 'W', 9},
    {'I', 'H', 1},  {'I', 'X', 2},  {'I', 'Y', 39}, {'U', 'W', 40}, {'T', 'H', 22},
    {'T', 'X', 14}, {'S', 'H', 24}, {'K', 'X', 17}, {'P', 'X', 12}, {'E', 'R', 43},
    {'N', 'G', 32}, {'U', 'I', kPairStop},
};

// Plain consonants by lower-case letter; 0 where the letter is not one.
constexpr std::uint8_t kLowerCodes[26] = {
    0,  18, 0,  19, 0,  21, 20, 34, 0,  0 /* j: two codes */, 16, 29, 30,
    31, 0,  11, 0,  35, 23, 13, 0,  25, 36, 0, 33, 27};

bool isCapital(int c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The code of a two-capital pair, or kPairStop when it is none.
std::uint8_t pairCode(int a, int b) {
  // The two letters' shares are added. A sum past 26, or an entry whose letters differ, means no
  // pair, so two pairs that share an index can never return each other's code.
  int index = kPairHash[a - 'A'] + kPairHash[b - 'A'];
  if (index > 26) return kPairStop;
  const PairEntry& e = kPairs[index];
  return (e.first == a && e.second == b) ? e.code : kPairStop;
}

struct Parser {
  const unsigned char* text;
  int length;
  PhonemeParse* out;
  int pos = 0;

  // Returns -1 past the end, so a letter in the last position sees no following letter.
  int peek(int ahead) const { return pos + ahead < length ? text[pos + ahead] : -1; }
  void emit(std::uint8_t code) { out->codes[out->count++] = code; }

  // Reads one token; false when the piece must be abandoned.
  bool step() {
    int c = text[pos];
    int next = peek(1);
    // Any byte above 126, including every non-ASCII byte, abandons the piece.
    if (c > 126) return false;
    // Control bytes and the blank become code 0 and consume one byte.
    if (c <= 32) return take(1, 0);
    switch (c) {
      case '!': return take(1, kCodePhraseStart);
      case '/': return take(1, kCodePitchUp);
      case '[': return take(1, kCodeSpeedUp);
      case '\\': return take(1, kCodePitchDown);
      case ']': return take(1, kCodeSpeedDown);
      case 'B': return take(1, kCodeBass);
      case 'T':
        if (next == 'H' || next == 'X') return take(2, pairCode(c, next));
        return take(1, kCodeTreble);
      case 'D':
        if (next == 'H' || next == 'X') return take(2, pairCode(c, next));
        // Only the D is consumed; the digit stays and is parsed as a digit code, which playPause
        // then takes with takeDigit.
        if (isDigit(next)) return take(1, kCodePause);
        return false;
      case 'S':
        if (next == 'H') return take(2, pairCode(c, next));
        // Example: "S7" consumes two bytes and emits kCodeSpeedBase + 7.
        if (isDigit(next)) return take(2, static_cast<std::uint8_t>(kCodeSpeedBase + next - '0'));
        return false;
      case 'V':
        if (isDigit(next)) return take(2, static_cast<std::uint8_t>(kCodeVolumeBase + next - '0'));
        return false;
      case 'j':
        emit(19);  // d
        return take(1, 28);  // ZH
      default: break;
    }
    // Digits count downward: '3' gives kCodeDigitZero - 3, and digitOf turns it back into 3.
    if (isDigit(c)) return take(1, static_cast<std::uint8_t>(kCodeDigitZero - (c - '0')));
    // Other punctuation and symbols, such as '?', '`' or '{', emit the same code 0 as whitespace.
    if (c <= 64 || (c >= 91 && c <= 96) || c >= 123) return take(1, 0);
    if (isCapital(c)) {
      if (c == 'C' && next == 'H') {
        emit(13);  // t
        return take(2, 24);  // SH
      }
      if (c == 'W' && next == 'H') {
        emit(34);  // h
        return take(2, 36);  // w
      }
      // A capital with no capital after it, as at the end of the text, abandons the piece.
      if (!isCapital(next)) return false;
      std::uint8_t code = pairCode(c, next);
      return code != kPairStop && take(2, code);
    }
    // Here c is always a lower-case letter, so the index is 0..25; a letter whose entry is 0
    // abandons the piece.
    std::uint8_t code = kLowerCodes[c - 'a'];
    return code != 0 && take(1, code);
  }

  bool take(int bytes, std::uint8_t code) {
    emit(code);
    pos += bytes;
    return true;
  }
};

}  // namespace

// Stops at the first token that fails. The codes emitted up to that point are kept, and bytes_read
// records where parsing stopped.
void parsePhonemeText(const char* text, int length, PhonemeParse* out) {
  out->count = 0;
  out->abandoned = false;
  Parser p{reinterpret_cast<const unsigned char*>(text), std::clamp(length, 0, 255), out};
  while (p.pos < p.length) {
    if (!p.step()) {
      out->abandoned = true;
      break;
    }
  }
  out->bytes_read = p.pos;
}

bool isPlayablePhonemeText(const char* text, int length) {
  PhonemeParse parse;
  parsePhonemeText(text, length, &parse);
  return !parse.abandoned;
}

// ------------------------------------------------------------- interpreter

namespace {

bool isDigitCode(int code) { return code >= kCodeDigitNine && code <= kCodeDigitZero; }
int digitOf(int code) { return kCodeDigitZero - code; }

// Codes are stored 1-based: code n is at codeAddress(n), for n from 1 to kCodeCount.
int codeAt(const BackEndMachine* m, int pos) { return getU8(m, codeAddress(pos)); }
int codePos(const BackEndMachine* m) { return getU16(m, kCodePos); }

// If the code after the current one is a digit, consumes it and returns its
// digit; else returns -1.
int takeDigit(BackEndMachine* m) {
  int pos = codePos(m) + 1;
  if (pos > getU16(m, kCodeCount) || !isDigitCode(codeAt(m, pos))) return -1;
  setU16(m, kCodePos, pos);
  return digitOf(codeAt(m, pos));
}

void setSpeedAccumulator(BackEndMachine* m) {
  int s = getI16(m, kSpeedOffsetInEffect) + getU16(m, kSpeedInEffect) + getI16(m, kPitchSpeedAdjust);
  setU16(m, kSpeedAccumulator, kSpeedTable[clampLevel(s)]);
}

// Lower levels are higher voices; the adjustment keeps durations steady.
void setPitchSpeedAdjust(BackEndMachine* m, int level) {
  // The result is stored as 16 bits and read back signed. Example: level -50 gives -100/19, which
  // truncates to -5; level 50 gives 5.
  setU16(m, kPitchSpeedAdjust, static_cast<std::uint16_t>(2 * level / 19));
}

void startPiece(BackEndMachine* m) {
  setU8(m, kPrevCode, 0);
  setU8(m, kEmitLength, 0);
  for (int i = 0; i < 256; ++i) setU8(m, kRamp + i, 0);
  setU8(m, kPhraseStart, 1);
  // Example: pitch parameter 5 gives level 0, 9 gives -40, and 0 gives 50.
  int level = static_cast<std::int8_t>((5 - getU16(m, kPitchParam)) * 10);
  setU8(m, kPitchTarget, level);
  setU8(m, kPitchNext, level);
  setPitchSpeedAdjust(m, level);
  setU16(m, kSpeedOffsetInEffect, 0);
  setU16(m, kSpeedOffset, 0);
  setU16(m, kSpeedInEffect, getU16(m, kSpeedParam));
  setU16(m, kSpeed, getU16(m, kSpeedParam));
  setU16(m, kTone, getU16(m, kToneInEffect));
  setSpeedAccumulator(m);
  setU8(m, kTreblePrev, 128);
  setU8(m, kLastOutput, 128);
  setU8(m, kSkipTransition, 1);
  setU8(m, kLastCode, 0);
  setU8(m, kLastRaw, 128);
  setU16(m, kVolume, clampLevel(getU16(m, kTone) + getU16(m, kVolumeParam)));
  setU8(m, kUnvoiced, 0);
  // Execution starts at the first code.
  setU16(m, kCodePos, 1);
}

void setPitchDigit(BackEndMachine* m, int code) {
  // Example: pitch parameter 5 and digit 3 give 100 - 80 = 20; a second digit 4 makes it 16.
  int level = 100 - 10 * (digitOf(code) + getU16(m, kPitchParam));
  int second = takeDigit(m);
  if (second >= 0) level -= second;
  setU8(m, kPitchNext, static_cast<std::uint8_t>(level));
  // Applied at once only when the previous code is 0; otherwise it waits for the next phoneme.
  if (getU8(m, kPrevCode) == 0) setU8(m, kPitchLevel, static_cast<std::uint8_t>(level));
}

// A pause of d.d seconds: silent periods of 96 samples, 69/8 periods per
// tenth, under the speed control like any phoneme.
SynthError playPause(BackEndMachine* m) {
  // With kLastCode set to 1, playPhoneme renders only the transition into silence and skips the
  // steady segment.
  setU8(m, kLastCode, 1);
  SynthError err = playPhoneme(m, 0);
  if (err != SynthError::ok) return err;
  setU8(m, kLastCode, 0);
  int n = 0;
  int tens = takeDigit(m);
  if (tens >= 0) {
    n = 10 * tens;
    int units = takeDigit(m);
    if (units >= 0) n += units;
  }
  // Rounds n × 69 / 8 to the nearest whole number. Example: n = 1 gives 8 plus a rounding bit of
  // 1, so 9 periods; n = 15 gives 1035 >> 3 = 129.
  int periods = ((n * 69) >> 3) + (((n * 69) >> 2) & 1);
  if (periods > 0) {
    setU16(m, kRepeatCount, periods);
    setU8(m, kSkipTransition, 0);
    // 128 is the silent midpoint of the unsigned samples.
    for (int i = 0; i < 256; ++i) setU8(m, kPeriod + i, 128);
    setU8(m, kNaturalLength, 96);
    setU8(m, kEmitLength, 96);
    setU8(m, kUnvoiced, 1);
    setU8(m, kNoStartRamp, 0);
    for (;;) {
      // The step guard ends a pause that runs too long, just as it does for phonemes.
      if (!takeStep(m)) return SynthError::runaway;
      EmitResult r = emitPeriod(m);
      if (r.error != SynthError::ok) return r.error;
      if (r.dropped) break;
      std::uint16_t repeat = static_cast<std::uint16_t>(getU16(m, kRepeatCount) - 1);
      setU16(m, kRepeatCount, repeat);
      if (repeat == 0) break;
    }
  }
  // The next phoneme starts without a transition out of the pause.
  setU8(m, kSkipTransition, 1);
  return SynthError::ok;
}

void setTone(BackEndMachine* m, int treble) {
  if (treble == getU16(m, kTone)) return;
  setU16(m, kTone, treble);
  // Switching to treble adds one volume level (2 × 1 - 1); switching to bass takes one away.
  setU16(m, kVolume, clampLevel(getU16(m, kVolume) + 2 * treble - 1));
}

SynthError executeCode(BackEndMachine* m, int code) {
  if (code <= 43) return playPhoneme(m, static_cast<std::uint8_t>(code));
  if (code == kCodeSpeedUp || code == kCodeSpeedDown) {
    int d = takeDigit(m);
    // A missing digit counts as 5. The offset is moved into effect and cleared at the next
    // phoneme, so it lasts for one phoneme only.
    if (d < 0) d = 5;
    setU16(m, kSpeedOffset, static_cast<std::uint16_t>(code == kCodeSpeedUp ? d : -d));
  } else if (isDigitCode(code)) {
    setPitchDigit(m, code);
  } else if (code == kCodePitchUp) {
    // A lower level is a higher voice. Each step is 10, and pitch-up is refused once the level is
    // at or below -51.
    if (getI8(m, kPitchNext) > -51) setU8(m, kPitchNext, getI8(m, kPitchNext) - 10);
  } else if (code == kCodePitchDown) {
    if (getI8(m, kPitchNext) < 71) setU8(m, kPitchNext, getI8(m, kPitchNext) + 10);
  } else if (code >= kCodeSpeedBase && code < kCodeSpeedBase + 10) {
    // S5 and V5 are neutral. Volume also adds the current tone, so treble is one level louder.
    setU16(m, kSpeed, clampLevel(getU16(m, kSpeedParam) + (code - kCodeSpeedBase) - 5));
  } else if (code >= kCodeVolumeBase && code < kCodeVolumeBase + 10) {
    int v = getU16(m, kVolumeParam) + getU16(m, kTone) + (code - kCodeVolumeBase) - 5;
    setU16(m, kVolume, clampLevel(v));
  } else if (code == kCodePause) {
    return playPause(m);
  } else if (code == kCodeTreble || code == kCodeBass) {
    setTone(m, code == kCodeTreble ? 1 : 0);
  } else if (code == kCodePhraseStart) {
    setU8(m, kPhraseStart, 1);
  }
  return SynthError::ok;
}

SynthError runCodes(BackEndMachine* m) {
  for (;;) {
    if (!takeStep(m)) return SynthError::runaway;
    SynthError err = executeCode(m, codeAt(m, codePos(m)));
    if (err != SynthError::ok) return err;
    // A command may have consumed digit codes through takeDigit, so the next position is read
    // after the command has executed.
    int pos = codePos(m) + 1;
    setU16(m, kCodePos, pos);
    int count = getU16(m, kCodeCount);
    if (pos > count) return SynthError::ok;
    // The last code is the 0 that synthesizePhonemes appends, so the piece ends on a transition
    // into silence.
    if (pos == count) setU8(m, kLastCode, 1);
  }
}

// A segment table entry, or kNoSegment for a pair outside the table.
std::uint16_t segmentFor(const std::uint16_t* table, int index) {
  // A pair beyond the table renders nothing for that segment.
  return index < kSegmentTableSize ? table[index] : kNoSegment;
}

}  // namespace

SynthError playPhoneme(BackEndMachine* m, std::uint8_t code) {
  setU8(m, kCurCode, code);
  int prev = getU8(m, kPrevCode);
  int index = prev * kSegmentCodes + code;
  const VoiceTables* voice = m->voice;

  std::uint16_t transition = segmentFor(voice->transition_segments, index);
  // Skipped at the start of a piece, after a pause, and after a code played with kLastCode set.
  if (getU8(m, kSkipTransition) != 1 && transition != kNoSegment) {
    setU8(m, kSilentSegment, prev == 0);
    SynthError err = renderSegment(m, transition);
    if (err != SynthError::ok) return err;
  }
  // Pitch, speed, volume and tone that commands changed since the last phoneme are latched here,
  // between the two segments, so they take effect on this phoneme's steady segment.
  int next = getI8(m, kPitchNext);
  setU8(m, kPitchTarget, next);
  if (getU8(m, kPhraseStart) != 0) {
    setU8(m, kPitchLevel, next);
    setU8(m, kPhraseStart, 0);
  }
  setPitchSpeedAdjust(m, next);
  setU16(m, kSpeedInEffect, getU16(m, kSpeed));
  setU16(m, kSpeedOffsetInEffect, getU16(m, kSpeedOffset));
  setU16(m, kSpeedOffset, 0);
  setSpeedAccumulator(m);
  setU16(m, kVolumeInEffect, getU16(m, kVolume));
  setU16(m, kToneInEffect, getU16(m, kTone));
  setU8(m, kSkipTransition, getU8(m, kLastCode));

  std::uint16_t steady = segmentFor(voice->steady_segments, index);
  // The last code plays no steady segment.
  if (getU8(m, kLastCode) != 1 && steady != kNoSegment) {
    setU8(m, kSilentSegment, code == 0);
    SynthError err = renderSegment(m, steady);
    if (err != SynthError::ok) return err;
  }
  setU8(m, kPrevCode, code);
  return SynthError::ok;
}

SynthError synthesizePhonemes(BackEndMachine* m, const SynthAllocator* allocator,
                              SampleList* samples, const char* text, int length,
                              std::uint8_t tone, std::int16_t pitch, std::int16_t speed,
                              std::int16_t volume) {
  m->samples = samples;
  m->allocator = allocator;
  m->step_count = 0;
  // The parameters are clamped and stored before the length checks, so even an empty text updates
  // them.
  setU16(m, kPitchParam, clampLevel(pitch));
  setU16(m, kSpeedParam, clampLevel(speed));
  setU16(m, kVolumeParam, clampLevel(volume));
  setU16(m, kToneInEffect, tone != 0);
  if (length <= 0) return SynthError::ok;
  // An empty text succeeds with no samples; a length above 255 is rejected.
  if (length > 255) return SynthError::range_error;

  PhonemeParse parse;
  parsePhonemeText(text, length, &parse);
  for (int i = 0; i < parse.count; ++i) setU8(m, codeAddress(i + 1), parse.codes[i]);
  setU16(m, kCodeCount, parse.count);
  // An abandoned piece returns ok and no sound, leaving the count and position of what was parsed
  // in memory.
  setU16(m, kCodePos, parse.bytes_read + 1);
  setU16(m, kPieceLen, length);
  if (parse.abandoned) return SynthError::ok;

  // A trailing code 0 is appended so that every piece ends on silence.
  setU8(m, codeAddress(parse.count + 1), 0);
  setU16(m, kCodeCount, parse.count + 1);
  startPiece(m);
  return runCodes(m);
}

SynthError synthesizeWithRetry(SayContext* context, const char* text, int length,
                               std::uint8_t tone, std::int16_t pitch, std::int16_t speed,
                               std::int16_t volume) {
  BackEndMachine* m = context->back;
  const SynthAllocator* allocator = context->allocator;
  // Allocated before anything is changed, so running out of memory leaves the machine untouched.
  auto* snapshot = static_cast<std::uint8_t*>(allocator->allocate(allocator->state, kMachineMemorySize));
  if (snapshot == nullptr) return SynthError::out_of_memory;
  std::memcpy(snapshot, m->machine_memory, kMachineMemorySize);
  // Samples added past this count by a failed attempt are cut off before the retry.
  std::size_t kept = context->samples->size;

  SynthError err = synthesizePhonemes(m, allocator, context->samples, text, length, tone, pitch,
                                      speed, volume);
  if (err == SynthError::runaway) {
    std::memcpy(m->machine_memory, snapshot, kMachineMemorySize);
    sampleListTruncate(context->samples, kept);
    // Exactly one more attempt is made, with guarded set to 1. A second runaway becomes
    // range_error, so callers never see runaway.
    m->guarded = 1;
    err = synthesizePhonemes(m, allocator, context->samples, text, length, tone, pitch, speed,
                             volume);
    m->guarded = 0;
    if (err == SynthError::runaway) err = SynthError::range_error;
  }
  // The snapshot is released on every path once it has been allocated.
  allocator->release(allocator->state, snapshot, kMachineMemorySize);
  return err;
}
