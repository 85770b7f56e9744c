// The program's frames as the renderer draws them (a frame that repeats the
// last is copied from the window's picture, a render texture that would get
// the same pixels is not drawn again, shapes are multisampled over their
// bounds only) must be, pixel for pixel, the frames drawn the plain way:
// every pass at once, straight into a window with four samples a pixel.
// Each scene runs a few frames, some repeating the one before, some changing
// what stood still and some changing what had just changed, so that every
// way a frame can be drawn is compared.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/console.h"
#include "app/src/entry.h"
#include "app/src/screen.h"
#include "reply/speech_pack.h"
#include "rl/internal.h"
#include "tests/app_screen/window_picture.h"
#include "tests/rl/x_display.h"

namespace zv {
namespace {

using Change = std::function<void(AppState&)>;

struct Scene {
  const char* name;
  int width, height;  // the window's
  double time;        // where the clock stands: the power button pulses with it
  Change setup;
  std::vector<Change> frames;  // each changes the state, or nothing (nullptr), before its frame
  // Drawn in place of the program's frame, when given.
  std::function<void(const AppState&)> draw = nullptr;
};

constexpr struct {
  const char* name;
  float value;
} kCrtFloats[] = {{"Brightness", 0.75f},   {"ScanlineIntensity", 0.002f}, {"CurvatureRadius", 0.05f},
                  {"CornerSize", 5.0f},    {"Cornersmooth", 35.0f},       {"Curvature", 1.0f},
                  {"Border", 1.0f}};

// A speech pack with a few remembered keywords, for the help page's grid.
const std::string kPackJson = R"({"topics":[],"opposites":[],"actions":[],"mappings":[
    {"rank":1,"keywords":["mother"],"memory":"M","reassemblies":["A"]},
    {"rank":1,"keywords":["dream"],"memory":"D","reassemblies":["A"]},
    {"rank":1,"keywords":["computer"],"memory":"C","reassemblies":["A"]},
    {"rank":1,"keywords":["money"],"memory":"N","reassemblies":["A"]},
    {"rank":1,"keywords":["friend"],"memory":"F","reassemblies":["A"]},
    {"rank":1,"keywords":["school"],"memory":"S","reassemblies":["A"]}]})";

struct Screen {
  Font font{};
  RenderTexture2D target{};
  Shader crt{};
  bool ok() const { return IsFontValid(font) && IsRenderTextureValid(target) && IsShaderValid(crt); }
};

Screen loadScreen() {
  Screen s;
  int count = 0;
  int* codepoints = LoadCodepoints(console_glyphs, &count);
  s.font = LoadFontEx(ZV_TEST_FONT, 16, codepoints, count);
  UnloadCodepoints(codepoints);
  s.target = LoadRenderTexture(kScreenWidth, kScreenHeight);
  s.crt = LoadShader(nullptr, ZV_TEST_CRT_SHADER);
  const float resolution[2] = {static_cast<float>(kScreenWidth), static_cast<float>(kScreenHeight)};
  SetShaderValue(s.crt, GetShaderLocation(s.crt, "resolution"), resolution, SHADER_UNIFORM_VEC2);
  for (const auto& u : kCrtFloats) {
    SetShaderValue(s.crt, GetShaderLocation(s.crt, u.name), &u.value, SHADER_UNIFORM_FLOAT);
  }
  return s;
}

void unloadScreen(const Screen& s) {
  UnloadShader(s.crt);
  UnloadRenderTexture(s.target);
  UnloadFont(s.font);
}

// Resizes the window and draws empty frames until the renderer has seen it.
bool resizeWindow(int width, int height) {
  // At the screen's corner, so that the largest window is all on screen.
  SDL_SetWindowPosition(SDL_GL_GetCurrentWindow(), 0, 0);
  if (GetScreenWidth() == width && GetScreenHeight() == height) return true;
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), width, height);
  for (int i = 0; i < 2000 && (GetScreenWidth() != width || GetScreenHeight() != height); ++i) {
    BeginDrawing();
    EndDrawing();
  }
  return GetScreenWidth() == width && GetScreenHeight() == height;
}

// Every frame of every scene, drawn one way.
std::vector<std::vector<Picture>> drawScenes(bool reference, const std::vector<Scene>& scenes) {
  std::vector<std::vector<Picture>> pictures;
  rl::setReferenceDrawing(reference);
  SetConfigFlags(kWindowFlags);
  InitWindow(kScreenWidth, kScreenHeight, "frames test");
  SetConfigFlags(0);
  if (WindowShouldClose()) {
    rl::setReferenceDrawing(false);
    ADD_FAILURE() << "the window did not open";
    return pictures;
  }
  const Screen screen = loadScreen();
  EXPECT_TRUE(screen.ok());
  for (const Scene& scene : scenes) {
    pictures.emplace_back();
    auto app = std::make_unique<AppState>();
    app->font = screen.font;
    app->target = screen.target;
    app->crt_shader = screen.crt;
    scene.setup(*app);
    EXPECT_TRUE(resizeWindow(scene.width, scene.height)) << scene.name;
    rl::holdClock(scene.time);
    for (const Change& change : scene.frames) {
      if (change) change(*app);
      if (scene.draw) {
        BeginDrawing();
        scene.draw(*app);
        EndDrawing();
      } else {
        EXPECT_TRUE(drawFrame(*app).ok()) << scene.name;
      }
      pictures.back().push_back(windowPicture(scene.width, scene.height));
    }
    rl::holdClock(-1.0);
  }
  unloadScreen(screen);
  CloseWindow();
  rl::setReferenceDrawing(false);
  return pictures;
}

void savePng(const std::string& path, const Picture& p, int w, int h) {
  stbi_write_png(path.c_str(), w, h, 4, p.data(), w * 4);
}

// Pixel for pixel; on a difference both pictures are kept for a look.
void expectSamePicture(const Picture& want, const Picture& got, int w, int h, const std::string& what) {
  ASSERT_EQ(want.size(), static_cast<size_t>(w) * h * 4) << what;
  ASSERT_EQ(got.size(), want.size()) << what;
  int differing = 0;
  int first = -1;
  for (size_t i = 0; i < want.size(); i += 4) {
    if (want[i] != got[i] || want[i + 1] != got[i + 1] || want[i + 2] != got[i + 2]) {
      if (first < 0) first = static_cast<int>(i / 4);
      ++differing;
    }
  }
  if (differing == 0) return;
  std::string dir = rltest::makeTempDir("frames");
  savePng(dir + "/plain.png", want, w, h);
  savePng(dir + "/drawn.png", got, w, h);
  ADD_FAILURE() << what << ": " << differing << " pixels differ, the first at (" << first % w << ", "
                << first / w << "); pictures in " << dir;
}

int litPixels(const Picture& p) {
  int lit = 0;
  for (size_t i = 0; i < p.size(); i += 4) lit += (p[i] | p[i + 1] | p[i + 2]) != 0;
  return lit;
}

void console(AppState& app) {
  app.started = true;
  app.state = SessionState::user_await_input;
  ASSERT_TRUE(appendWrapped(app, LineKind::doctor, "I AM DR. ZORVATH. PLEASE TELL ME ABOUT YOUR PROBLEMS.").ok());
  ASSERT_TRUE(appendWrapped(app, LineKind::user, "my mother never listens to me, and she calls me at night").ok());
  ASSERT_TRUE(appendWrapped(app, LineKind::doctor, std::string(30, 'W') + " TELL ME MORE ABOUT YOUR FAMILY ~ # @ "
                                                      "(2+3)*4 = 20 \"QUOTED\" 'SINGLE' ... A LINE THAT WRAPS")
                  .ok());
}

void typed(AppState& app, std::string_view text) {
  app.input_len = text.size();
  text.copy(app.input.data(), text.size());
}

Change type(std::string_view text) {
  return [text](AppState& app) { typed(app, text); };
}
Change cursor(bool on) {
  return [on](AppState& app) { app.cursor_visible = on; };
}

std::vector<Scene> scenes() {
  const Change same = nullptr;
  const Change off = [](AppState&) {};
  const double brightest = 3.14159265358979 / 5.0;  // sin(2.5 t) = 1
  const double faintest = 3.0 * brightest;          // sin(2.5 t) = -1
  auto help = [](std::uint64_t page) {
    return [page](AppState& app) {
      console(app);
      app.state = SessionState::zorvath_help;
      app.help_page = page;
      auto pack = parseSpeechPack(kPackJson, app.gpa);
      ASSERT_TRUE(pack.ok());
      app.speech_pack = std::move(*pack);
    };
  };
  auto crt = [](AppState& app) {
    console(app);
    app.crt_enabled = true;
  };
  return {
      {"power button, brightest", 820, 615, brightest, off, {same, same, same}},
      {"power button, half way", 820, 615, 0.3, off, {same, same}},
      {"power button, faintest, odd window", 901, 677, faintest, off, {same, same}},
      {"power button, large window", 1000, 700, 1.0, off, {same, same}},
      {"console, typing and the cursor blinking",
       820,
       615,
       0.0,
       console,
       {cursor(true), same, same, cursor(false), same, type("h"), same, same, type("hello doctor"), cursor(true),
        same}},
      {"console, colours changed",
       820,
       615,
       0.0,
       [](AppState& app) {
         console(app);
         app.bg_color = 3;
         app.font_color = 6;
       },
       {same, same, [](AppState& app) { app.bg_color = 7; }, same, same}},
      {"help page 0", 820, 615, 0.0, help(0), {same, same, same}},
      {"help page 3 with the keyword grid", 820, 615, 0.0, help(3), {same, same, same}},
      {"CRT pass", 820, 615, 0.0, crt, {cursor(true), same, same, cursor(false), cursor(true), same}},
      {"CRT pass, odd window", 901, 677, 0.0, crt, {same, same, type("x"), type("xy"), same}},
      {"console, large window", 1000, 700, 0.0, console, {type("abc"), same, same}},
      // Not a frame of the program's: shapes over text and over each other,
      // and a copy of the virtual screen at a place off whole pixels.
      {"shapes over other drawing", 820, 615, 0.0, off, {same, same, same}, [](const AppState& app) {
         ClearBackground(BLACK);
         DrawRectangle(100, 100, 300, 200, Color{0, 0, 163, 255});
         DrawTextEx(app.font, "THE RING GOES OVER THIS TEXT", Vector2{110, 180}, 16, 0, WHITE);
         DrawRing(Vector2{220.5f, 190.25f}, 40, 60, 305, 595, 64, Fade(Color{213, 213, 213, 255}, 0.6f));
         DrawTextEx(app.font, "AND THIS TEXT OVER THE RING", Vector2{130, 230}, 16, 0, YELLOW);
         DrawCircleV(Vector2{260.3f, 240.7f}, 30, Fade(RED, 0.5f));
         DrawTexturePro(app.target.texture, Rectangle{0, 0, 820, -615}, Rectangle{450.5f, 300.25f, 300, 200},
                        Vector2{0, 0}, 0.0f, WHITE);
       }},
  };
}

TEST(Frames, AreThePixelsOfTheSameFramesDrawnThePlainWay) {
  if (!rltest::ensureDisplay()) GTEST_SKIP() << "no X server could be started";
  const std::vector<Scene> all = scenes();
  const auto plain = drawScenes(true, all);
  const auto drawn = drawScenes(false, all);
  ASSERT_EQ(plain.size(), all.size());
  ASSERT_EQ(drawn.size(), all.size());
  for (size_t s = 0; s < all.size(); ++s) {
    ASSERT_EQ(plain[s].size(), all[s].frames.size());
    ASSERT_EQ(drawn[s].size(), all[s].frames.size());
    for (size_t f = 0; f < all[s].frames.size(); ++f) {
      const std::string what = std::string(all[s].name) + ", frame " + std::to_string(f);
      EXPECT_GT(litPixels(plain[s][f]), 300) << what << ": nothing drawn";
      expectSamePicture(plain[s][f], drawn[s][f], all[s].width, all[s].height, what);
    }
  }
}

}  // namespace
}  // namespace zv
