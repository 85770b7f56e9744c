#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/src/help_screen.h"
#include "scripted_io.h"

namespace zv {
namespace {

using test::ScriptedIo;
using test::TestApp;

// Code points of a UTF-8 text (the banner's box characters are 3 bytes).
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(Banner, BoxLinesAre89ColumnsAndOverlaysFitTheirGaps) {
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(codePoints(banner_rows[i].text), 89u) << i;
    EXPECT_EQ(banner_rows[i].color.r, 255);
  }
  EXPECT_EQ(banner_rows[0].y, 10);
  EXPECT_EQ(banner_rows[3].y, 58);
  EXPECT_EQ(banner_rows[4].y, 74);
  const std::string_view title = banner_rows[5].text;
  EXPECT_EQ(title.size(), 54u);
  EXPECT_EQ(title.substr(34), "D R    Z O R V A T H");
  const std::string_view credit = banner_rows[6].text;
  EXPECT_EQ(credit.size(), 67u);
  EXPECT_EQ(credit.find_first_not_of(' '), 28u);
  // One blank column between the credit and "all rights reserved".
  const std::string_view rights = banner_rows[3].text;
  const std::size_t at = rights.find("all rights reserved");
  ASSERT_NE(at, std::string_view::npos);
  EXPECT_EQ(codePoints(rights.substr(0, at)), credit.size() + 1);
  // The overlays only cover blank columns of the box lines under them.
  const std::string_view boxed_title = banner_rows[1].text;
  for (std::size_t col = 0; col < title.size(); ++col) {
    if (title[col] == ' ') continue;
    // Row 26 starts with a 3-byte box character: column c is byte c + 2.
    EXPECT_EQ(boxed_title[col + 2], ' ') << col;
  }
}

TEST(HelpPages, CommandLinesPutTheDashInColumnEighteen) {
  const std::size_t sizes[] = {16, 16, 12, 3};
  for (std::size_t p = 0; p < kHelpPages; ++p) {
    EXPECT_EQ(help_pages[p].size(), sizes[p]);
    for (std::string_view line : help_pages[p]) {
      if (line.size() > 18 && line[17] == '-') {
        EXPECT_EQ(line[16], ' ') << line;
        EXPECT_NE(line[0], ' ') << line;
      }
    }
  }
  EXPECT_EQ(help_pages[0][0].size(), 56u);
  EXPECT_TRUE(help_pages[0][0].starts_with("Zentrophonics "));
  EXPECT_EQ(help_pages[0][15].find_first_not_of(' '), 19u);
  EXPECT_EQ(help_pages[0][8], "QUIT             - to quit this program");
}

TEST(HelpStep, MTurnsPagesModifiersAloneStayAndAnyOtherKeyLeaves) {
  // Each inner list is one frame's key queue.
  struct Case {
    std::vector<std::vector<int>> frames;
    std::uint64_t page;
    SessionState state;
  };
  const Case cases[] = {
      {{{}}, 0, SessionState::zorvath_help},
      {{{KEY_M}}, 1, SessionState::zorvath_help},
      {{{KEY_M}, {KEY_M}, {KEY_M}}, 3, SessionState::zorvath_help},
      {{{KEY_M}, {KEY_M}, {KEY_M}, {KEY_M}}, 3, SessionState::user_await_input},
      {{{KEY_M}, {KEY_SPACE}}, 1, SessionState::user_await_input},
      {{{KEY_ENTER}}, 0, SessionState::user_await_input},
      // Shift+M, in one frame or with the Shift a frame ahead: a capital M.
      {{{KEY_LEFT_SHIFT, KEY_M}}, 1, SessionState::zorvath_help},
      {{{KEY_RIGHT_SHIFT}, {KEY_M}}, 1, SessionState::zorvath_help},
      // Caps Lock switched on, then M.
      {{{KEY_CAPS_LOCK}, {KEY_M}, {KEY_CAPS_LOCK}}, 1, SessionState::zorvath_help},
      // Modifiers alone never leave.
      {{{KEY_LEFT_SHIFT}, {KEY_RIGHT_SHIFT}, {KEY_LEFT_CONTROL, KEY_RIGHT_CONTROL},
        {KEY_LEFT_ALT, KEY_RIGHT_ALT}, {KEY_LEFT_SUPER, KEY_RIGHT_SUPER}, {KEY_NUM_LOCK}},
       0, SessionState::zorvath_help},
      // A modifier with another key: the other key decides.
      {{{KEY_LEFT_CONTROL, KEY_X}}, 0, SessionState::user_await_input},
      {{{KEY_LEFT_SHIFT, KEY_ONE}}, 0, SessionState::user_await_input},
  };
  for (const Case& c : cases) {
    TestApp t;
    ScriptedIo io;
    t.app.state = SessionState::zorvath_help;
    for (const std::vector<int>& keys : c.frames) {
      io.keys_.assign(keys.begin(), keys.end());
      io.chars_ = {'M', 'x'};
      helpStep(t.app, io);
      EXPECT_TRUE(io.chars_.empty());  // typed characters are thrown away
      if (t.app.state != SessionState::zorvath_help) break;
    }
    EXPECT_EQ(t.app.help_page, c.page) << testing::PrintToString(c.frames);
    EXPECT_EQ(t.app.state, c.state) << testing::PrintToString(c.frames);
  }
}

TEST(KeywordGrid, ListsTrimmedFirstKeywordsOfEntriesWithAMemory) {
  const std::string long_kw(70, 'k');
  const std::string json = R"({"topics":[],"opposites":[],"actions":[],"mappings":[
      {"rank":1,"keywords":["* mother *","mom"],"memory":"YOUR MOTHER","reassemblies":["A"]},
      {"rank":1,"keywords":["skipped"],"reassemblies":["B"]},
      {"rank":1,"keywords":["father"],"memory":"","reassemblies":["C"]},
      {"rank":1,"keywords":["nullmem"],"memory":null,"reassemblies":["C"]},
      {"rank":2,"keywords":[" dream"],"memory":"x","reassemblies":["D"]},
      {"rank":2,"keywords":["a"],"memory":"x","reassemblies":["D"]},
      {"rank":2,"keywords":["b"],"memory":"x","reassemblies":["D"]},
      {"rank":2,"keywords":[")" + long_kw + R"("],"memory":"x","reassemblies":["D"]}]})";
  auto pack = parseSpeechPack(json, &gpa());
  ASSERT_TRUE(pack.ok()) << errorName(pack.error());
  std::vector<GridCell> cells = keywordGrid(*pack);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0].text, "mother");
  EXPECT_EQ(cells[1].text, "father");
  EXPECT_EQ(cells[2].text, "dream");
  const int xs[] = {10, 170, 330, 490, 650, 10};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].x, xs[i]) << i;
    EXPECT_EQ(cells[i].y, i < 5 ? 190 : 210) << i;
  }
  // Too long for the drawing buffer: cut to its column instead of failing.
  EXPECT_EQ(cells[5].text, std::string(kGridColumnChars, 'k'));
}

}  // namespace
}  // namespace zv
