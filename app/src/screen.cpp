/*
 * Draws one window frame at a time. Before the session starts, only a pulsing power icon is drawn,
 * sized from the current window. After that, the banner and then either the help page or the
 * console (scrollback rows plus the input area) are drawn into the render texture app.target. That
 * texture is then stretched onto a fixed 820x615 rectangle of the window, through the CRT shader
 * when it is enabled. Colours come from AppState indices into two fixed tables. Every text goes
 * through one stack buffer of kDrawBuffer bytes, so longer lines are shortened before drawing.
 */
#include "app/src/screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "app/src/console.h"
#include "app/src/help_screen.h"

namespace zv {

const std::array<Color, 9> background_colors = {{
    {0, 0, 163, 255},
    {0, 0, 0, 255},
    {84, 174, 50, 255},
    {108, 226, 206, 255},
    {166, 42, 23, 255},
    {141, 38, 94, 255},
    {240, 153, 55, 255},
    {213, 213, 213, 255},
    {72, 58, 170, 255},
}};

const std::array<Color, 10> font_colors = {{
    {255, 255, 255, 255},
    {0, 0, 163, 255},
    {0, 0, 0, 255},
    {84, 174, 50, 255},
    {108, 226, 206, 255},
    {166, 42, 23, 255},
    {141, 38, 94, 255},
    {240, 153, 55, 255},
    {213, 213, 213, 255},
    {134, 122, 222, 255},
}};

namespace {

constexpr Color kPowerGrey{213, 213, 213, 255};

}  // namespace

// An index past the table is fatal rather than read out of bounds: the background table has 9
// entries, so bg_color 9 or more stops the program.
Color backgroundColor(const AppState& app) {
  if (app.bg_color >= background_colors.size()) fatal("background colour index out of range");
  return background_colors[app.bg_color];
}

// Same check against the 10-entry font table.
Color fontColor(const AppState& app) {
  if (app.font_color >= font_colors.size()) fatal("font colour index out of range");
  return font_colors[app.font_color];
}

std::string_view drawableText(std::string_view text) {
  // Below 512 bytes the text fits whole with room left for the terminating NUL.
  if (text.size() < kDrawBuffer) return text;
  // Starts at 511, the longest length that still leaves room for the NUL, then backs up over
  // continuation bytes (10xxxxxx). For example, if byte 511 continues a two-byte character that
  // starts at 510, cut becomes 510 and the view keeps 510 bytes.
  std::size_t cut = kDrawBuffer - 1;
  // Do not leave half of a UTF-8 sequence at the end.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

void drawConsoleText(const AppState& app, std::string_view text, int x, int y, Color color) {
  // DrawTextEx needs a NUL-terminated string, and a string_view has no terminator of its own, so
  // the bytes are copied here first.
  char buffer[kDrawBuffer];
  const std::string_view shown = drawableText(text);
  // An empty line has no bytes at all (its view's pointer is null), and
  // memcpy may not be handed a null pointer even for nothing.
  if (!shown.empty()) std::memcpy(buffer, shown.data(), shown.size());
  // shown.size() is at most 511, so the terminator always lands inside the buffer.
  buffer[shown.size()] = '\0';
  DrawTextEx(app.font, buffer, Vector2{static_cast<float>(x), static_cast<float>(y)}, kFontSize,
             0.0f, color);
}

PowerIcon powerIcon(float sw, float sh) {
  PowerIcon icon{};
  icon.centre = Vector2{sw / 2.0f, sh / 2.0f};
  // The radius is a twentieth of the smaller side: for 820x615 it is 615/10*0.5 = 30.75, and the
  // stroke is 0.18*30.75 ≈ 5.5.
  icon.radius = std::min(sw, sh) / 10.0f * 0.5f;
  icon.stroke = 0.18f * icon.radius;
  const float r = icon.radius;
  const float t = icon.stroke;
  // The stroke's centre line, halfway into the ring's width; the two caps are placed on it.
  const float mid = r - t / 2.0f;
  icon.cap_right = Vector2{icon.centre.x + mid * 0.5735763f, icon.centre.y - mid * 0.8191521f};
  icon.cap_left = Vector2{icon.centre.x - mid * 0.5735762f, icon.centre.y - mid * 0.8191522f};
  // The stem starts 0.4 strokes above the ring's outer edge and is r-0.2t tall, so its bottom ends
  // 0.6 strokes above the centre.
  icon.stem = Rectangle{icon.centre.x - t / 2.0f, icon.centre.y - r - 0.4f * t, t, r - 0.2f * t};
  return icon;
}

// sin lies in [-1,1], so the result lies in 0.7±0.3, that is 0.4 to 1.0. One full pulse takes
// 2π/2.5 ≈ 2.5 s.
float powerPulse(double time) { return static_cast<float>(std::sin(time * 2.5) * 0.3 + 0.7); }

namespace {

void drawPowerIcon() {
  const PowerIcon icon = powerIcon(static_cast<float>(GetScreenWidth()),
                                   static_cast<float>(GetScreenHeight()));
  const Color color = Fade(kPowerGrey, powerPulse(GetTime()));
  // The ring spans 595-305 = 290 degrees, which leaves a 70-degree gap.
  DrawRing(icon.centre, icon.radius - icon.stroke, icon.radius, 305.0f, 595.0f, 64, color);
  DrawCircleV(icon.cap_right, icon.stroke / 2.0f, color);
  DrawCircleV(icon.cap_left, icon.stroke / 2.0f, color);
  DrawRectangleRounded(icon.stem, 1.0f, 16, color);
}

void drawInputArea(const AppState& app) {
  // The layout depends on how many scrollback rows sit above the input and how long the typed text
  // is.
  const InputLayout layout = inputLayout(app.scrollback.size(), app.input_len);
  const std::string_view typed = app.inputView();
  // The typed text is drawn in slices of kWrapColumns bytes, one row 20 px lower per slice, at
  // x=10 to leave room for the ">" prompt at x=0. substr shortens the last slice on its own.
  for (std::size_t k = 0; k < layout.chunks; ++k) {
    drawConsoleText(app, typed.substr(k * kWrapColumns, kWrapColumns), 10,
                    static_cast<int>(layout.y0) + 20 * static_cast<int>(k), YELLOW);
  }
  drawConsoleText(app, ">", 0, static_cast<int>(layout.y0), YELLOW);
  if (!app.cursor_visible) return;
  float tail_width = 0.0f;
  // The cursor sits after the last cursor_tail bytes of the text. Their pixel width is measured
  // from a NUL-terminated copy, because MeasureTextEx takes a C string.
  if (layout.cursor_tail != 0) {
    char tail[kWrapColumns + 1];
    std::memcpy(tail, typed.data() + typed.size() - layout.cursor_tail, layout.cursor_tail);
    tail[layout.cursor_tail] = '\0';
    tail_width = MeasureTextEx(app.font, tail, kFontSize, 0.0f).x;
  }
  const CursorPos cursor = cursorPosition(layout, tail_width);
  DrawRectangle(cursor.x, cursor.y, 10, 2, WHITE);
}

void drawConsole(const AppState& app) {
  const Color doctor = fontColor(app);
  // Rows start at y=120, 20 px apart. User lines are yellow; every other kind uses the chosen font
  // colour.
  for (std::size_t r = 0; r < app.scrollback.size(); ++r) {
    const ScrollbackLine& line = app.scrollback[r];
    drawConsoleText(app, line.view(), 10, 120 + 20 * static_cast<int>(r),
                    line.kind == LineKind::user ? YELLOW : doctor);
  }
  // The input area appears only while a name or a line is being typed.
  if (app.state == SessionState::zorvath_ask_name ||
      app.state == SessionState::user_await_input) {
    drawInputArea(app);
  }
}

void drawVirtualScreen(const AppState& app) {
  ClearBackground(backgroundColor(app));
  drawBanner(app);
  if (app.state == SessionState::zorvath_help) {
    drawHelpPage(app);
  } else {
    drawConsole(app);
  }
  // Holding left shift overlays the session state's name and the frame rate along the bottom row.
  if (IsKeyDown(KEY_LEFT_SHIFT)) {
    drawConsoleText(app, sessionStateName(app.state), 120, 585, GREEN);
    DrawFPS(10, 585);
  }
}

}  // namespace

Status drawFrame(AppState& app) {
  BeginDrawing();
  ClearBackground(BLACK);
  // Before the start, the virtual screen and the shader are never touched.
  if (!app.started) {
    drawPowerIcon();
    EndDrawing();
    return {};
  }
  BeginTextureMode(app.target);
  drawVirtualScreen(app);
  EndTextureMode();
  if (app.crt_enabled) BeginShaderMode(app.crt_shader);
  const Texture2D& screen = app.target.texture;
  // The negative source height flips the image vertically, because raylib render textures are
  // stored upside down. The destination is always the fixed 820x615 rectangle, whatever the window
  // size.
  DrawTexturePro(screen,
                 Rectangle{0.0f, 0.0f, static_cast<float>(screen.width),
                           -static_cast<float>(screen.height)},
                 Rectangle{0.0f, 0.0f, static_cast<float>(kScreenWidth),
                           static_cast<float>(kScreenHeight)},
                 Vector2{0.0f, 0.0f}, 0.0f, WHITE);
  if (app.crt_enabled) EndShaderMode();
  EndDrawing();
  return {};
}

}  // namespace zv
