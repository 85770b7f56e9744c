// What the voice measures of a stretch of samples: its level, how often it
// crosses zero, and how like another stretch it is.
#pragma once

#include <vector>

double rms(const std::vector<double>& x);

// Zero crossings per sample.
double crossingRate(const std::vector<double>& x);

// The correlation of period [a, b) of `s` with the stretch of as many samples
// that starts at c, the best within a few samples either way: a voiced
// period repeats its neighbour's wave, noise does not.
double likeness(const std::vector<double>& s, long a, long b, long c);
