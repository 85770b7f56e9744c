// Drawing one frame: the virtual 820x615 screen (banner, then the console or
// a help page), copied onto the window, through the CRT shader when it is on.
// Before the session starts only the pulsing power button is drawn.
#pragma once

#include <array>
#include <string_view>

#include "core/errors.h"
#include "app/src/app_state.h"

namespace zv {

inline constexpr int kScreenWidth = 820;
inline constexpr int kScreenHeight = 615;
inline constexpr float kFontSize = 16.0f;
inline constexpr std::size_t kDrawBuffer = 512;

extern const std::array<Color, 9> background_colors;
extern const std::array<Color, 10> font_colors;

Color backgroundColor(const AppState& app);
Color fontColor(const AppState& app);

// The bytes of `text` that one DrawTextEx call can take: a line too long for
// the drawing buffer is cut (at a character boundary) rather than dropped.
std::string_view drawableText(std::string_view text);

// Draws a text with the console font at size 16, spacing 0.
void drawConsoleText(const AppState& app, std::string_view text, int x, int y, Color color);

// The power button's geometry for a window of the given size.
struct PowerIcon {
  Vector2 centre;
  float radius;  // outer radius
  float stroke;
  Vector2 cap_right, cap_left;
  Rectangle stem;
};
PowerIcon powerIcon(float screen_width, float screen_height);
// The pulse: an alpha factor between 0.4 and 1.0.
float powerPulse(double time);

Status drawFrame(AppState& app);

}  // namespace zv
