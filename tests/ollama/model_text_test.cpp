// The cleaning of a model's reply: control bytes, and voice markup read as
// the voice reads it (after the speech fold).
#include <gtest/gtest.h>

#include <string>

#include "core/alloc.h"
#include "reply/model_text.h"
#include "speech/spoken_text.h"

namespace zv::testing {
namespace {

// UTF-8 of characters the fold passes over.
const std::string kZeroWidthSpace = "\xE2\x80\x8B";
const std::string kSoftHyphen = "\xC2\xAD";
const std::string kCombiningAcute = "\xCC\x81";
const std::string kWordJoiner = "\xE2\x81\xA0";

class ModelText : public ::testing::Test {
 protected:
  std::string clean(const std::string& text) {
    arena.reset();
    Result<std::string_view> r = cleanModelReply(text, &arena);
    EXPECT_TRUE(r.ok()) << errorName(r.error());
    return r.ok() ? std::string(*r) : std::string();
  }
  // What the synthesizer would read.
  static std::string folded(const std::string& text) {
    std::pmr::string storage;
    Result<std::string_view> r = synthInput(text, storage);
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::string(*r) : std::string();
  }

  Arena arena{std::pmr::new_delete_resource()};
};

TEST_F(ModelText, MarkupIsStrippedToAFixedPoint) {
  struct Case {
    std::string reply, cleaned;
  };
  const Case cases[] = {
      // Plain text and lone signs stay as they are.
      {"How are you?", "How are you?"},
      {"a < b, c > d, a <> b, x >= y, a <= b", "a < b, c > d, a <> b, x >= y, a <= b"},
      {"<><><>", "<><><>"},
      {"", ""},
      // Pairs go, and what their removal brings together goes too.
      {"<<D9 pause.", "D9 pause."},
      {"<<S0 slow >>", "S0 slow "},
      {"<>><D9 pause.", "D9 pause."},
      {"<<>><<D9 x", "D9 x"},
      {"<><<>>><D9 x", "D9 x"},
      {"x <<< y >>> z", "x < y > z"},
      {"<<<<", ""},
      {"<<~AAbAA> raw", "~AAbAA> raw"},
      // Characters the fold passes over do not keep two signs apart.
      {"<" + kZeroWidthSpace + "<D9 pause.", "D9 pause."},
      {"<" + kSoftHyphen + "<D9 pause.", "D9 pause."},
      {"<" + kCombiningAcute + "<D9 pause.", "D9 pause."},
      {">" + kWordJoiner + kZeroWidthSpace + ">", ""},
      {"<" + kZeroWidthSpace + ">" + kSoftHyphen + ">" + kCombiningAcute + "<S0 x", "S0 x"},
      // Visible characters do: a letter, a blank, an accented letter, a
      // malformed byte, a sign the fold makes a quote.
      {"<a<", "<a<"},
      {"< <", "< <"},
      {"<\xC3\xA9<", "<\xC3\xA9<"},
      {"<\xFF<", "<\xFF<"},
      {"<\xE2\x80\xB9<", "<\xE2\x80\xB9<"},
      // Invisible characters elsewhere are left to the fold.
      {"caf" + kZeroWidthSpace + "e", "caf" + kZeroWidthSpace + "e"},
      // Control bytes go first, so that none can keep a pair apart; line
      // breaks stay and tab-like ones become blanks.
      {std::string("Hello\0 there", 12), "Hello there"},
      {std::string("<\0<D9 pause.", 12), "D9 pause."},
      {"<\x01\x1b\x7f<S0 x", "S0 x"},
      {"one\ttwo\vthree\ffour", "one two three four"},
      {"line one\nline two\r\n", "line one\nline two\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const std::string cleaned = clean(c.reply);
    EXPECT_EQ(cleaned, c.cleaned);
    const std::string voice = folded(cleaned);
    EXPECT_EQ(voice.find("<<"), std::string::npos) << voice;
    EXPECT_EQ(voice.find(">>"), std::string::npos) << voice;
    EXPECT_EQ(clean(cleaned), cleaned) << "cleaning twice changes nothing";
  }
}

// A text with nothing to take out is handed back as it is, without a copy.
TEST_F(ModelText, CleanTextIsNotCopied) {
  const std::string text = "a < b and c > d, caf\xC3\xA9.";
  Result<std::string_view> r = cleanModelReply(text, &arena);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->data(), text.data());
}

}  // namespace
}  // namespace zv::testing
