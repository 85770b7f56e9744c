// The voice's silences carry the faint noise that rounding to 8 bits leaves
// in its speech: a floor that switches off between words and in every stop's
// closure pumps, and a recogniser that tracks the noise floor lost words by
// it (the story sentences' word error rate was 3 points higher without it).
#pragma once

#include "tools/voicegen/eight_bit_periods.h"

// `periods` with every silent period filled with the quiet floor.
PeriodList withQuietFloor(PeriodList periods);
