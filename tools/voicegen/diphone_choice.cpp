#include "tools/voicegen/diphone_choice.h"

#include <algorithm>

#include "tools/voicegen/phone_kinds.h"
#include "tools/voicegen/phoneme_table.h"

namespace {

// Pairs that English never has (h, w or y before a consonant, ng after one)
// are not recorded: they fall back to a near phone.
int substituteFirst(int code) {
  switch (code) {
    case ph::W: return ph::UW;
    case ph::Y: return ph::IY;
    case ph::H: return ph::pause;
    default: return code;
  }
}

int substituteSecond(int code) {
  switch (code) {
    case ph::NG: return ph::N;
    case ph::ER: return ph::R;
    default: return code;
  }
}

}  // namespace

std::string DiphoneName::text() const {
  return std::string(phonemeEntry(first).recorded) + (in_cluster ? "_-_" : "-") + phonemeEntry(second).recorded;
}

DiphoneName chooseDiphone(int from, int to, const CutDiphones& recorded) {
  auto known = [&](const DiphoneName& name) { return recorded.has(name.text()); };
  // A consonant cluster has its own recordings ("s_-_t": s before t in one
  // syllable, the t unaspirated).
  DiphoneName cluster{from, to, true};
  if (isConsonant(kindOf(from)) && isConsonant(kindOf(to)) && known(cluster)) return cluster;
  // h is never recorded before a pause: its release is that before a vowel.
  DiphoneName before_ax{from, ph::AX};
  if (to == ph::pause && !known({from, ph::pause}) && known(before_ax)) return before_ax;
  for (int first : {from, substituteFirst(from)})
    for (int second : {to, substituteSecond(to)})
      if (known({first, second})) return {first, second};
  if (known({ph::pause, to})) return {ph::pause, to};
  return {ph::pause, ph::pause};
}

DiphoneName middleSource(int code, const CutDiphones& recorded) {
  DiphoneName before_pause{code, ph::pause};
  return recorded.has(before_pause.text()) ? before_pause : DiphoneName{code, ph::AX};
}

std::vector<std::string> wantedDiphones() {
  std::vector<std::string> wanted;
  for (int a = 0; a <= kPhonemeCount; ++a) {
    for (int b = 0; b <= kPhonemeCount; ++b)
      for (DiphoneName name : {DiphoneName{a, b}, DiphoneName{a, b, true}, DiphoneName{substituteFirst(a), b},
                               DiphoneName{a, substituteSecond(b)},
                               DiphoneName{substituteFirst(a), substituteSecond(b)}})
        wanted.push_back(name.text());
    wanted.push_back(DiphoneName{a, ph::AX}.text());
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  return wanted;
}
