// The phoneme texts of the number words.
#pragma once

#include <string_view>

namespace number_words {

// Entries 0 to 15 are read by index. Teens from 16 up take entry v - 10 plus kTeen, so 17 is entry
// 7 followed by kTeen.
inline constexpr std::string_view kCardinal[16] = {
    "zIHrOW", "wAHn", "tUW",  "THrIY",     "fAOr", "fAYv",  "sIHks",    "sEHvIXn",
    "EYt",    "nAAyn", "tEHn", "IXlEHvIXn", "twEHlv", "THERtIYn", "fAOrtIYn", "fIHftIYn"};
// Only digits 0 to 5 have their own ordinal form. From 6 up, digitRule says the kCardinal entry
// and then kTh.
inline constexpr std::string_view kOrdinal[6] = {"zIHrOWTH", "fERst", "sEHkAXnd",
                                                 "THERd",    "fAOrTH", "fIHfTH"};
// Twenty to ninety.
inline constexpr std::string_view kTens[8] = {"twEHnIY", "THERDXIY",   "fAOrDXIY", "fIHfdIY",
                                              "sIHkstIY", "sEHvIXndIY", "EYDXIY",   "nAAyndIY"};
// Million (k = 2) to decillion (k = 11), for k = digits after the group / 3.
inline constexpr std::string_view kScaleStems[10] = {"m",     "b",      "tr",   "kwAAdr", "kwIXnt",
                                                     "sEHkst", "sEHpt", "AAkt", "nOWn",   "dIXs"};
// tryDate indexes this with month - 1, only after checking that the month lies in 1 to 12.
inline constexpr std::string_view kMonths[12] = {
    "jAEnyUHEHr[IY", "fEHbyUHEHr[IY", "mAArCH",      "EYprAXl",     "mEY",        "jUWn",
    "jAXlAY",        "AOgAXst",       "sIXptEHmbER", "AAktOWbER",   "nOWvEHmbER", "dIXsEHmbER"};

inline constexpr std::string_view kHundred = "hAHndrAXd";
// Said only by year() when the last two digits are 00 and the first is not 0, so 1900 reads as
// nineteen hundred.
inline constexpr std::string_view kYearHundred = "hAHndrIXd ";
inline constexpr std::string_view kThousand = "THAWzAXnd ";
// Follows a kScaleStems entry whenever a group has six or more digits after it.
inline constexpr std::string_view kIllion = "IHlyAXn ";
inline constexpr std::string_view kTeen = "tIYn";
// Before this is added to an ordinal teen whose text ends in 'v', that byte is turned into 'f',
// giving twelfth.
inline constexpr std::string_view kTh = "TH";
inline constexpr std::string_view kSchwa = "AX";
inline constexpr std::string_view kNineteen = "19";
inline constexpr std::string_view kAnd = "AEnd";
inline constexpr std::string_view kSeconds = "sEHkAXndz";
inline constexpr std::string_view kAndShort = "AXnd";
inline constexpr std::string_view kHalfStart = "hAE";
inline constexpr std::string_view kHalfEnd = "f";
// readFraction uses kHalfEnd for a numerator of exactly 1 and this for any other numerator.
inline constexpr std::string_view kHalvesEnd = "vz";
inline constexpr std::string_view kDollar = "dAAlER";
inline constexpr std::string_view kCent = "sEHnt";
inline constexpr std::string_view kPoint = "pOYnt";
inline constexpr std::string_view kS = "s";
inline constexpr std::string_view kZ = "z";
// Separates each later dash group or fraction part from the spoken number before it.
inline constexpr std::string_view kBlank = " ";

}  // namespace number_words
