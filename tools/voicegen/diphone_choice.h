// Which recorded diphone speaks a pair of phonemes. The database names its
// diphones by their recorded phones: "s-t", or "s_-_t" for the two in one
// syllable.
#pragma once

#include <string>
#include <vector>

#include "tools/voicegen/cut_diphones.h"

struct DiphoneName {
  int first;   // phoneme codes: the diphone joins their recorded phones
  int second;
  bool in_cluster = false;  // both in one syllable

  std::string text() const;  // the name in the database
};

// The diphone played for `to` after `from`, from those `recorded`.
DiphoneName chooseDiphone(int from, int to, const CutDiphones& recorded);

// The diphone whose first half holds the middle of phoneme `code`: the phone
// before a pause, or before ax where it is never recorded before a pause.
DiphoneName middleSource(int code, const CutDiphones& recorded);

// Every diphone the two choices above may name, sorted.
std::vector<std::string> wantedDiphones();
