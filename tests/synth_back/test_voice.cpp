/*
 * Builds small voices for back-end tests and a rig that drives one back-end machine with them.
 * addList encodes each period's samples into waveform_ and appends one six-byte descriptor per
 * period to descriptors_. tables() points the shared VoiceTables at those vectors. Because of
 * that, the pointers it returns must be fetched again after any later addList. CountingAllocator
 * hands itself to its allocation callbacks through iface, and BackRig routes all sample memory
 * through it so tests can check live bytes and inject failures.
 */
#include "tests/synth_back/test_voice.h"

#include <cstdlib>
#include <cstring>

#include "synth/codec/wave_code.h"

// Every transition and steady pair starts as kNoSegment, and every volume row maps byte i to i.
TestVoice::TestVoice()
    : transition_(kSegmentTableSize, kNoSegment), steady_(kSegmentTableSize, kNoSegment) {
  for (auto& row : volume_)
    for (int i = 0; i < 256; ++i) row[i] = static_cast<std::uint8_t>(i);
}

std::uint16_t TestVoice::addList(const std::vector<Period>& periods) {
  // The returned offset is the byte index in descriptors_ where this list begins.
  auto offset = static_cast<std::uint16_t>(descriptors_.size());
  for (const Period& p : periods) {
    // encodePeriod appends to waveform_ and returns a position. Its bytes are stored as bits
    // 16–23, a zero, the low byte, then bits 8–15; for example 0x012345 gives 01 00 45 23.
    std::size_t wave = encodePeriod(p.samples.data(), p.samples.size(), waveform_);
    descriptors_.push_back(static_cast<std::uint8_t>(wave >> 16));
    descriptors_.push_back(0);
    descriptors_.push_back(static_cast<std::uint8_t>(wave));
    descriptors_.push_back(static_cast<std::uint8_t>(wave >> 8));
    // The voiced and unvoiced flag bytes differ only in bit 0x80.
    descriptors_.push_back(p.voiced ? 0x84 : 0x04);
    descriptors_.push_back(static_cast<std::uint8_t>(p.samples.size()));
  }
  // Each list, including an empty one, ends with 0 followed by kDescriptorEnd.
  descriptors_.push_back(0);
  descriptors_.push_back(kDescriptorEnd);
  return offset;
}

std::uint16_t TestVoice::addEmptyList() { return addList({}); }

// The pointers are refreshed on every call because the vectors may have moved since the last one.
const VoiceTables* TestVoice::tables() {
  tables_.transition_segments = transition_.data();
  tables_.steady_segments = steady_.data();
  tables_.segment_descriptors = descriptors_.data();
  tables_.segment_descriptors_size = descriptors_.size();
  tables_.waveform_data = waveform_.data();
  tables_.waveform_data_size = waveform_.size();
  tables_.volume_tables = volume_;
  return &tables_;
}

std::vector<std::uint8_t> rampSamples(int n, int start) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(start + i));
  return v;
}

namespace {
// fail_after of 0 fails at once; a positive value counts down; -1 never fails. With 2, two
// allocations succeed and the third returns nullptr without touching live.
void* countingAllocate(void* state, std::size_t size) {
  auto* a = static_cast<CountingAllocator*>(state);
  if (a->fail_after == 0) return nullptr;
  if (a->fail_after > 0) --a->fail_after;
  a->live += static_cast<long long>(size);
  return std::malloc(size);
}
// This subtracts the size the caller passes, so live returns to zero only if every release gives
// the size that was allocated.
void countingRelease(void* state, void* block, std::size_t size) {
  auto* a = static_cast<CountingAllocator*>(state);
  a->live -= static_cast<long long>(size);
  std::free(block);
}
}  // namespace

CountingAllocator::CountingAllocator() : iface{countingAllocate, countingRelease, this} {}

BackRig::BackRig(const VoiceTables* voice) : machine(new BackEndMachine) {
  backEndInit(machine.get(), voice, nullptr, 0);
  // The context binds this machine, this allocator and these samples for say().
  context = SayContext{machine.get(), &alloc.iface, &samples};
}

// Samples are freed through the same counting allocator, so live bytes balance.
BackRig::~BackRig() { sampleListFree(&samples, &alloc.iface); }

// Must be called before renderSegment or emitPeriod are called directly; say() does not need it.
void BackRig::attach() {
  machine->samples = &samples;
  machine->allocator = &alloc.iface;
  machine->step_count = 0;
}

SynthError BackRig::say(const char* text, std::uint8_t tone, int pitch, int speed, int volume) {
  // The length comes from strlen, so text must be NUL-terminated; pitch, speed and volume are
  // narrowed to 16 bits.
  return synthesizeWithRetry(&context, text, static_cast<int>(std::strlen(text)), tone,
                             static_cast<std::int16_t>(pitch), static_cast<std::int16_t>(speed),
                             static_cast<std::int16_t>(volume));
}
