/*
 * Measures stretches of samples: their RMS level, the share of adjacent sample pairs that change
 * sign, and the best normalised correlation of one period with a nearby stretch.
 */
#include "tools/voicegen/period_measures.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLikenessLag = 4;  // samples either way that the likeness may slide

}  // namespace

double rms(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return x.empty() ? 0.0 : std::sqrt(s / x.size());
}

double crossingRate(const std::vector<double>& x) {
  int n = 0;
  for (std::size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
  // Crossings over the pairs: {1, -1, 1} gives 2/2 = 1; fewer than two samples give 0.
  return x.size() > 1 ? double(n) / (x.size() - 1) : 0.0;
}

double likeness(const std::vector<double>& s, long a, long b, long c) {
  long n = b - a;
  double best = -1.0;
  for (long lag = -kLikenessLag; lag <= kLikenessLag; ++lag) {
    long from = c + lag;
    // Offsets that run past either end are skipped; with none left, or silent stretches, the
    // result stays -1.
    if (from < 0 || from + n > static_cast<long>(s.size())) continue;
    double xy = 0, xx = 0, yy = 0;
    for (long i = 0; i < n; ++i) {
      double x = s[static_cast<std::size_t>(a + i)], y = s[static_cast<std::size_t>(from + i)];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}
