// Runs a text through the real scanner (translateText) and collects the
// phoneme text it writes, as the driver would for one pass.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "synth/src/front_machine.h"
#include "synth/src/scanner.h"

struct ScanResult {
  std::string text;  // the phoneme buffer followed by any overflow
  SynthError status;
};

inline ScanResult scanText(std::string_view chunk) {
  auto m = std::make_unique<FrontEndMachine>();
  initFrontEnd(*m, 1);
  m->chunk = {reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::uint16_t>(chunk.size())};
  bool lower = false;
  for (char c : chunk) lower = lower || (c >= 'a' && c <= 'z');
  m->setChunkHasLower(lower ? 1 : 0);
  m->setInputPos(1);
  m->setWordAllCaps(1);
  m->setMoneyFlag(0);
  m->setScanState(ScanState::end_of_chunk);
  m->phoneme_buffer.clear();
  nextInputChar(*m);
  ScanResult r{"", SynthError::ok};
  for (std::size_t guard = 0; guard <= chunk.size() + 1; ++guard) {
    r.status = translateText(*m);
    if (r.status != SynthError::ok || m->scanState() == ScanState::end_of_chunk) break;
  }
  r.text = std::string(m->phoneme_buffer.text()) + std::string(m->overflowText());
  return r;
}

// A text and the exact phoneme text the scanner must write for it.
struct ReadingCase {
  std::string text;
  std::string phonemes;
};

inline void expectReadings(const std::vector<ReadingCase>& cases) {
  for (const ReadingCase& c : cases) {
    ScanResult r = scanText(c.text);
    EXPECT_EQ(r.status, SynthError::ok) << c.text;
    EXPECT_EQ(r.text, c.phonemes) << c.text;
  }
}
