#include "tools/voicegen/phoneme_table.h"

namespace {

// The reduced IX and the unaspirated PX, TX and KX have no recordings of
// their own: they speak with those of ih, p, t and k. The flap DX speaks
// with d.
const PhonemeEntry kPhonemes[kPhonemeCount + 1] = {
    {"", "pau"},   {"IH", "ih"}, {"IX", "ih"}, {"EH", "eh"}, {"AE", "ae"}, {"AH", "ah"}, {"AX", "ax"},
    {"AA", "aa"},  {"UH", "uh"}, {"OW", "ow"}, {"AO", "ao"}, {"p", "p"},   {"PX", "p"},  {"t", "t"},
    {"TX", "t"},   {"DX", "d"},  {"k", "k"},   {"KX", "k"},  {"b", "b"},   {"d", "d"},   {"g", "g"},
    {"f", "f"},    {"TH", "th"}, {"s", "s"},   {"SH", "sh"}, {"v", "v"},   {"DH", "dh"}, {"z", "z"},
    {"ZH", "zh"},  {"l", "l"},   {"m", "m"},   {"n", "n"},   {"NG", "ng"}, {"y", "y"},   {"h", "hh"},
    {"r", "r"},    {"w", "w"},   {"AY", "ay"}, {"EY", "ey"}, {"IY", "iy"}, {"UW", "uw"}, {"OY", "oy"},
    {"AW", "aw"},  {"ER", "er"}};

}  // namespace

const PhonemeEntry& phonemeEntry(int code) { return kPhonemes[code]; }
