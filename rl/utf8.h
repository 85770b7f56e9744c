// UTF-8 decoding shared by the text calls.
#pragma once

namespace rl {

// Decodes the code point at `s` and stores its length in bytes. A malformed
// sequence yields '?' and a length of 1, so that decoding always advances.
inline int nextCodepoint(const char *s, int *bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    *bytes = 1;
    int length = 0;
    int cp = 0;
    if (p[0] < 0x80) return p[0];
    if ((p[0] & 0xE0) == 0xC0) {
        length = 2;
        cp = p[0] & 0x1F;
    } else if ((p[0] & 0xF0) == 0xE0) {
        length = 3;
        cp = p[0] & 0x0F;
    } else if ((p[0] & 0xF8) == 0xF0) {
        length = 4;
        cp = p[0] & 0x07;
    } else {
        return '?';
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return '?';  // also stops at the terminating zero
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *bytes = length;
    return cp;
}

}  // namespace rl
