// Whether a period is voiced: a repeating wave, which the back end plays at
// the pitch asked for, or noise, which it plays as it is.
#pragma once

#include <vector>

#include "tools/voicegen/diphone_signal.h"
#include "tools/voicegen/phone_kinds.h"

// Whether each period of `s`, cut at `cuts`, repeats a neighbour's wave.
std::vector<bool> periodicity(const DiphoneSpeech& s, const std::vector<long>& cuts);

// Whether a period of a phone of kind `kind` is voiced, from its `samples`
// and its periodicity.
bool isVoiced(Kind kind, bool periodic, const std::vector<double>& samples);
