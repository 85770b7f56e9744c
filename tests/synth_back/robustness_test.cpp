// A plain run whose state has gone wrong may scribble over its own working
// memory, but every access stays inside it and the run always comes back:
// these runs go under the address sanitizer with random states and pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "synth/src/backend_memory.h"
#include "synth/src/segment.h"
#include "tests/synth_back/test_voice.h"

using namespace backmem;

namespace {

// Every pair has a short transition and a steady list of voiced and fixed
// periods of assorted lengths, long and short.
TestVoice busyVoice() {
  TestVoice voice;
  std::uint16_t a = voice.addList({{rampSamples(119, 70), true}, {constantSamples(36, 140), false}});
  std::uint16_t b = voice.addList({{rampSamples(20, 120), true}, {rampSamples(141, 0), false},
                                   {rampSamples(255, 0), true}, {constantSamples(1, 9), true}});
  for (int p = 0; p < 44; ++p)
    for (int c = 0; c < 44; ++c) {
      voice.setTransition(p, c, (p + c) % 2 ? a : b);
      voice.setSteady(p, c, (p + c) % 2 ? b : a);
    }
  return voice;
}

TEST(Robustness, RandomStateStaysInsideTheWorkingMemory) {
  TestVoice voice = busyVoice();
  std::mt19937 rng(2024);
  int played = 0;
  for (int round = 0; round < 200; ++round) {
    BackRig rig(voice.tables());
    rig.attach();
    BackEndMachine* m = rig.machine.get();
    for (std::size_t i = 0; i < kMachineMemorySize; ++i) m->machine_memory[i] = static_cast<std::uint8_t>(rng());
    m->step_count = kStepBudget - 300'000;  // keep each round short
    SynthError err;
    if (round % 2) {
      setU8(m, kPrevCode, rng() % 44);  // a pair that has segments
      setU8(m, kSkipTransition, 0);
      err = playPhoneme(m, static_cast<std::uint8_t>(rng() % 44));
    } else {
      err = emitPeriod(m).error;
    }
    EXPECT_TRUE(err == SynthError::ok || err == SynthError::runaway) << round;
    EXPECT_LE(rig.samples.size, 300'000u) << round;
    played += rig.samples.size > 0;
  }
  // Most rounds reached the output rather than returning early.
  EXPECT_GT(played, 100);
}

TEST(Robustness, RandomPiecesEndOrFailCleanly) {
  TestVoice voice = busyVoice();
  std::mt19937 rng(99);
  const std::string alphabet = "AEIOUHXYWRNGDTSZKPBCVjbdfghklmnprstvwyz0123456789[]/\\!., ";
  BackRig rig(voice.tables());
  for (int round = 0; round < 60; ++round) {
    std::string piece;
    int length = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < length; ++i) piece += alphabet[rng() % alphabet.size()];
    rig.samples.size = 0;
    SynthError err = rig.say(piece.c_str(), static_cast<std::uint8_t>(rng() % 2), static_cast<int>(rng() % 10),
                             static_cast<int>(rng() % 10), static_cast<int>(rng() % 10));
    EXPECT_TRUE(err == SynthError::ok || err == SynthError::range_error) << piece;
  }
}

}  // namespace
