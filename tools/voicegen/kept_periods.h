// Which periods of a recorded diphone the voice plays. Each side of a
// diphone keeps only the periods nearest its boundary, as many as its kind of
// phone needs: the descriptor lists of the whole voice must fit 64 KiB.
#pragma once

#include "tools/voicegen/cut_diphones.h"
#include "tools/voicegen/phone_kinds.h"

struct Side {
  int first;  // period indices [first, last) of the diphone
  int last;
};

struct KeptPeriods {
  int before;  // periods of the phone before the boundary
  int after;   // and of the phone after it
};

// For a diphone from a phone of kind `a` to one of kind `b`.
KeptPeriods periodsBetween(Kind a, Kind b);
// Before the boundary of a diphone from a phone of kind `k` into a pause.
int periodsIntoPause(Kind k);
// After the boundary of a diphone from a pause into a phone of kind `k`.
int periodsFromPause(Kind k);

// Periods of the middle of a phone played as its steady segment. The lists
// are shared by every left neighbour, so they cost little room: they carry
// the length of the phone that the trimmed diphones leave out.
int middlePeriods(Kind k);
// The same for phoneme `code`.
int middlePeriodsOf(int code);

// The `count` periods of diphone `d` before its boundary, whose first phone
// is of kind `first`.
Side beforeBoundary(const CutDiphone& d, Kind first, int count, bool into_pause);
// The `count` periods after its boundary, whose second phone is of kind `second`.
Side afterBoundary(const CutDiphone& d, Kind second, int count, bool from_pause);
