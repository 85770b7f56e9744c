// Number, date, time and money reading, through the real scanner.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "synth/src/front_hooks.h"
#include "synth/src/numbers.h"
#include "tests/synth_lts/scan_text.h"

namespace {

TEST(NumberReading, CardinalsAndYears) {
  expectReadings({
      {"0", "zIHrOW"},
      {"00", "zIHrOW"},
      {"007", "sEHvIXn"},
      {"15", "fIHftIYn"},
      {"16", "sIHkstIYn"},
      {"18", "EYttIYn"},
      {"20", "twEHnIY"},
      {"21", "twEHnIYwAHn"},
      {"1234", "twEHlvTHERDXIYfAOr"},
      {"1905", "nAAyntIYnfAYv"},
      {"1900", "nAAyntIYnhAHndrIXd "},
      {"2000", "tUWTHAWzAXnd "},
      {"2005", "tUWTHAWzAXnd fAYv"},
      {"1000000", "wAHnmIHlyAXn "},
      {"3.14", "THrIYpOYntwAHnfAOr"},
  });
}

TEST(NumberReading, CommaGroupsAndPeriodsTurnTheYearReadingOff) {
  expectReadings({
      {"1,234", "wAHnTHAWzAXnd tUWhAHndrAXdTHERDXIYfAOr"},
      {"1,2", "twEHlv"},
      // At the end of a sentence the period follows the digits directly.
      {"1984.", "wAHnTHAWzAXnd nAAynhAHndrAXdEYDXIYfAOr. "},
      {"$1984", "wAHnTHAWzAXnd nAAynhAHndrAXdEYDXIYfAOrdAAlERz"},
  });
}

TEST(NumberReading, LongDigitRuns) {
  std::string d36 = "123" + std::string(33, '0');
  std::string d37 = "1" + std::string(36, '0');
  std::string zeros;
  for (int i = 0; i < 36; ++i) zeros += "zIHrOW";
  expectReadings({
      {d36.c_str(), "wAHnhAHndrAXdtwEHnIYTHrIYdIXsIHlyAXn "},
      {d37.c_str(), ("wAHn" + zeros).c_str()},
  });
  // 120 digits read one by one need more phoneme text than one token may
  // carry into the next pass. The scanner alone, with no driver to speak the
  // full pass, cannot go on (the driver can: see the driver tests).
  EXPECT_EQ(scanText(std::string(120, '7')).status, SynthError::range_error);
}

TEST(NumberReading, Ordinals) {
  expectReadings({
      {"1ST", "fERst"},
      {"1st", "fERst"},
      {"2D", "sEHkAXnd"},
      {"2ND", "sEHkAXnd"},
      {"3RD", "THERd"},
      {"4TH", "fAOrTH"},
      {"9TH", "nAAynTH"},
      {"11ST", "IXlEHvIXnTH"},
      {"12ND", "twEHlfTH"},
      {"20TH", "twEHnIYAXTH"},
      {"22ND", "twEHnIYsEHkAXnd"},
      {"100TH", "wAHnhAHndrAXdTH"},
      {"1000TH", "wAHnTHAWzAXnd TH"},
      // Not a suffix for 2: twelve, then the letters read again as a word
      // (no vowel in an all-capital text: spelled).
      {"12TH", "twEHlvtIYEYCH"},
  });
}

TEST(NumberReading, Dates) {
  const char* christmas87 = "dIXsEHmbERtwEHnIYfAYvnAAyntIYnEYDXIYsEHvIXn";
  expectReadings({
      {"12/25/87", christmas87},
      {"12-25-87", christmas87},
      {"12/25/1987", christmas87},
      {"1/2/3", "jAEnyUHEHr[IYtUWnAAyntIYnTHrIY"},
      // No month 13: thirteen, then a fraction cut short by the second slash.
      {"13/1/85", "THERtIYn wAHn/EYDXIYfAYv"},
      {"12/25/2001", "twEHlv twEHnIYfAYv/tUWTHAWzAXnd wAHn"},
  });
}

TEST(NumberReading, Times) {
  expectReadings({
      {"10:30", "tEHnTHERDXIY"},
      {"0:05", "zIHrOWfAYv"},
      {"12:00", "twEHlvzIHrOW"},
      {"10:30:05", "tEHnTHERDXIYAEndfAYvsEHkAXndz"},
      {"25:00", "twEHnIYfAYvzIHrOW"},
      // Seconds past 99 have no two-digit words: they are read as a number.
      {"10:30:150", "tEHnTHERDXIYAEndwAHnhAHndrAXdfIHfdIYsEHkAXndz"},
  });
}

TEST(NumberReading, Money) {
  expectReadings({
      {"$5", "fAYvdAAlERz"},
      {"$1", "wAHndAAlER"},
      {"$5.50", "fAYvdAAlERzAXndfIHfdIYsEHnts"},
      {"$5.00", "fAYvdAAlERz"},
      {"$1.01", "wAHndAAlERAXndwAHnsEHnt"},
      {"$1,000", "wAHnTHAWzAXnd dAAlERz"},
      {"$.05", "fAYvsEHnts"},
      {"$.01", "wAHnsEHnt"},
      {"$.1", "wAHnsEHnts"},
  });
}

TEST(NumberReading, Fractions) {
  expectReadings({
      {"1/2", "wAHnhAEf"},
      {"3/2", "THrIYhAEvz"},
      {"2/3", "tUWTHERdz"},
      {"3/4", "THrIYfAOrTHs"},
      {"1/4", "wAHnfAOrTH"},
      {"2 3/4", "tUWAXndTHrIYfAOrTHs"},
  });
}

TEST(NumberReading, RangesGroupsAndMinusSigns) {
  expectReadings({
      {"10-20", "tEHn twEHnIY"},
      {"1-2", "wAHn tUW"},
      {"555-1234", "fAYvfAYvfAYv wAHntUWTHrIYfAOr"},
      {"500-100", "fAYvhAHndrAXd wAHnhAHndrAXd"},
      {"1984-1985", "wAHnnAAynEYtfAOr wAHnnAAynEYtfAYv"},
      {"-5", "mAYnAXsfAYv"},
      {"5 - 3", "fAYvmAYnAXsTHrIY"},
      {"1ST - 5TH", "fERstTHrUWfIHfTH"},
  });
}

TEST(NumberReading, PluralS) {
  expectReadings({
      {"1990'S", "nAAyntIYnnAAyndIYz"},
      {"1990's", "nAAyntIYnnAAyndIYz"},
      {"6'S", "sIHksAXz"},
  });
}

// --- speakNumber and digitStringValue on their own

struct Machine {
  std::unique_ptr<FrontEndMachine> m = std::make_unique<FrontEndMachine>();
  Machine() {
    initFrontEnd(*m, 1);
    m->phoneme_buffer.clear();
  }
  static CountedBuffer digits(std::string_view s) {
    CountedBuffer b;
    b.clear();
    for (char c : s) b.push(static_cast<std::uint8_t>(c));
    return b;
  }
  std::string speak(std::string_view s, NumberMode mode) {
    m->phoneme_buffer.clear();
    EXPECT_EQ(speakNumber(*m, digits(s), mode), SynthError::ok);
    return std::string(m->phoneme_buffer.text());
  }
};

TEST(SpeakNumber, Modes) {
  Machine t;
  EXPECT_EQ(t.speak("500", NumberMode::grouped), "fAYvhAHndrAXd");
  EXPECT_EQ(t.speak("501", NumberMode::grouped), "fAYvzIHrOWwAHn");
  EXPECT_EQ(t.speak("7", NumberMode::grouped), "sEHvIXn");
  EXPECT_EQ(t.speak("20", NumberMode::digits), "tUWzIHrOW");
  EXPECT_EQ(t.speak("0", NumberMode::ordinal), "zIHrOWTH");
  EXPECT_EQ(t.speak("30", NumberMode::ordinal), "THERDXIYAXTH");
  EXPECT_EQ(t.speak("16", NumberMode::ordinal), "sIHkstIYnTH");
  EXPECT_EQ(t.speak("", NumberMode::cardinal), "");
}

TEST(SpeakNumber, AVeryLongNumberStopsOnceTheOverflowPassesItsShare) {
  Machine t;
  // The pass is full: everything goes to the overflow buffer.
  t.m->phoneme_buffer.clear();
  for (int i = 0; i < kPassTextLimit; ++i) t.m->phoneme_buffer.push(' ');
  ASSERT_EQ(speakNumber(*t.m, Machine::digits(std::string(36, '9')), NumberMode::cardinal), SynthError::ok);
  std::string overflow(t.m->overflowText());
  // Four groups (decillion down to septillion) pass 150 characters.
  EXPECT_EQ(overflow.size(), 157u);
  EXPECT_EQ(overflow.substr(overflow.size() - 13), "sEHptIHlyAXn ");
}

TEST(DigitStringValue, WrapsAndRejectsNonDigits) {
  struct V {
    const char* s;
    std::uint16_t v;
  };
  for (V c : {V{"", 0}, V{"0", 0}, V{"42", 42}, V{"65535", 65535}, V{"65536", 0}, V{"65537", 1},
              V{"12a", 0}, V{" 1", 0}}) {
    EXPECT_EQ(digitStringValue(Machine::digits(c.s)), c.v) << c.s;
  }
}

}  // namespace
