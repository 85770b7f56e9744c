// The voice made of recorded diphones: for each pair of phoneme codes, the
// periods of the transition and of the steady segment.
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
// Every silence carries the quiet floor (quiet_floor.h).
#pragma once

#include <string>

#include "tools/voicegen/cut_diphones.h"
#include "tools/voicegen/diphone_choice.h"
#include "tools/voicegen/eight_bit_periods.h"
#include "tools/voicegen/kept_periods.h"
#include "tools/voicegen/phone_levels.h"

class RecordedVoice {
 public:
  // Reads and resynthesises every diphone the tables use; false with `error`
  // set when the database is missing or bad.
  bool load(const std::string& database_path, std::string& error);
  PeriodList transition(int from, int to) const;  // T[from][to]
  PeriodList steady(int from, int to) const;      // S[from][to]

 private:
  // Appends the periods of `side` of diphone `name` that speak phoneme
  // `code`; `neighbour` is the phoneme on the other side of its boundary.
  void appendPeriods(PeriodList& out, const DiphoneName& name, Side side, int code, Middle middle = Middle::none,
                     int neighbour = 0) const;
  PeriodList transitionPeriods(int from, int to) const;
  PeriodList steadyPeriods(int from, int to) const;
  PeriodList middleOf(int code) const;

  CutDiphones recorded_;
  PhoneLevels levels_;
};
