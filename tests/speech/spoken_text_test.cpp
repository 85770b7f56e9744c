// What the synthesizer is given: texts folded to what a reader says, and long
// texts cut into pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "speech/spoken_text.h"
#include "synth.h"

namespace zv {
namespace {

std::string fold(std::string_view text) {
  // Folds using the global new/delete resource. A failed fold is reported and becomes an empty
  // string, so the comparison still runs and fails visibly.
  auto r = foldForSpeech(text, std::pmr::new_delete_resource());
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::string(*r) : std::string();
}

// Encodes one code point as 1 to 4 UTF-8 bytes, with no validity check. For example, U+00E9 gives
// 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
std::string utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

TEST(FoldForSpeech, TypographyIsSpokenAsAReaderSaysIt) {
  struct Case {
    const char* what;
    std::string text;
    std::string spoken;
  };
  // The rules these cases pin down: quote marks become ' or ", dashes and minus become -, unusual
  // spaces become one blank, accents are dropped, ligatures and thorn become two letters,
  // invisible characters vanish, and characters with no Latin letter become one blank each.
  const Case cases[] = {
      {"curly apostrophe", "I\u2019M HERE", "I'M HERE"},
      {"single quotes", "\u2018QUOTED\u2019", "'QUOTED'"},
      {"low and reversed single quotes", "\u201AA\u201B", "'A'"},
      {"modifier apostrophe and prime", "DON\u02BCT 5\u2032", "DON'T 5'"},
      {"double quotes", "\u201CHI\u201D", "\"HI\""},
      {"low double quote and double prime", "\u201EJA\u201F 6\u2033", "\"JA\" 6\""},
      {"guillemets", "\u00ABOUI\u00BB \u2039NON\u203A", "\"OUI\" 'NON'"},
      {"en and em dash", "1\u20132 A\u2014B", "1-2 A-B"},
      {"hyphens, bar and minus", "\u2010\u2011\u2012\u2015\u2212", "-----"},
      {"ellipsis", "WELL\u2026", "WELL..."},
      {"non-breaking space", "10\u00A0KM", "10 KM"},
      {"narrow, thin, em and ideographic spaces", "A\u202FB\u2009C\u2003D\u3000E", "A B C D E"},
      {"line and paragraph separators", "A\u2028B\u2029C", "A B C"},
      {"accented capitals", "\u00C9T\u00C9 \u00C0 \u00D1O\u00D1O \u00D8L", "ETE A NONO OL"},
      {"accented small letters", "caf\u00E9 na\u00EFve se\u00F1or", "cafe naive senor"},
      {"letters read as two", "\u00C6 \u00E6 \u00DF \u0152 \u0153 \u00DE \u00FE \u0132",
       "AE ae ss OE oe TH th IJ"},
      {"Latin Extended-A", "\u0141\u00F3d\u017A \u0160koda \u0151 \u011F \u0131", "Lodz Skoda o g i"},
      {"comma below and caron vowels", "\u0218\u021B \u01CE\u01DC", "St au"},
      {"Vietnamese", "Vi\u1EC7t \u1EA0", "Viet A"},
      {"combining accent is dropped", "e\u0301te\u0301", "ete"},
      {"soft hyphen and zero-width characters vanish", "co\u00ADop a\u200Bb c\u200Dd \uFEFFx",
       "coop ab cd x"},
      {"emoji is a blank", "HI \U0001F600!", "HI  !"},
      {"emoji with variation selector is one blank", "OK\u2764\uFE0FGO", "OK GO"},
      {"other scripts are blanks", "\u041F\u0440\u0438 \u4F60", "     "},
      {"times and divide have no letter", "2\u00D73\u00F74", "2 3 4"},
      {"markup and plain ASCII pass unchanged", "<<T1 <<S5 HI. >> >> <<~AAb> <= 5 > 3",
       "<<T1 <<S5 HI. >> >> <<~AAb> <= 5 > 3"},
      {"control bytes pass unchanged", std::string("A\tB\nC\0D", 7), std::string("A\tB\nC\0D", 7)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fold(c.text), c.spoken) << c.what;
  }
}

TEST(FoldForSpeech, MalformedUtf8IsABlankAndTheTextGoesOn) {
  struct Case {
    const char* what;
    std::string text;
    std::string spoken;
  };
  // A valid prefix cut short by ASCII or by the end becomes one blank for the whole prefix. Each
  // byte that cannot belong to a valid sequence (overlong forms, surrogates, values above
  // U+10FFFF, F5 to FF) becomes its own blank. For example, E2 80 followed by E2 80 99 S gives one
  // blank, then an apostrophe, then S.
  const Case cases[] = {
      {"lone continuation byte", "A\x80" "B", "A B"},
      {"two continuation bytes", "A\x80\xBF" "B", "A  B"},
      {"sequence cut by ASCII", "A\xE2\x80" "B", "A B"},
      {"sequence cut at the end", "AB\xE2\x80", "AB "},
      {"lead byte at the end", "AB\xC3", "AB "},
      {"overlong slash", "A\xC0\xAF" "B", "A  B"},
      {"overlong three-byte form", "A\xE0\x80\xAF" "B", "A   B"},
      {"surrogate", "A\xED\xA0\x80" "B", "A   B"},
      {"above U+10FFFF", "A\xF4\x90\x80\x80" "B", "A    B"},
      {"bytes never used in UTF-8", "A\xF5\xFF\xFE" "B", "A   B"},
      {"Latin-1 byte instead of UTF-8", "CAF\xC9 OK", "CAF  OK"},
      {"good sequence after a bad one", "\xE2\x80\xE2\x80\x99S", " 'S"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fold(c.text), c.spoken) << c.what;
  }
}

// Whatever a text holds, what reaches the synthesizer is ASCII, never longer
// than the text, and holds no '<' or '>' that the text did not: no character
// can open or close a voice command.
TEST(FoldForSpeech, EveryCodePointFoldsToShortAsciiWithoutMarkup) {
  // Tries every scalar value from U+0080 to U+10FFFF on its own. Surrogates are skipped because
  // utf8() would encode them as ill-formed sequences, which the malformed cases cover.
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string text = utf8(cp);
    const std::string spoken = fold(text);
    ASSERT_TRUE(isAsciiText(spoken)) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_LE(spoken.size(), text.size()) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(spoken.find_first_of("<>"), std::string::npos) << std::hex << static_cast<std::uint32_t>(cp);
  }
  std::mt19937 rng(26);
  // Runs 20000 random strings of 1 to 24 bytes, each byte in 0x80-0xFF, so arbitrary mixes of lead
  // and continuation bytes are tried.
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(1 + rng() % 24, '\0');
    for (char& b : bytes) b = static_cast<char>(0x80 | (rng() & 0x7F));
    const std::string spoken = fold(bytes);
    ASSERT_TRUE(isAsciiText(spoken));
    ASSERT_LE(spoken.size(), bytes.size());
    // Bytes that cannot start a character are each one blank.
    for (char& b : bytes) b = static_cast<char>(0x80 | (b & 0x3F));
    // After masking, every byte lies in 0x80-0xBF, a continuation byte with no lead. The folded
    // text must therefore be exactly as many blanks as there are bytes.
    ASSERT_EQ(fold(bytes), std::string(bytes.size(), ' '));
  }
}

// The synthesizer's own reading: the typographic form is as long as the
// ASCII one, sample for sample.
std::uint64_t samplesOf(std::string_view text) {
  // Creates a fresh engine for each text so that no state from an earlier text affects the count.
  // The rate is not requested because only the sample count is compared.
  Engine* engine = engineCreate(SYNTH_MODE_PLAIN);
  EXPECT_NE(engine, nullptr);
  int16_t* samples = nullptr;
  std::uint64_t count = 0;
  EXPECT_EQ(engineSay(engine, text.data(), text.size(), &samples, &count, nullptr), 0);
  engineFreeSamples(samples, count);
  engineDestroy(engine);
  return count;
}

TEST(FoldForSpeech, FoldedTypographySpeaksLikeItsAsciiForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"I\u2019M HERE TO HELP YOU TODAY.", "I'M HERE TO HELP YOU TODAY."},
      {"\u201CWELL\u2026\u201D \u2014 SHE SAID \u2013 ON A CAF\u00C9 TERRACE.",
       "\"WELL...\" - SHE SAID - ON A CAFE TERRACE."},
      {"YOU SEEM\u00A0TENSE. WHY? TELL ME\u2019 MORE.", "YOU SEEM TENSE. WHY? TELL ME' MORE."},
  };
  for (const auto& [typographic, ascii] : cases) {
    const std::uint64_t plain = samplesOf(ascii);
    // Requiring more than 4237 samples rules out passing on two near-empty outputs.
    ASSERT_GT(plain, 8474u / 2) << ascii;
    EXPECT_EQ(samplesOf(fold(typographic)), plain) << ascii;
  }
}

// Collects every piece nextSpeechPiece returns while it advances pos, ending at the first empty
// piece. pos must then sit at the text's end, so trailing blanks are consumed as well.
std::vector<std::string> pieces(std::string_view text, std::size_t max_len) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::string_view p = nextSpeechPiece(text, pos, max_len);
    if (p.empty()) break;
    EXPECT_LE(p.size(), max_len);
    out.emplace_back(p);
  }
  EXPECT_EQ(pos, text.size());
  return out;
}

TEST(NextSpeechPiece, CutsAtSentenceEndsThenBlanksThenHard) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t max_len;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"short text is one piece", "  HELLO THERE.  ", 40, {"HELLO THERE."}},
      {"exactly the limit is one piece", "ONE. TWO.", 9, {"ONE. TWO."}},
      {"last sentence end in the window", "ONE. TWO! THREE? FOUR FIVE SIX.", 20,
       {"ONE. TWO! THREE?", "FOUR FIVE SIX."}},
      {"closing quote stays with its sentence", "HE SAID \"NO.\" THEN LEFT.", 16,
       {"HE SAID \"NO.\"", "THEN LEFT."}},
      {"a full stop inside a word is no end", "SEE X.Y AND Z.W THEN GO", 16,
       {"SEE X.Y AND Z.W", "THEN GO"}},
      {"long sentence cut at its last blank", "A VERY LONG SENTENCE WITHOUT END", 12,
       {"A VERY LONG", "SENTENCE", "WITHOUT END"}},
      {"no blank: a hard cut", "ABCDEFGHIJ", 4, {"ABCD", "EFGH", "IJ"}},
      {"a hard cut never splits a character", "AB\u00C9\u00C9", 3, {"AB", "\u00C9", "\u00C9"}},
      {"whitespace only", " \t\n ", 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pieces(c.text, c.max_len), c.want) << c.what;
  }
}

TEST(NextSpeechPiece, ALongReplyIsCutIntoBoundedPiecesLosingNoWord) {
  std::string reply;
  std::mt19937 rng(9);
  // Builds about 200000 bytes of sentences, with and without full stops, mixed with 600-byte runs
  // of X that contain no blank to cut at.
  while (reply.size() < 200000) {
    reply += rng() % 7 == 0 ? std::string(600, 'X') : "THIS IS SENTENCE NUMBER " + std::to_string(rng() % 1000);
    reply += rng() % 3 ? ". " : " ";
  }
  std::string joined;
  for (const std::string& p : pieces(reply, kSpeechPieceMax)) joined += p;
  std::string squeezed;
  for (char c : reply) {
    if (c != ' ') squeezed += c;
  }
  // Blanks are removed from both sides because cuts drop the blanks around them. Equality then
  // shows that every other byte comes out once, in order.
  std::erase(joined, ' ');
  EXPECT_EQ(joined, squeezed);
}

}  // namespace
}  // namespace zv
