// The built-in 8x16 font (printable ASCII), generated at build time.
#pragma once

namespace rl {
constexpr int kDefaultFontFirst = 0x20;
constexpr int kDefaultFontCount = 0x7E - 0x20 + 1;
// One byte per pixel row, most significant bit = leftmost pixel.
extern const unsigned char kDefaultFontRows[kDefaultFontCount][16];
}  // namespace rl
