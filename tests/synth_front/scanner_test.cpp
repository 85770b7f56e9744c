// The scanner's symbol, punctuation, quote and blank paths, as input text to
// the exact phoneme text of one pass (before intonation).
#include <gtest/gtest.h>

#include <string>

#include "synth/src/scanner.h"
#include "tests/synth_front/front_fixture.h"

namespace {

struct Case {
  const char* text;
  const char* phonemes;
};

void expectPasses(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    FrontFixture f;
    EXPECT_EQ(f.pass(c->text), c->phonemes) << "text: " << c->text;
  }
}

TEST(Scanner, SymbolTable) {
  const Case cases[] = {
      {"#", "nAHmbER"},
      {"%", "pERsEHnt"},
      {"&", "AXn"},
      {")", " klOWzpEHrIXn "},
      {"*", "tAYmz."},
      {"+", "plAHs"},
      {",", "  "},
      {"=", "IYkwAXlz"},
      {"@", "AEt"},
      {"^", "rEYzdtUWDHAXpAWERAXv"},
      {"$", ""},
      {":", ""},
      {":=", "IXzAXsAYnd "},     // the = is used up
      {":=+", "IXzAXsAYnd plAHs"},
      {">", ""},                 // > at the end of the chunk
      {">!", "!"},               // > before anything else says nothing
      {"> !", "IXzgrEYDXERDHAEn !"},
      {">=", "IXzgrEYDXERDHAEnAOrIYkwAXltUW "},
      {">>", ""},                // no run open: nothing changes
      // Every other byte is copied as it is.
      {"!?;[]_'`{|}~", "!?;[]_'`{|}~"},
      {"/", "/"},
      {"\\", "\\"},
      {"/\\", ""},  // a copied backslash cancels the slash before it
      {"\\/", ""},
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, BlanksAndControlBytes) {
  const Case cases[] = {
      {"!  !", "! !"},        // the first blank of a run is the word gap
      {"!   !", "!  !"},
      {"! !", "!!"},
      {"!\t\n!", "! !"},      // control bytes act as blanks
      {"!\x01\x1f!", "! !"},
      {"   ", "  "},
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, BlankOnlyChunkEndsInTheFirstCall) {
  FrontFixture f;
  std::string out;
  ASSERT_EQ(f.pass(" \t ", &out), SynthError::ok);
  EXPECT_EQ(f.machine().scanState(), ScanState::end_of_chunk);
  EXPECT_EQ(out, "  ");
}

// Bytes from 127 up have no reading: a run of them is a word break, read as
// one blank would be. Each text is spoken exactly as its plain form.
TEST(Scanner, TypographicBytesAreWordBreaks) {
  struct Typographic {
    const char* text;
    const char* spoken_as;
  } cases[] = {
      {"I\xe2\x80\x99M HERE.", "I M HERE."},                  // right single quote
      {"DON\xe2\x80\x98T", "DON T"},                           // left single quote
      {"\xe2\x80\x9cHELLO\xe2\x80\x9d SHE SAID", "HELLO SHE SAID"},  // double quotes
      {"ONE \xe2\x80\x93 TWO", "ONE TWO"},                      // en dash
      {"ONE\xe2\x80\x94TWO", "ONE TWO"},                        // em dash
      {"WAIT\xe2\x80\xa6 NOW", "WAIT NOW"},                     // ellipsis
      {"10\xc2\xa0KM", "10 KM"},                                 // no-break space
      {"CAF\xc3\xa9 OK", "CAF OK"},                              // e acute
      {"HI \xf0\x9f\x98\x80 THERE", "HI THERE"},               // an emoji
      {"HI\xf0\x9f\x98\x80", "HI"},                            // at the end of the chunk
      {"\xf0\x9f\x98\x80", ""},
      {"A\x7f\x80\xff!", "A !"},                                // DEL and stray bytes
      {"A  \xe2\x80\x94  B", "A   B"},  // each blank run around it keeps its pause
      {"5\xe2\x80\x99-3", "5 -3"},                              // the minus still follows the number
  };
  for (const Typographic& c : cases) {
    FrontFixture typographic, plain;
    std::string out = typographic.pass(c.text);
    EXPECT_EQ(out, plain.pass(c.spoken_as)) << "text: " << c.text;
    for (unsigned char b : out) EXPECT_LT(b, 127) << "text: " << c.text;
  }
}

TEST(Scanner, RawPhonemeRunsKeepTheirBytes) {
  FrontFixture f;
  EXPECT_EQ(f.pass("<<~AA\xe2\x80\x99>"), "#AA\xe2\x80\x99@");
}

TEST(Scanner, PeriodRule) {
  const Case cases[] = {
      {".", ". "},                 // at the end of the chunk
      {"!.", "!. "},
      {".!", ". !"},               // no blank after it
      {".  !", ".  !"},            // a sentence end: ". " and one blank for the second blank
      {". !", "!"},                // one blank and a character: an abbreviation
      {".\" !", "kwOWt //!"},      // quotes between the period and the blank
      {".' !", "'!"},
      {".\"", ". kwOWt //"},       // the quote run reaches the end
      {". \x01", ".  "},           // blank then a control byte (itself a blank)
      {". ", ". "},                // blank then nothing
      {".,", "  "},                // a dot before a comma says nothing
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, MinusRuleWithoutNumbers) {
  const Case cases[] = {
      {"-", ""},
      {"-!", "!"},
      {"-.", "mAYnAXs. "},   // minus before a period at the start of the chunk
      {"!-.", "!mAYnAXs. "}, // after a byte that is no letter
      {"\xc3-.", "mAYnAXs. "},  // a byte of 128 or more before it is no letter
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, ParenthesisWithoutDigits) {
  const Case cases[] = {
      {"(", " OWpIXn pEHrIXn "},
      {"(!)", " OWpIXn pEHrIXn ! klOWzpEHrIXn "},
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, QuotesToggleAndRaiseTheContour) {
  const Case cases[] = {
      {"\"!\"", "kwOWt //!\\\\ AHnkwOWt"},
      // An empty quotation: the backslashes cancel the slashes.
      {"\"\"", "kwOWt  AHnkwOWt"},
      // A third mark opens a new quotation.
      {"\"!\"!\"", "kwOWt //!\\\\ AHnkwOWt!kwOWt //"},
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, QuoteOpenedInOneCallClosesInTheNext) {
  FrontFixture f;
  EXPECT_EQ(f.pass("\"!"), "kwOWt //!");
  EXPECT_EQ(f.machine().quoteOpen(), 1);
  EXPECT_EQ(f.pass("!\""), "!\\\\ AHnkwOWt");
  EXPECT_EQ(f.machine().quoteOpen(), 0);
  // Applying settings closes a quotation that was left open.
  EXPECT_EQ(f.pass("\"!"), "kwOWt //!");
  applyFrontSettings(f.machine(), 0, 0, 5, 5, 5);
  EXPECT_EQ(f.pass("\"!"), "kwOWt //!");
}

TEST(Scanner, DollarSetsMoneyFlagUntilTheNextPass) {
  FrontFixture f;
  std::string out;
  ASSERT_EQ(f.pass("$!", &out), SynthError::ok);
  EXPECT_EQ(f.machine().moneyFlag(), 1);
  ASSERT_EQ(f.pass("!", &out), SynthError::ok);
  EXPECT_EQ(f.machine().moneyFlag(), 0);
}

TEST(Scanner, NextInputCharNormalisesAndTracksCase) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  m.chunk = {reinterpret_cast<const std::uint8_t*>("a\tZ\xe9"), 4};
  m.setInputPos(1);
  m.setWordAllCaps(1);
  nextInputChar(m);
  EXPECT_EQ(m.currentChar(), 'A');
  EXPECT_EQ(m.wordAllCaps(), 0);
  m.setWordAllCaps(1);
  nextInputChar(m);
  EXPECT_EQ(m.currentChar(), ' ');
  nextInputChar(m);
  EXPECT_EQ(m.currentChar(), 'Z');
  nextInputChar(m);
  EXPECT_EQ(m.currentChar(), 0xe9);
  EXPECT_EQ(m.wordAllCaps(), 1);
  nextInputChar(m);
  EXPECT_EQ(m.currentChar(), 0);
  EXPECT_EQ(m.inputPos(), 6);
}

TEST(Scanner, ReadTokenCutsAt120) {
  FrontFixture f;
  FrontEndMachine& m = f.machine();
  std::string digits(130, '7');
  m.chunk = {reinterpret_cast<const std::uint8_t*>(digits.data()), static_cast<std::uint16_t>(digits.size())};
  m.setInputPos(1);
  nextInputChar(m);
  ASSERT_EQ(readToken(m, m.number_buffer, kDigitClass), SynthError::ok);
  EXPECT_EQ(m.number_buffer.count(), 120);
  EXPECT_EQ(m.currentChar(), '7');  // the rest is left for the next token
  EXPECT_EQ(m.inputPos(), 122);
}

TEST(Scanner, ReadTokenSetsWordHasVowel) {
  struct VowelCase {
    const char* text;
    int has_vowel;
  } cases[] = {{"BRR", 0}, {"BRY", 1}, {"xoz", 1}};
  const CharClass letters = makeCharClass("AZ");
  for (const VowelCase& c : cases) {
    FrontFixture f;
    FrontEndMachine& m = f.machine();
    m.chunk = {reinterpret_cast<const std::uint8_t*>(c.text), 3};
    m.setInputPos(1);
    m.setWordHasVowel(0);
    nextInputChar(m);
    ASSERT_EQ(readToken(m, m.word_window, letters), SynthError::ok);
    EXPECT_EQ(m.wordHasVowel(), c.has_vowel) << c.text;
    EXPECT_EQ(m.word_window.count(), 3);
  }
}

}  // namespace

namespace {

// The scanner's own rules around digits; the number words come from the
// number reader.
TEST(Scanner, PunctuationAroundNumbers) {
  const Case cases[] = {
      {"3.14", "THrIYpOYntwAHnfAOr"},
      {".5", "pOYntfAYv"},                    // a period before a digit at the start
      {"$.05", "fAYvsEHnts"},                 // cents: cardinal, "sEHnt", "s"
      {"$.01", "wAHnsEHnt"},                  // one cent: no "s"
      {"-5", "mAYnAXsfAYv"},
      {"!-5", "!mAYnAXsfAYv"},
      {"5 - 3", "fAYvmAYnAXsTHrIY"},          // after a number: minus
      {"1ST - 5TH", "fERstTHrUWfIHfTH"},      // after an ordinal: through
      {"(555)", "fAYvfAYvfAYv"},              // an area code uses up the ")"
      {"(500)", "fAYvhAHndrAXd"},
      {"(12)", " OWpIXnpEHrIXn twEHlv klOWzpEHrIXn "},
      {"(12.5)", " OWpIXnpEHrIXn twEHlvpOYntfAYv klOWzpEHrIXn "},
      {"(1234)", " OWpIXnpEHrIXn twEHlvTHERDXIYfAOr klOWzpEHrIXn "},  // four digits read as a year
      {"<=5", "IXzlEHsDHAEnAOrIYkwAXltUW fAYv"},
      {"1  2", "wAHn tUW"},
      {"1   2", "wAHn  tUW"},
      {"1.  2", "wAHn.  tUW"},                // a sentence end after a number
  };
  expectPasses(std::begin(cases), std::end(cases));
}

TEST(Scanner, LetterBeforeMinusSaysNoMinus) {
  FrontFixture f;
  std::string out = f.pass("X-5");
  EXPECT_EQ(out.find("mAYnAXs"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "fAYv");
}

}  // namespace

namespace {

TEST(Scanner, PeriodAfterAnAbbreviationAtASentenceEnd) {
  FrontFixture f;
  // The sentence spacing leaves two blanks: ". " for the period, then one
  // blank for the second blank of the run.
  std::string out = f.pass("MR.  SMITH");
  EXPECT_EQ(out.substr(0, 9), "EHmAAr.  ") << out;
  FrontFixture g;
  out = g.pass("MR. SMITH");  // one blank: no period text
  EXPECT_EQ(out.substr(0, 6), "EHmAAr") << out;
  EXPECT_EQ(out.find('.'), std::string::npos) << out;
}

TEST(Scanner, RunWithoutCommandsLeavesTheLetterToTheWordReader) {
  FrontFixture f;
  EXPECT_EQ(f.pass("<<X"), "EHks");  // a lone X is spelled
  EXPECT_EQ(f.machine().voiceDepth(), 1);
  ASSERT_EQ(f.machine().saved_count, 1);
  EXPECT_EQ(f.machine().saved_commands[0][0], 2);  // "<<"
}

}  // namespace
