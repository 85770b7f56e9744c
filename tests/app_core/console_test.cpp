/*
 * Exercises the console helpers. appendWrapped wraps text into rows at 80 columns and starts a new
 * row at each line break. Scrollback holds 21 rows, and clearConsole resets the scrollback, the
 * input and the committed line. inputLayout and cursorPosition place the input rows and the
 * cursor, drawableText cuts text to its buffer, and powerIcon and powerPulse give the icon's shape
 * and brightness. Each case builds its own TestApp, so lines_appended and the allocator's live
 * count start from a known point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/src/console.h"
#include "app/src/screen.h"
#include "scripted_io.h"

namespace zv {
namespace {

using test::TestApp;

// Copies each scrollback row into an owned string, so a whole console can be compared against a
// vector in one EXPECT_EQ.
std::vector<std::string> lines(const AppState& app) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < app.scrollback.size(); ++i) out.emplace_back(app.scrollback[i].view());
  return out;
}

struct WrapCase {
  const char* name;
  std::string text;
  std::vector<std::string> want;  // the console's lines
};

// A fresh TestApp per case keeps lines_appended equal to the rows of that one text, so the count
// check below proves each row is counted exactly once.
void expectWrapped(const std::vector<WrapCase>& cases) {
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    ASSERT_TRUE(appendWrapped(t.app, LineKind::doctor, c.text).ok());
    EXPECT_EQ(lines(t.app), c.want);
    EXPECT_EQ(t.app.lines_appended, c.want.size());
  }
}

TEST(AppendWrapped, WrapsGreedilyAtEightyColumns) {
  // 39 + 1 + 40 is exactly 80 columns, so it stays on one row; 40 + 1 + 40 is 81 and splits at the
  // blank.
  const std::string w39(39, 'a'), w40(40, 'b'), w80(80, 'c'), w81(81, 'd'), w100(100, 'e');
  expectWrapped({
      {"80 bytes without blanks is one line", w80, {w80}},
      {"81 bytes without blanks is one line of 81", w81, {w81}},
      {"39 + 1 + 40 fits exactly", w39 + " " + w40, {w39 + " " + w40}},
      {"40 + 1 + 40 does not", w40 + " " + w40, {w40, w40}},
      {"a long word gets its own line", "hi " + w100 + " there", {"hi", w100, "there"}},
      {"only a long word", w100, {w100}},
      {"blanks vanish at the ends and in runs", "   one    two  ", {"one two"}},
      {"a tab stays inside its word", "a\tb c", {"a\tb c"}},
      {"an empty text is one empty line", "", {""}},
      {"blanks only is one empty line", "     ", {""}},
  });
}

// A line break in a text (a model's reply: paragraphs, lists, CRLF) starts a
// new row, so no row holds one and the rows never draw over each other.
TEST(AppendWrapped, LineBreaksStartNewRows) {
  const std::string w40(40, 'b');
  expectWrapped({
      {"LF", "one\ntwo", {"one", "two"}},
      {"CRLF is one break", "one\r\ntwo", {"one", "two"}},
      {"a lone CR is dropped", "carriage\rreturn", {"carriagereturn"}},
      {"an empty row between paragraphs", "one\n\ntwo", {"one", "", "two"}},
      {"a break that ends the text adds no row", "one\r\n", {"one"}},
      {"a break alone is one empty row", "\n", {""}},
      {"each row wraps on its own", w40 + " " + w40 + "\n" + w40, {w40, w40, w40}},
      {"a markdown list",
       "Try these:\n\n- breathe slowly\n- take a walk\n\n1. **rest**\r\n2. eat",
       {"Try these:", "", "- breathe slowly", "- take a walk", "", "1. **rest**", "2. eat"}},
  });
}

TEST(AppendWrapped, TwentySecondLinePushesOutTheFirst) {
  // Snapshot of the allocator's live blocks. Leaving the scope must bring it back, which shows the
  // scrollback frees every copy it owns.
  const std::size_t live = gpa().liveCount();
  {
    TestApp t;
    for (int i = 1; i <= 22; ++i) {
      // Only the last line is of user kind, so the kind checks below show that a row's kind moves
      // with its text when the first row is evicted.
      ASSERT_TRUE(appendWrapped(t.app, i == 22 ? LineKind::user : LineKind::doctor,
                                "line " + std::to_string(i))
                      .ok());
    }
    ASSERT_EQ(t.app.scrollback.size(), 21u);
    EXPECT_EQ(t.app.scrollback[0].view(), "line 2");
    EXPECT_EQ(t.app.scrollback[20].view(), "line 22");
    EXPECT_EQ(t.app.scrollback[20].kind, LineKind::user);
    EXPECT_EQ(t.app.scrollback[19].kind, LineKind::doctor);
    // The counter keeps counting evicted rows: 22 appended, though only 21 are held.
    EXPECT_EQ(t.app.lines_appended, 22u);
    EXPECT_EQ(gpa().liveCount(), live + 21);  // the evicted line's copy is gone
    clearConsole(t.app);
    EXPECT_TRUE(t.app.scrollback.empty());
    EXPECT_EQ(t.app.lines_appended, 0u);
  }
  EXPECT_EQ(gpa().liveCount(), live);
}

TEST(ClearConsole, EmptiesTheInputAndCommittedLinesToo) {
  TestApp t;
  ASSERT_TRUE(appendLine(t.app, LineKind::user, "x").ok());
  // These lengths are set by hand, so no text sits behind them; clearConsole must zero them
  // anyway.
  t.app.input_len = 5;
  t.app.committed_len = 7;
  clearConsole(t.app);
  EXPECT_EQ(t.app.input_len, 0u);
  EXPECT_EQ(t.app.committed_len, 0u);
  EXPECT_TRUE(t.app.scrollback.empty());
}

// Rows are 20 pixels apart and the cursor row is y0 + 18 + 20 * (len / 80). For example, len 80
// has one full chunk and puts the cursor at x 6 on the next row (218). Len 79 puts it at 6 + 8 *
// 79 = 638.
TEST(InputLayout, ChunksAndCursorFollowTheInputLength) {
  // The console font advances 8 pixels a character at size 16.
  struct Case {
    std::size_t len;
    std::size_t chunks;
    int cursor_x;
    int cursor_y;  // with 3 scrollback lines: y0 = 180
  };
  const Case cases[] = {
      {0, 0, 6, 198},     {1, 1, 14, 198},    {79, 1, 638, 198},
      {80, 1, 6, 218},    {81, 2, 14, 218},   {400, 5, 6, 298},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    InputLayout layout = inputLayout(3, c.len);
    EXPECT_FLOAT_EQ(layout.y0, 180.0f);
    EXPECT_EQ(layout.chunks, c.chunks);
    // cursorPosition takes the tail's width in pixels, here 8 per character.
    CursorPos pos = cursorPosition(layout, 8.0f * static_cast<float>(layout.cursor_tail));
    EXPECT_EQ(pos.x, c.cursor_x);
    EXPECT_EQ(pos.y, c.cursor_y);
  }
}

TEST(InputLayout, FifthChunkFallsBelowAFullScreen) {
  // With 21 scrollback rows y0 is 540, 360 pixels below the 180 for 3 rows. 321 characters make 5
  // chunks (four of 80 and one of 1), so the fifth starts at 540 + 4 * 20 = 620.
  InputLayout layout = inputLayout(21, 321);
  EXPECT_FLOAT_EQ(layout.y0, 540.0f);
  EXPECT_EQ(layout.chunks, 5u);
  EXPECT_FLOAT_EQ(layout.y0 + 20.0f * 4, 620.0f);
}

TEST(DrawableText, LongLinesAreCutNotRefused) {
  const std::string short_line(511, 'a');
  EXPECT_EQ(drawableText(short_line).size(), 511u);
  const std::string long_line(5000, 'b');
  // Both a 511-byte line and a 5000-byte line come back as 511 bytes; longer text is cut rather
  // than rejected.
  EXPECT_EQ(drawableText(long_line).size(), 511u);
  // A cut never splits a UTF-8 sequence: 170 box characters are 510 bytes,
  // the 171st would straddle the buffer's end.
  std::string boxes;
  for (int i = 0; i < 200; ++i) boxes += "\xE2\x95\x90";
  // 200 three-byte sequences are 600 bytes. 170 of them end at byte 510, and the 171st would end
  // at 513, past 511, so the cut falls at 510.
  EXPECT_EQ(drawableText(boxes).size(), 510u);
}

TEST(PowerIcon, SizedFromTheSmallerWindowSide) {
  // For 820 x 615 the smaller side is 615 and the radius is 615 / 20 = 30.75. The centre is half
  // of each side.
  PowerIcon icon = powerIcon(820.0f, 615.0f);
  EXPECT_FLOAT_EQ(icon.centre.x, 410.0f);
  EXPECT_FLOAT_EQ(icon.centre.y, 307.5f);
  EXPECT_FLOAT_EQ(icon.radius, 30.75f);
  EXPECT_FLOAT_EQ(icon.stroke, 0.18f * 30.75f);
  // The stem runs from above the ring down to 0.6 strokes above the centre.
  EXPECT_NEAR(icon.stem.y + icon.stem.height, icon.centre.y - 0.6f * icon.stroke, 1e-3);
  // The caps sit on the ring's centre line, either side of the top gap.
  const float mid = icon.radius - icon.stroke / 2;
  EXPECT_NEAR(std::hypot(icon.cap_right.x - 410.0f, icon.cap_right.y - 307.5f), mid, 1e-3);
  EXPECT_LT(icon.cap_left.x, 410.0f);
  EXPECT_GT(icon.cap_right.x, 410.0f);
  // Only the wider side doubles here, so the radius must match exactly; doubling both sides
  // doubles it.
  EXPECT_EQ(powerIcon(1640.0f, 615.0f).radius, icon.radius);
  EXPECT_FLOAT_EQ(powerIcon(1640.0f, 1230.0f).radius, 2 * icon.radius);
}

TEST(PowerIcon, PulsesBetweenFourTenthsAndOne) {
  // Bounds start outside the range 0.4 to 1, so the first sample replaces both. The loop then
  // samples 10 seconds at 0.01-second steps.
  float lo = 2.0f, hi = -1.0f;
  for (int i = 0; i < 1000; ++i) {
    const float f = powerPulse(i * 0.01);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  EXPECT_NEAR(lo, 0.4f, 1e-3);
  EXPECT_NEAR(hi, 1.0f, 1e-3);
}

}  // namespace
}  // namespace zv
