#include "tools/voicegen/phoneme_table.h"

// Vowel formants are averages for adult male speakers of American English
// from the classic vowel measurements (Peterson & Barney; Hillenbrand et al.),
// rounded. Consonant entries hold the formant loci of their place of
// articulation (where the formants of a neighbouring vowel point to) and the
// frication or burst spectrum of the consonant.

namespace {

using K = PhonemeKind;
using P = Place;

constexpr Formants F(double f1, double f2, double f3, double b1 = 70, double b2 = 100,
                     double b3 = 160) {
  return {f1, f2, f3, b1, b2, b3};
}

// clang-format off
const PhonemeTarget kTargets[kPhonemeCount + 1] = {
// name  kind        place        voiced asp  start                     end                       steady voicing fric  fric_f fric_bw flat  nasal_zero
  {"",   K::vowel,   P::none,     false, false, F(500, 1500, 2500),       F(500, 1500, 2500),       0, 0.0,  0.0,  0,    0,     0.0,  0},
  {"IH", K::vowel,   P::none,     true,  false, F(400, 1920, 2560),       F(400, 1920, 2560),       4, 1.0,  0.0,  0,    0,     0.0,  0},
  {"IX", K::vowel,   P::none,     true,  false, F(420, 1750, 2500),       F(420, 1750, 2500),       2, 0.9,  0.0,  0,    0,     0.0,  0},
  {"EH", K::vowel,   P::none,     true,  false, F(550, 1770, 2480),       F(550, 1770, 2480),       5, 1.0,  0.0,  0,    0,     0.0,  0},
  {"AE", K::vowel,   P::none,     true,  false, F(680, 1700, 2410),       F(680, 1700, 2410),       7, 1.0,  0.0,  0,    0,     0.0,  0},
  {"AH", K::vowel,   P::none,     true,  false, F(620, 1200, 2390),       F(620, 1200, 2390),       5, 1.0,  0.0,  0,    0,     0.0,  0},
  {"AX", K::vowel,   P::none,     true,  false, F(520, 1450, 2450),       F(520, 1450, 2450),       1, 0.85, 0.0,  0,    0,     0.0,  0},
  {"AA", K::vowel,   P::none,     true,  false, F(730, 1090, 2440),       F(730, 1090, 2440),       7, 1.0,  0.0,  0,    0,     0.0,  0},
  {"UH", K::vowel,   P::none,     true,  false, F(450, 1060, 2240),       F(450, 1060, 2240),       4, 1.0,  0.0,  0,    0,     0.0,  0},
  {"OW", K::vowel,   P::none,     true,  false, F(540,  900, 2400),       F(440,  950, 2300),       8, 1.0,  0.0,  0,    0,     0.0,  0},
  {"AO", K::vowel,   P::none,     true,  false, F(600,  880, 2450),       F(600,  880, 2450),       7, 1.0,  0.0,  0,    0,     0.0,  0},
  // Stops: start holds the locus; frication is the burst level.
  {"p",  K::stop,    P::labial,   false, true,  F(200,  800, 2200),       F(200,  800, 2200),       5, 0.0,  0.35, 1100, 1500,  0.6,  0},
  {"PX", K::stop,    P::labial,   false, false, F(200,  800, 2200),       F(200,  800, 2200),       5, 0.0,  0.35, 1100, 1500,  0.6,  0},
  {"t",  K::stop,    P::alveolar, false, true,  F(200, 1750, 2650),       F(200, 1750, 2650),       5, 0.0,  0.8,  3600, 800,   0.2,  0},
  {"TX", K::stop,    P::alveolar, false, false, F(200, 1750, 2650),       F(200, 1750, 2650),       5, 0.0,  0.8,  3600, 800,   0.2,  0},
  {"DX", K::stop,    P::alveolar, true,  false, F(250, 1700, 2600),       F(250, 1700, 2600),       1, 0.0,  0.3,  3500, 900,   0.2,  0},
  {"k",  K::stop,    P::velar,    false, true,  F(200, 1900, 2400),       F(200, 1900, 2400),       5, 0.0,  0.8,  0,    500,   0.1,  0},
  {"KX", K::stop,    P::velar,    false, false, F(200, 1900, 2400),       F(200, 1900, 2400),       5, 0.0,  0.8,  0,    500,   0.1,  0},
  {"b",  K::stop,    P::labial,   true,  false, F(200,  800, 2200),       F(200,  800, 2200),       4, 0.0,  0.25, 1100, 1500,  0.6,  0},
  {"d",  K::stop,    P::alveolar, true,  false, F(200, 1750, 2650),       F(200, 1750, 2650),       4, 0.0,  0.55, 3600, 800,   0.2,  0},
  {"g",  K::stop,    P::velar,    true,  false, F(200, 1900, 2400),       F(200, 1900, 2400),       4, 0.0,  0.55, 0,    500,   0.1,  0},
  // Fricatives: start holds the locus; frication is the noise level. The weak
  // ones (f, TH, v, DH) are louder than in speech: most of their energy lies
  // above the top of our band, and what is left would vanish otherwise.
  {"f",  K::fricative, P::labial,  false, false, F(250, 1000, 2300),      F(250, 1000, 2300),       9, 0.0,  0.35, 3000, 2500,  0.8,  0},
  {"TH", K::fricative, P::dental,  false, false, F(250, 1450, 2600),      F(250, 1450, 2600),       8, 0.0,  0.3,  3400, 2000,  0.8,  0},
  {"s",  K::fricative, P::alveolar, false, false, F(250, 1750, 2650),     F(250, 1750, 2650),       9, 0.0,  1.4,  3700, 1200,  0.05, 0},
  {"SH", K::fricative, P::palatal, false, false, F(250, 2100, 2800),      F(250, 2100, 2800),       8, 0.0,  0.9,  2500, 900,   0.05, 0},
  {"v",  K::fricative, P::labial,  true,  false, F(250, 1000, 2300),      F(250, 1000, 2300),       4, 0.55, 0.22, 3000, 2500,  0.8,  0},
  {"DH", K::fricative, P::dental,  true,  false, F(250, 1450, 2600),      F(250, 1450, 2600),       3, 0.55, 0.2,  3400, 2000,  0.8,  0},
  {"z",  K::fricative, P::alveolar, true, false, F(250, 1750, 2650),      F(250, 1750, 2650),       5, 0.45, 0.6,  3700, 900,   0.05, 0},
  {"ZH", K::fricative, P::palatal, true,  false, F(250, 2100, 2800),      F(250, 2100, 2800),       5, 0.45, 0.55, 2500, 900,   0.05, 0},
  {"l",  K::liquid,  P::alveolar,  true,  false, F(360, 1100, 2700, 80, 120, 200), F(360, 1100, 2700, 80, 120, 200), 3, 0.8, 0.0, 0, 0, 0.0, 0},
  // Nasals: the murmur's formants; the locus comes from the place.
  {"m",  K::nasal,   P::labial,   true,  false, F(270, 1000, 2200, 100, 400, 400), F(270, 1000, 2200, 100, 400, 400), 5, 0.55, 0.0, 0, 0, 0.0, 900},
  {"n",  K::nasal,   P::alveolar, true,  false, F(270, 1500, 2500, 100, 400, 400), F(270, 1500, 2500, 100, 400, 400), 5, 0.55, 0.0, 0, 0, 0.0, 1600},
  {"NG", K::nasal,   P::velar,    true,  false, F(270, 2000, 2700, 100, 400, 400), F(270, 2000, 2700, 100, 400, 400), 5, 0.55, 0.0, 0, 0, 0.0, 2800},
  {"y",  K::glide,   P::palatal,  true,  false, F(280, 2150, 2950, 60, 120, 200), F(280, 2150, 2950, 60, 120, 200), 2, 0.85, 0.0, 0, 0, 0.0, 0},
  {"h",  K::aspirate, P::glottal, false, false, F(500, 1500, 2500, 200, 200, 250), F(500, 1500, 2500, 200, 200, 250), 2, 0.0, 0.0, 0, 0, 0.0, 0},
  {"r",  K::liquid,  P::palatal,  true,  false, F(340, 1100, 1450, 70, 100, 120), F(340, 1100, 1450, 70, 100, 120), 3, 0.85, 0.0, 0, 0, 0.0, 0},
  {"w",  K::glide,   P::labial,   true,  false, F(300,  700, 2200, 60, 100, 160), F(300,  700, 2200, 60, 100, 160), 2, 0.85, 0.0, 0, 0, 0.0, 0},
  {"AY", K::vowel,   P::none,     true,  false, F(720, 1200, 2450),       F(420, 1950, 2550),      10, 1.0,  0.0,  0,    0,     0.0,  0},
  {"EY", K::vowel,   P::none,     true,  false, F(480, 1950, 2560),       F(350, 2200, 2700),       8, 1.0,  0.0,  0,    0,     0.0,  0},
  {"IY", K::vowel,   P::none,     true,  false, F(290, 2250, 2950, 60, 100, 200), F(290, 2250, 2950, 60, 100, 200), 7, 1.0, 0.0, 0, 0, 0.0, 0},
  {"UW", K::vowel,   P::none,     true,  false, F(340, 1000, 2250),       F(310,  870, 2240),       7, 1.0,  0.0,  0,    0,     0.0,  0},
  {"OY", K::vowel,   P::none,     true,  false, F(560,  880, 2450),       F(420, 1950, 2550),      10, 1.0,  0.0,  0,    0,     0.0,  0},
  {"AW", K::vowel,   P::none,     true,  false, F(720, 1300, 2450),       F(460, 1000, 2300),      10, 1.0,  0.0,  0,    0,     0.0,  0},
  {"ER", K::vowel,   P::none,     true,  false, F(490, 1350, 1690),       F(490, 1350, 1690),       6, 1.0,  0.0,  0,    0,     0.0,  0},
};
// clang-format on

}  // namespace

const PhonemeTarget& phonemeTarget(int code) { return kTargets[code]; }

bool isVowel(int code) { return code > 0 && kTargets[code].kind == PhonemeKind::vowel; }

bool isVowelLike(int code) {
  if (code <= 0) return false;
  PhonemeKind k = kTargets[code].kind;
  return k == PhonemeKind::vowel || k == PhonemeKind::liquid || k == PhonemeKind::glide;
}

bool isStop(int code) { return code > 0 && kTargets[code].kind == PhonemeKind::stop; }
bool isFricative(int code) { return code > 0 && kTargets[code].kind == PhonemeKind::fricative; }
bool isNasal(int code) { return code > 0 && kTargets[code].kind == PhonemeKind::nasal; }
