// Shaders, the CRT pass, shapes, screenshots and frame pacing.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "rl/raylib.h"
#include "tests/rl/window_fixture.h"

namespace {

using rltest::pixelAt;

const char *const kCrtUniforms[] = {"Brightness", "ScanlineIntensity", "CurvatureRadius", "CornerSize",
                                    "Cornersmooth", "Curvature", "Border", "resolution"};

class ScreenTest : public WindowTest {};

TEST_F(ScreenTest, CrtShaderCompilesOnTheDefaultVertexShaderAndFindsItsUniforms) {
    Shader crt = LoadShader(nullptr, RL_TEST_CRT_SHADER);
    ASSERT_TRUE(IsShaderValid(crt));
    std::vector<int> seen;
    for (const char *name : kCrtUniforms) {
        int loc = GetShaderLocation(crt, name);
        EXPECT_GE(loc, 0) << name;
        for (int other : seen) EXPECT_NE(loc, other) << name;
        seen.push_back(loc);
    }
    EXPECT_EQ(GetShaderLocation(crt, "noSuchUniform"), -1);
    float value = 1.0f;
    SetShaderValue(crt, -1, &value, SHADER_UNIFORM_FLOAT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    UnloadShader(crt);
}

TEST_F(ScreenTest, UnreadableOrBrokenShadersAreInvalid) {
    EXPECT_FALSE(IsShaderValid(LoadShader(nullptr, "no/such/shader.fs")));

    std::string dir = rltest::makeTempDir("shader");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/broken.fs";
    std::ofstream(path) << "#version 330\nout vec4 finalColor;\nvoid main() { finalColor = nope; }\n";
    EXPECT_FALSE(IsShaderValid(LoadShader(nullptr, path.c_str())));
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// Paints the render texture with `paint`, then copies it to the window the
// way the program does (flipped upright, 1:1), through `shader` if given.
std::vector<unsigned char> copyPicture(RenderTexture2D target, const Shader *shader, int w, int h,
                                       const std::function<void()> &paint) {
    BeginDrawing();
    ClearBackground(BLACK);
    BeginTextureMode(target);
    paint();
    EndTextureMode();
    if (shader) BeginShaderMode(*shader);
    DrawTexturePro(target.texture, Rectangle{0, 0, static_cast<float>(w), -static_cast<float>(h)},
                   Rectangle{0, 0, static_cast<float>(w), static_cast<float>(h)}, Vector2{0, 0}, 0, WHITE);
    if (shader) EndShaderMode();
    std::vector<unsigned char> pixels = rltest::readWindow(w, h);
    EndDrawing();
    return pixels;
}

std::vector<unsigned char> copyGrey(RenderTexture2D target, const Shader *shader, int w, int h) {
    return copyPicture(target, shader, w, h, [] { ClearBackground(Color{200, 200, 200, 255}); });
}

// The program's CRT settings.
constexpr float kCrtValues[7] = {0.75f, 0.002f, 0.05f, 5.0f, 35.0f, 1.0f, 1.0f};
constexpr float kBend = kCrtValues[2] * kCrtValues[5];  // CurvatureRadius x Curvature

Shader loadCrt(int w, int h) {
    Shader crt = LoadShader(nullptr, RL_TEST_CRT_SHADER);
    if (!IsShaderValid(crt)) return crt;
    const float resolution[2] = {static_cast<float>(w), static_cast<float>(h)};
    SetShaderValue(crt, GetShaderLocation(crt, "resolution"), resolution, SHADER_UNIFORM_VEC2);
    for (int i = 0; i < 7; ++i)
        SetShaderValue(crt, GetShaderLocation(crt, kCrtUniforms[i]), &kCrtValues[i], SHADER_UNIFORM_FLOAT);
    return crt;
}

TEST_F(ScreenTest, CrtPassDarkensCornersAndLaysScanlinesOverThePicture) {
    RenderTexture2D target = LoadRenderTexture(kWidth, kHeight);
    ASSERT_TRUE(IsRenderTextureValid(target));
    Shader crt = loadCrt(kWidth, kHeight);
    ASSERT_TRUE(IsShaderValid(crt));

    std::vector<unsigned char> plain = copyGrey(target, nullptr, kWidth, kHeight);
    std::vector<unsigned char> crt_view = copyGrey(target, &crt, kWidth, kHeight);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(crt_view.empty());

    EXPECT_EQ(pixelAt(plain, kWidth, 0, 0).r, 200);
    EXPECT_EQ(pixelAt(plain, kWidth, kWidth / 2, kHeight / 2).r, 200);
    EXPECT_EQ(pixelAt(crt_view, kWidth, 0, 0).r, 0) << "corner outside the glass";
    EXPECT_EQ(pixelAt(crt_view, kWidth, kWidth - 1, kHeight - 1).r, 0);
    // Inside the glass the picture is kept, but neighbouring rows differ.
    int cx = kWidth / 2;
    int brightest = 0, darkest = 255;
    for (int y = kHeight / 2 - 4; y < kHeight / 2 + 4; ++y) {
        int v = pixelAt(crt_view, kWidth, cx, y).r;
        brightest = std::max(brightest, v);
        darkest = std::min(darkest, v);
    }
    EXPECT_GT(darkest, 60);
    EXPECT_GT(brightest - darkest, 20);
    UnloadShader(crt);
    UnloadRenderTexture(target);
}

// Where the bend takes the screen pixel centre at `at` (pixels, along one
// axis of `size`) in the picture, given the other axis's normalised offset.
float bentPicturePosition(int at, int size, float other) {
    float c = 2.0f * (static_cast<float>(at) + 0.5f) / static_cast<float>(size) - 1.0f;
    c *= 1.0f + kBend * (c * c + other * other);
    return (c + 1.0f) * 0.5f * static_cast<float>(size);
}

// One-pixel lines, one every `kLineGap` rows (or columns) from `offset`, white
// on black. Under the CRT pass every line must still light, in every screen
// column (row) it crosses, a pixel near where the bend puts it: the bend
// shrinks the picture, and a copy that samples it once per pixel skips some
// rows and columns, breaking thin lines into dashes.
TEST_F(ScreenTest, CrtPassKeepsEveryOnePixelRowAndColumnOfThePicture) {
    constexpr int kLineGap = 8;
    constexpr int kMargin = 6;  // picture pixels: the glass's rounded, soft rim
    RenderTexture2D target = LoadRenderTexture(kWidth, kHeight);
    ASSERT_TRUE(IsRenderTextureValid(target));
    Shader crt = loadCrt(kWidth, kHeight);
    ASSERT_TRUE(IsShaderValid(crt));
    int lines_checked = 0;
    for (bool rows : {true, false}) {
        const int across = rows ? kHeight : kWidth;  // the axis the lines are spaced along
        const int along = rows ? kWidth : kHeight;
        for (int offset = 0; offset < kLineGap; ++offset) {
            std::vector<unsigned char> px = copyPicture(target, &crt, kWidth, kHeight, [&] {
                ClearBackground(BLACK);
                for (int l = offset; l < across; l += kLineGap) {
                    if (rows) DrawRectangle(0, l, kWidth, 1, WHITE);
                    else DrawRectangle(l, 0, 1, kHeight, WHITE);
                }
            });
            ASSERT_FALSE(px.empty());
            for (int l = offset; l < across; l += kLineGap) {
                if (l < kMargin || l >= across - kMargin) continue;
                ++lines_checked;
                const float line_at = 2.0f * (static_cast<float>(l) + 0.5f) / static_cast<float>(across) - 1.0f;
                for (int a = 0; a < along; ++a) {
                    // Only where the line crosses the glass, away from its rim.
                    const float a_at = bentPicturePosition(a, along, line_at);
                    if (a_at < kMargin || a_at > static_cast<float>(along - kMargin)) continue;
                    const float other = 2.0f * (static_cast<float>(a) + 0.5f) / static_cast<float>(along) - 1.0f;
                    int lit = 0;
                    for (int s = 0; s < across; ++s) {
                        // Screen pixels whose picture footprint reaches the line.
                        const float p = bentPicturePosition(s, across, other);
                        if (p < static_cast<float>(l) - 1.0f || p > static_cast<float>(l) + 2.0f) continue;
                        const rltest::Rgba c = rows ? pixelAt(px, kWidth, a, s) : pixelAt(px, kWidth, s, a);
                        lit = std::max(lit, static_cast<int>(c.r));
                    }
                    ASSERT_GE(lit, 50) << (rows ? "row " : "column ") << l << " vanishes at " << a;
                }
            }
        }
    }
    EXPECT_GT(lines_checked, 30);
    UnloadShader(crt);
    UnloadRenderTexture(target);
}

TEST_F(ScreenTest, ShapesCoverTheirAreas) {
    BeginDrawing();
    ClearBackground(BLACK);
    DrawRectangle(10, 10, 20, 10, WHITE);
    DrawCircleV(Vector2{60, 30}, 10, WHITE);
    // A ring open at the top, as the power icon draws it.
    DrawRing(Vector2{120, 40}, 15, 25, 305, 595, 64, WHITE);
    DrawRectangleRounded(Rectangle{170, 10, 40, 40}, 1.0f, 16, WHITE);
    DrawRectangle(220, 10, 20, 20, Fade(WHITE, 0.5f));
    std::vector<unsigned char> px = rltest::readWindow(kWidth, kHeight);
    EndDrawing();
    ASSERT_FALSE(px.empty());
    struct Probe {
        int x, y;
        bool lit;
        const char *what;
    };
    const Probe probes[] = {
        {10, 10, true, "rectangle top left"},   {29, 19, true, "rectangle bottom right"},
        {30, 10, false, "right of rectangle"},  {10, 20, false, "below rectangle"},
        {60, 30, true, "circle centre"},        {60, 22, true, "inside circle top"},
        {51, 21, false, "circle's box corner"}, {120, 40, false, "ring hole"},
        {120, 60, true, "ring bottom"},         {100, 40, true, "ring left"},
        {120, 20, false, "ring gap at top"},    {190, 30, true, "rounded centre"},
        {171, 11, false, "rounded corner"},     {190, 11, true, "rounded top middle"},
    };
    for (const Probe &p : probes) EXPECT_EQ(pixelAt(px, kWidth, p.x, p.y).r > 127, p.lit) << p.what;
    int half = pixelAt(px, kWidth, 225, 15).r;
    EXPECT_NEAR(half, 128, 3) << "Fade(0.5) blends half way";
}

TEST_F(ScreenTest, FpsReadoutUsesTheBuiltInFont) {
    for (int i = 0; i < 3; ++i) frame();
    BeginDrawing();
    ClearBackground(BLACK);
    DrawFPS(4, 4);
    std::vector<unsigned char> px = rltest::readWindow(kWidth, kHeight);
    EndDrawing();
    ASSERT_FALSE(px.empty());
    // "NN FPS" (or more digits): 8-pixel cells plus 1 pixel of spacing, on
    // one 16-pixel row.
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            rltest::Rgba p = pixelAt(px, kWidth, x, y);
            if (p.r == 0 && p.g == 0 && p.b == 0) continue;
            bool in = x >= 4 && x < 4 + 9 * 9 && y >= 4 && y < 20;
            ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
}

TEST_F(ScreenTest, TheProgramsWindowFlagsOpenAWindowEvenWhereSomeCannotBeHonoured) {
    CloseWindow();
    SetConfigFlags(FLAG_WINDOW_RESIZABLE | FLAG_WINDOW_TRANSPARENT | FLAG_MSAA_4X_HINT | FLAG_VSYNC_HINT |
                   FLAG_WINDOW_HIGHDPI);
    InitWindow(kWidth, kHeight, "rl test");
    SetConfigFlags(0);
    ASSERT_FALSE(WindowShouldClose());
    BeginDrawing();
    ClearBackground(Color{0, 0, 163, 255});
    std::vector<unsigned char> px = rltest::readWindow(kWidth, kHeight);
    EndDrawing();
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(pixelAt(px, kWidth, 5, 5).b, 163);
    CloseWindow();  // the next test opens one without the flags
}

void pushResize(int w, int h) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = w;
    e.window.data2 = h;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(ScreenTest, ClockStartsAtTheWindowAndScreenSizeFollowsResizes) {
    // Two seconds of paced frames on the first window's clock (each frame
    // waits out its target time); a clock that starts again inside
    // InitWindow reads less than that at once.
    SetTargetFPS(10);
    for (int i = 0; i < 20; ++i) frame();
    double before = GetTime();
    CloseWindow();
    InitWindow(kWidth, kHeight, "rl test");
    double t0 = GetTime();
    EXPECT_GE(t0, 0.0);
    EXPECT_LT(t0, before);
    frame();
    EXPECT_GT(GetTime(), t0);
    EXPECT_EQ(GetScreenWidth(), kWidth);
    EXPECT_EQ(GetScreenHeight(), kHeight);
    pushResize(300, 200);
    frame();
    EXPECT_EQ(GetScreenWidth(), 300);
    EXPECT_EQ(GetScreenHeight(), 200);
    pushResize(kWidth, kHeight);
    frame();
}

TEST_F(ScreenTest, MonitorPictureLoadsWithAClearScreenOpeningInsideAnOpaqueCasing) {
    Texture2D monitor = LoadTexture(RL_TEST_MONITOR);
    ASSERT_TRUE(IsTextureValid(monitor));
    int w = 0, h = 0, n = 0;
    unsigned char *img = stbi_load(RL_TEST_MONITOR, &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(monitor.width, w);
    EXPECT_EQ(monitor.height, h);
    EXPECT_GT(w, 820);
    EXPECT_GT(h, 615);
    auto alpha = [&](int x, int y) { return img[(static_cast<size_t>(y) * w + x) * 4 + 3]; };
    EXPECT_EQ(alpha(w / 2, h / 2), 0) << "the screen shows through";
    EXPECT_EQ(alpha(w / 2, 5), 255) << "casing above the screen";
    EXPECT_EQ(alpha(w / 2, h - 5), 255) << "casing below the screen";
    stbi_image_free(img);
    UnloadTexture(monitor);
    EXPECT_FALSE(IsTextureValid(LoadTexture("no/such/picture.png")));
}

void pushKey(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

TEST_F(ScreenTest, F12WritesNumberedScreenshotsOfTheWindow) {
    // Numbering starts at 000 with each window.
    CloseWindow();
    InitWindow(kWidth, kHeight, "rl test");
    ASSERT_FALSE(WindowShouldClose());
    std::string dir = rltest::makeTempDir("shot");
    ASSERT_FALSE(dir.empty());
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    ASSERT_TRUE(ChangeDirectory(dir.c_str()));

    auto redFrame = [] {
        BeginDrawing();
        ClearBackground(Color{255, 0, 0, 255});
        EndDrawing();
    };
    pushKey(SDL_SCANCODE_F12, true);
    for (int i = 0; i < 4; ++i) redFrame();  // held down: one picture only
    pushKey(SDL_SCANCODE_F12, false);
    redFrame();
    pushKey(SDL_SCANCODE_F12, true);
    redFrame();
    redFrame();

    for (const char *name : {"screenshot000.png", "screenshot001.png"}) {
        int w = 0, h = 0, n = 0;
        unsigned char *img = stbi_load((dir + "/" + name).c_str(), &w, &h, &n, 4);
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(img[0], 255);
        EXPECT_EQ(img[1], 0);
        EXPECT_EQ(img[3], 255);
        stbi_image_free(img);
        std::remove((dir + "/" + name).c_str());
    }
    EXPECT_NE(access((dir + "/screenshot002.png").c_str(), F_OK), 0);
    ASSERT_TRUE(ChangeDirectory(old_dir));
    rmdir(dir.c_str());
}

TEST_F(ScreenTest, EndDrawingWaitsOutTheTargetFrameTime) {
    SetTargetFPS(30);
    double before = GetTime();
    frame();
    double reported = 0.0;
    for (int i = 0; i < 6; ++i) {
        frame();
        reported += GetFrameTime();
    }
    double after = GetTime();
    // Frames end on a schedule one period apart, so six frames after a first
    // one span at least five periods (the first may end anywhere in its own);
    // a busy machine only makes them longer. They span no more than the
    // program's clock saw pass around all seven.
    EXPECT_GE(reported, 5.0 / 30.0 - 1e-6);
    EXPECT_LE(reported, after - before);
}

}  // namespace
