// Calls that need no window: code points, random values, colours,
// directories, and fonts loaded before any window exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "rl/raylib.h"
#include "tests/rl/x_display.h"

namespace {

// Each case pairs a text with the code points LoadCodepoints must return. Every byte that cannot
// start or finish a sequence gives its own '?'. A byte that breaks a sequence is then read again
// on its own, so the '(' after the cut lead byte still comes out as '('.
TEST(Codepoints, DecodeUtf8AndStandInForMalformedBytes) {
    struct Case {
        const char *text;
        std::vector<int> expect;
    };
    const Case cases[] = {
        {"", {}},
        {"aZ ", {'a', 'Z', ' '}},
        {"\u00e9\u2554\u2550", {0xE9, 0x2554, 0x2550}},
        {"\xF0\x9F\x98\x80!", {0x1F600, '!'}},
        {"\xFFx", {'?', 'x'}},              // not a lead byte
        {"\xE2\x95", {'?', '?'}},           // cut short by the end
        {"\xC3(", {'?', '('}},              // bad continuation
    };
    for (const Case &c : cases) {
        // The count starts at -1, so an empty result only passes if the call really writes zero.
        int count = -1;
        int *cps = LoadCodepoints(c.text, &count);
        // Even the empty text must give an array, which UnloadCodepoints then releases.
        ASSERT_NE(cps, nullptr);
        EXPECT_EQ(std::vector<int>(cps, cps + count), c.expect) << c.text;
        UnloadCodepoints(cps);
    }
}

TEST(RandomValue, StaysInsideTheRangeAndReachesBothEnds) {
    std::set<int> seen;
    // With 2000 draws over seven values, the chance that any one value never appears is about 7 ×
    // (6/7)^2000, which is negligible, so seeing all seven is a fair test of reaching both ends.
    for (int i = 0; i < 2000; ++i) {
        int v = GetRandomValue(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);
    for (int i = 0; i < 100; ++i) {
        int swapped = GetRandomValue(10, 5);  // bounds in either order
        ASSERT_GE(swapped, 5);
        ASSERT_LE(swapped, 10);
    }
    EXPECT_EQ(GetRandomValue(7, 7), 7);
    bool negative = false, positive = false;
    for (int i = 0; i < 64; ++i) {
        // Here max − min + 1 is beyond int. Sixty-four draws that all fall on one side of zero
        // would happen about once in 2^63 runs.
        int v = GetRandomValue(INT_MIN, INT_MAX);  // the full range does not overflow
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(FadeColor, ScalesAlphaAndClampsTheFactor) {
    struct Case {
        float factor;
        unsigned char alpha;
    };
    // The input alpha of 10 is ignored: the result is 255 times the factor clamped to [0, 1]. For
    // example, 0.5 gives 127.5, which is truncated to 127, and 2.0 clamps to 1 and gives 255.
    for (Case c : {Case{1.0f, 255}, Case{0.5f, 127}, Case{0.0f, 0}, Case{-1.0f, 0}, Case{2.0f, 255}}) {
        Color got = Fade(Color{213, 200, 100, 10}, c.factor);
        EXPECT_EQ(got.a, c.alpha) << c.factor;
        EXPECT_EQ(got.r, 213);
        EXPECT_EQ(got.g, 200);
        EXPECT_EQ(got.b, 100);
    }
}

TEST(Directories, ApplicationDirectoryHoldsTheExecutableAndEndsInASlash) {
    std::string dir = GetApplicationDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The test binary itself must be named rl_core_tests and be executable for this to pass.
    EXPECT_EQ(access((dir + "rl_core_tests").c_str(), X_OK), 0) << dir;
}

TEST(Directories, ChangeDirectoryReportsSuccessAndFailure) {
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    std::string dir = rltest::makeTempDir("cd");
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(ChangeDirectory(dir.c_str()));
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), dir);
    EXPECT_FALSE(ChangeDirectory((dir + "/missing").c_str()));
    // The old directory is restored before the temporary one is removed, so later tests run where
    // they started.
    ASSERT_TRUE(ChangeDirectory(old_dir));
    rmdir(dir.c_str());
}

TEST(NoWindow, ResourcesCannotBeLoadedAndDrawingDoesNothing) {
    // No window is opened in this binary, so each load below must fail and give an invalid
    // resource rather than crash.
    Font font = LoadFontEx(RL_TEST_FONT, 16, nullptr, 0);
    EXPECT_FALSE(IsFontValid(font));
    UnloadFont(font);
    EXPECT_FALSE(IsTextureValid(LoadTexture(RL_TEST_MONITOR)));
    EXPECT_FALSE(IsRenderTextureValid(LoadRenderTexture(8, 8)));
    EXPECT_FALSE(IsShaderValid(LoadShader(nullptr, nullptr)));
    Vector2 size = MeasureTextEx(font, "abc", 16, 0);
    EXPECT_EQ(size.x, 0.0f);
    // With no window, drawing must not crash. WindowShouldClose reports true so a main loop would
    // end at once.
    BeginDrawing();
    DrawTextEx(font, "abc", Vector2{0, 0}, 16, 0, WHITE);
    DrawRectangle(0, 0, 4, 4, WHITE);
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
}

}  // namespace
