// Text drawn into a render texture and copied to the window lands where the
// metrics say, with the console bitmaps' exact pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rl/default_font.h"
#include "rl/raylib.h"
#include "tests/rl/window_fixture.h"

namespace {

// The console's character set: blank, digits, punctuation, letters, frames.
const char *const kConsoleGlyphs =
    " 0123456789!@#$%^&*()/<>\\:;.,\"'?_~+-=abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\u2551\u2554\u2550\u2557\u2500\u255A\u2550\u255D\u255F\u2562";

class TextTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        int count = 0;
        int *codepoints = LoadCodepoints(kConsoleGlyphs, &count);
        ASSERT_NE(codepoints, nullptr);
        ASSERT_EQ(count, 99);
        font_ = LoadFontEx(RL_TEST_FONT, 16, codepoints, count);
        UnloadCodepoints(codepoints);
        ASSERT_TRUE(IsFontValid(font_));
        target_ = LoadRenderTexture(kWidth, kHeight);
        ASSERT_TRUE(IsRenderTextureValid(target_));
    }

    void TearDown() override {
        if (!opened_) return;
        UnloadRenderTexture(target_);
        UnloadFont(font_);
    }

    // Draws `text` white on black into the render texture at `at`, copies the
    // texture to the window (flipped upright or not) and reads the window.
    std::vector<unsigned char> render(const char *text, Vector2 at, bool flip) {
        BeginDrawing();
        ClearBackground(BLACK);
        BeginTextureMode(target_);
        ClearBackground(BLACK);
        DrawTextEx(font_, text, at, 16, 0, WHITE);
        EndTextureMode();
        float h = static_cast<float>(target_.texture.height);
        DrawTexturePro(target_.texture, Rectangle{0, 0, static_cast<float>(kWidth), flip ? -h : h},
                       Rectangle{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)}, Vector2{0, 0}, 0,
                       WHITE);
        std::vector<unsigned char> pixels = rltest::readWindow(kWidth, kHeight);
        EndDrawing();
        return pixels;
    }

    // Compares one 8x16 cell against the VGA bitmap of `ascii`; rows run
    // downwards, or upwards when `mirrored`.
    void expectCell(const std::vector<unsigned char> &pixels, int x0, int y0, char ascii, bool mirrored) {
        const unsigned char *rows = rl::kDefaultFontRows[ascii - rl::kDefaultFontFirst];
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) {
                int row = mirrored ? 15 - y : y;
                bool want = (rows[row] & (0x80 >> x)) != 0;
                bool lit = rltest::pixelAt(pixels, kWidth, x0 + x, y0 + y).r > 127;
                ASSERT_EQ(lit, want) << "glyph '" << ascii << "' pixel (" << x << ", " << y << ")";
            }
        }
    }

    Font font_{};
    RenderTexture2D target_{};
};

TEST_F(TextTest, GlyphPixelsLandInsideTheMeasuredBoxWithTheConsoleBitmaps) {
    const char *text = "Hg#Zq";
    Vector2 at{10, 20};
    std::vector<unsigned char> pixels = render(text, at, true);
    ASSERT_FALSE(pixels.empty());
    Vector2 size = MeasureTextEx(font_, text, 16, 0);
    ASSERT_FLOAT_EQ(size.x, 8.0f * 5);
    ASSERT_FLOAT_EQ(size.y, 16.0f);

    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (rltest::pixelAt(pixels, kWidth, x, y).r <= 127) continue;
            bool in = x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y;
            ++(in ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 40);
    for (int i = 0; text[i]; ++i) expectCell(pixels, 10 + 8 * i, 20, text[i], false);
}

TEST_F(TextTest, ACopyWithPositiveSourceHeightIsUpsideDown) {
    std::vector<unsigned char> pixels = render("F", Vector2{10, 20}, false);
    ASSERT_FALSE(pixels.empty());
    // Row y of the texture's picture shows at kHeight - 1 - y.
    expectCell(pixels, 10, kHeight - 20 - 16, 'F', true);
}

TEST_F(TextTest, CodePointsWithoutAGlyphDrawTheQuestionMark) {
    // '[' and U+263A are not in the console set.
    std::vector<unsigned char> pixels = render("A[\u263A", Vector2{0, 0}, true);
    ASSERT_FALSE(pixels.empty());
    expectCell(pixels, 0, 0, 'A', false);
    expectCell(pixels, 8, 0, '?', false);
    expectCell(pixels, 16, 0, '?', false);
}

TEST_F(TextTest, BoxDrawingGlyphsFillTheirWholeCell) {
    // The double frame corner joins its neighbours: its strokes reach the
    // right and bottom edges of the 8x16 cell.
    std::vector<unsigned char> pixels = render("\u2554\u2550", Vector2{0, 0}, true);
    ASSERT_FALSE(pixels.empty());
    bool right_edge = false, bottom_edge = false;
    for (int y = 0; y < 16; ++y) right_edge |= rltest::pixelAt(pixels, kWidth, 7, y).r > 127;
    for (int x = 0; x < 8; ++x) bottom_edge |= rltest::pixelAt(pixels, kWidth, x, 15).r > 127;
    EXPECT_TRUE(right_edge);
    EXPECT_TRUE(bottom_edge);
    // The horizontal double line continues across the next cell's full width.
    for (int x = 8; x < 16; ++x) {
        bool column_lit = false;
        for (int y = 0; y < 16; ++y) column_lit |= rltest::pixelAt(pixels, kWidth, x, y).r > 127;
        EXPECT_TRUE(column_lit) << "column " << x;
    }
}

TEST_F(TextTest, TheConsoleFontHasAnEightPixelGlyphForEveryConsoleCodePoint) {
    ASSERT_EQ(font_.glyphCount, 99);
    for (int i = 0; i < font_.glyphCount; ++i) {
        const GlyphInfo &g = font_.glyphs[i];
        EXPECT_EQ(g.advanceX, 8) << "U+" << std::hex << g.value;
        if (g.value == ' ') continue;
        // A glyph the file lacks would come out blank.
        const auto *px = static_cast<const unsigned char *>(g.image.data);
        int lit = 0;
        for (int p = 0; px && p < g.image.width * g.image.height; ++p) lit += px[2 * p + 1] > 127;
        EXPECT_GT(lit, 0) << "U+" << std::hex << g.value;
        EXPECT_LE(g.image.width, 8);
        EXPECT_LE(g.offsetY + g.image.height, 16) << "U+" << std::hex << g.value;
    }
}

TEST_F(TextTest, MeasureFollowsAdvanceSizeSpacingAndLineBreaks) {
    struct Case {
        const char *text;
        float size;
        float spacing;
        Vector2 expect;
    };
    const Case cases[] = {
        {"", 16, 0, {0, 0}},
        {"A", 16, 0, {8, 16}},
        {"ABC", 16, 0, {24, 16}},
        {"ABC", 16, 2, {28, 16}},         // spacing only between characters
        {"AB", 32, 0, {32, 32}},          // advance scales with the size
        {"AB\nC", 16, 0, {16, 34}},       // widest line; 2 pixels between lines
        {"\u2554\u2550\u2557", 16, 0, {24, 16}},
        {"[", 16, 0, {8, 16}},            // measured as its stand-in '?'
    };
    for (const Case &c : cases) {
        Vector2 got = MeasureTextEx(font_, c.text, c.size, c.spacing);
        EXPECT_FLOAT_EQ(got.x, c.expect.x) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(got.y, c.expect.y) << '"' << c.text << '"';
    }
}

TEST_F(TextTest, AMissingFontFileGivesAnInvalidFontAndLoadFontFallsBack) {
    Font missing = LoadFontEx("no/such/font.ttf", 16, nullptr, 0);
    EXPECT_FALSE(IsFontValid(missing));
    UnloadFont(missing);

    Font fallback = LoadFont("no/such/font.ttf");
    EXPECT_TRUE(IsFontValid(fallback));
    UnloadFont(fallback);  // the built-in font stays loaded
    Vector2 size = MeasureTextEx(fallback, "12 FPS", 16, 1);
    EXPECT_FLOAT_EQ(size.x, 6 * 8 + 5);
}

}  // namespace
