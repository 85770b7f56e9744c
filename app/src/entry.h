// The application entry: start-up in its fixed order, the frame loop, and
// shutdown in its fixed order, with the checking allocator's leak check last.
#pragma once

#include "core/errors.h"

namespace zv {

inline constexpr const char* kWindowTitle = "Dr. Zorvath: Quorix - by @Brevundo";
inline constexpr unsigned int kWindowFlags = 0x2074;
inline constexpr int kTargetFps = 30;
inline constexpr const char* kFontPath = "resources/fonts/MorePerfectDOSVGA.ttf";
inline constexpr const char* kMonitorPath = "resources/textures/DrZorvathMonitor.png";
inline constexpr const char* kCrtShaderPath = "resources/shaders/330/crt.fs";

// The 99 code points the console font is built with, as UTF-8.
extern const char console_glyphs[];

// Runs the whole program on the process-wide state. Success or the first
// error; the caller reports an error as "error: Name" with exit status 1.
Status runApplication();

}  // namespace zv
