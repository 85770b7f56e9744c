// The voice made of recorded diphones: for each pair of phoneme codes, the
// periods of the transition and of the steady segment, cut at the pitch marks
// of the recordings and scaled to unsigned 8-bit samples.
//
// The back end plays, for phoneme b after a, T[a][b] and then S[a][b]; a
// piece starts with S[0][first] alone and ends with T[last][0]. So:
//   T[a][b]  the diphone a-b around its boundary: the end of a and the start
//            of b, with the formant transitions, bursts and aspiration;
//   S[a][b]  a short stretch from the middle of b, the same for every a != 0;
//   S[0][b]  b's start after silence (the diphone from the pause), then that
//            stretch;
//   T[0][b]  a short silence (after a pause within a piece);
//   T[a][0]  a's end into silence;
//   S[a][0]  the silence of a pause.
// Every silence carries a quiet floor: the faint noise that the 8-bit
// rounding leaves in the speech around it.
// Each side of a diphone keeps only the periods nearest its boundary, as many
// as the kind of phone needs: the descriptor lists of the whole voice must
// fit 64 KiB.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/voicegen/diphone_signal.h"

struct Period {
  bool voiced = false;
  std::vector<std::uint8_t> samples;
};
using PeriodList = std::vector<Period>;

class RecordedVoice {
 public:
  // Reads and resynthesises every diphone the tables use; false with `error`
  // set when the database is missing or bad.
  bool load(const std::string& database_path, std::string& error);
  PeriodList transition(int from, int to) const;  // T[from][to]
  PeriodList steady(int from, int to) const;      // S[from][to]

 private:
  struct Side {
    int first;  // period indices [first, last) of the diphone
    int last;
  };
  std::string diphoneFor(int from, int to) const;
  bool loadDiphone(const std::string& name, const DiphoneStore& store, std::string& error);
  // Which end of a side lies toward the middle of its phone, where it meets
  // the phone's steady periods.
  enum class Middle { none, first, last };
  // `neighbour` is the phone on the other side of the diphone's boundary.
  void appendPeriods(PeriodList& out, const std::string& diphone, Side side, int code,
                     Middle middle = Middle::none, int neighbour = 0) const;
  double edgeNoiseGain(int neighbour) const;
  double joinRatio(const std::string& diphone, Side side, int code, Middle middle) const;
  Side beforeBoundary(const std::string& diphone, int count, bool into_pause) const;
  Side afterBoundary(const std::string& diphone, int count, bool from_pause) const;
  PeriodList transitionPeriods(int from, int to) const;
  PeriodList steadyPeriods(int from, int to) const;
  PeriodList body(int code) const;
  std::string bodySource(const std::string& phone) const;
  void levelPhones();

  struct Diphone {
    DiphoneSpeech speech;
    std::vector<long> cuts;      // period k is samples [cuts[k], cuts[k + 1])
    std::vector<double> levels;  // RMS of each period
    std::vector<bool> periodic;  // whether it repeats a neighbour's wave
  };
  std::map<std::string, Diphone> diphones_;
  std::unique_ptr<Resampler> resampler_;
  double gain_ = 1.0;  // linear sample value to 8-bit steps
  std::vector<double> phone_gains_;  // by phoneme code, on top of gain_
  std::vector<double> body_levels_;  // by phoneme code: RMS of the steady periods times gain_, or 0
};
