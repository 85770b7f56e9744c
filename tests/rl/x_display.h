// An X server for the window tests: the one in DISPLAY, or a private Xvfb
// started on first use and stopped when the test program ends.
#pragma once

#include <string>
#include <vector>

namespace rltest {

// True when a display is usable; tests skip otherwise.
bool ensureDisplay();

// Top-down RGBA pixels of the window's back buffer (call before EndDrawing).
std::vector<unsigned char> readWindow(int width, int height);

struct Rgba {
    unsigned char r, g, b, a;
};
Rgba pixelAt(const std::vector<unsigned char> &pixels, int width, int x, int y);

// A fresh empty directory under the system's temporary folder.
std::string makeTempDir(const char *tag);

}  // namespace rltest
