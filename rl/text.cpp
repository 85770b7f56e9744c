// Fonts: TrueType loading into a glyph atlas, the built-in font, text
// drawing and measuring.
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rl/default_font.h"
#include "rl/internal.h"
#include "rl/utf8.h"

namespace rl {
namespace {

constexpr int kTtfPadding = 4;       // atlas pixels around each TrueType glyph
constexpr int kDefaultGlyphCount = 95;  // printable ASCII when no list is given
constexpr int kLineSpacing = 2;      // extra pixels between lines after '\n'

// The built-in font, empty until loadDefaultFont succeeds. LoadFont and DrawTextEx fall back to
// it, and UnloadFont skips any font that shares its texture id, so the copies handed out never
// free it.
Font default_font{};

// Appends the whole file to `out` in 64 KB chunks. It fails on a null path, an open or read error,
// or an empty file.
bool readFile(const char *path, std::vector<unsigned char> &out) {
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    unsigned char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok && !out.empty();
}

// Glyph pixels as grey + alpha (white, coverage), the layout GlyphInfo keeps.
Image greyAlphaImage(const unsigned char *coverage, int width, int height) {
    // On a non-positive size or a failed allocation the image keeps null data, and buildAtlas then
    // leaves that glyph's atlas cell transparent.
    Image img{nullptr, width, height, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA};
    if (width <= 0 || height <= 0) return img;
    auto *data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(width) * height, 2));
    if (!data) return img;
    for (int i = 0; i < width * height; ++i) {
        data[2 * i] = 255;
        // A null `coverage` gives a fully transparent cell of the requested size.
        data[2 * i + 1] = coverage ? coverage[i] : 0;
    }
    img.data = data;
    return img;
}

// Frees each glyph's pixels and then the array. A null array does nothing, so a half-built Font
// can be passed.
void freeGlyphs(GlyphInfo *glyphs, int count) {
    if (!glyphs) return;
    for (int i = 0; i < count; ++i) std::free(glyphs[i].image.data);
    std::free(glyphs);
}

// Rasterises each code point at pixel height `size`; offsets are relative
// to the line top, advances in pixels.
GlyphInfo *rasteriseGlyphs(const stbtt_fontinfo &info, int size, const int *codepoints, int count) {
    // calloc zeroes every field, so blank cells keep offsets of 0.
    auto *glyphs = static_cast<GlyphInfo *>(std::calloc(static_cast<size_t>(count), sizeof(GlyphInfo)));
    if (!glyphs) return nullptr;
    float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(size));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    for (int i = 0; i < count; ++i) {
        GlyphInfo &g = glyphs[i];
        // Without a list the i-th glyph is code point 32 + i, so the 95 default glyphs run from
        // space through '~'.
        g.value = codepoints ? codepoints[i] : 32 + i;
        int index = stbtt_FindGlyphIndex(&info, g.value);
        int advance = 0;
        stbtt_GetGlyphHMetrics(&info, index, &advance, nullptr);
        // Font units are scaled to pixels and truncated toward zero.
        g.advanceX = static_cast<int>(static_cast<float>(advance) * scale);
        // Index 0 is the font's missing-glyph slot, so a code point the font lacks also gets a
        // blank cell.
        if (g.value == ' ' || index == 0) {
            // Nothing to draw: a blank cell one advance wide.
            g.image = greyAlphaImage(nullptr, g.advanceX, size);
            continue;
        }
        int w = 0, h = 0;
        unsigned char *coverage =
            stbtt_GetGlyphBitmap(&info, scale, scale, index, &w, &h, &g.offsetX, &g.offsetY);
        // stb_truetype gives y offsets from the baseline, negative upward. Adding the scaled
        // ascent makes them relative to the line top, which is what drawGlyph adds to the pen
        // position.
        g.offsetY += static_cast<int>(static_cast<float>(ascent) * scale);
        g.image = greyAlphaImage(coverage, w, h);
        // The coverage has already been copied into the grey-alpha image, so the bitmap is
        // released here.
        stbtt_FreeBitmap(coverage, nullptr);
    }
    return glyphs;
}

// Returns the smallest power of two not below v, and 1 for v <= 1. For example, 410 gives 512.
int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Packs glyph images row by row into one white+alpha atlas; fills `recs`.
bool buildAtlas(Font &font) {
    // The first pass totals the padded cell area and finds the widest cell; together they bound
    // the atlas width.
    long area = 0;
    int widest = 1;
    for (int i = 0; i < font.glyphCount; ++i) {
        const Image &img = font.glyphs[i].image;
        area += static_cast<long>(img.width + 2 * font.glyphPadding) * (img.height + 2 * font.glyphPadding);
        widest = std::max(widest, img.width + 2 * font.glyphPadding);
    }
    // Example: 95 cells of 20x36 plus padding 4 are 28x44 each, for an area of 117040. Its square
    // root is about 342, times 1.2 is 410, and the next power of two is 512. The width is also
    // never below 64 or the widest cell.
    int width = std::max({64, widest, nextPowerOfTwo(static_cast<int>(std::sqrt(static_cast<double>(area)) * 1.2))});
    font.recs = static_cast<Rectangle *>(std::calloc(static_cast<size_t>(font.glyphCount), sizeof(Rectangle)));
    if (!font.recs) return false;
    int x = 0, y = 0, row_height = 0;
    for (int i = 0; i < font.glyphCount; ++i) {
        const Image &img = font.glyphs[i].image;
        int cell_w = img.width + 2 * font.glyphPadding;
        int cell_h = img.height + 2 * font.glyphPadding;
        // Shelf packing: a cell that would cross the right edge starts a new row below the tallest
        // cell of the current row. Because the width is at least the widest cell, every cell fits
        // horizontally.
        if (x + cell_w > width) {
            x = 0;
            y += row_height;
            row_height = 0;
        }
        // recs cover only the glyph inside its padding, so sampling a rec never reaches a
        // neighbouring glyph.
        font.recs[i] = Rectangle{static_cast<float>(x + font.glyphPadding), static_cast<float>(y + font.glyphPadding),
                                 static_cast<float>(img.width), static_cast<float>(img.height)};
        x += cell_w;
        row_height = std::max(row_height, cell_h);
    }
    // The height is the used rows rounded up to a power of two, and at least 1.
    int height = nextPowerOfTwo(std::max(1, y + row_height));
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 0);
    // Every texel starts white and transparent; only alpha is then written, from each glyph's
    // coverage byte.
    for (size_t p = 0; p < rgba.size(); p += 4) rgba[p] = rgba[p + 1] = rgba[p + 2] = 255;
    for (int i = 0; i < font.glyphCount; ++i) {
        const Image &img = font.glyphs[i].image;
        const auto *src = static_cast<const unsigned char *>(img.data);
        if (!src) continue;
        int ox = static_cast<int>(font.recs[i].x), oy = static_cast<int>(font.recs[i].y);
        for (int gy = 0; gy < img.height; ++gy)
            for (int gx = 0; gx < img.width; ++gx)
                rgba[(static_cast<size_t>(oy + gy) * width + ox + gx) * 4 + 3] = src[(gy * img.width + gx) * 2 + 1];
    }
    // Without a window no texture is uploaded. An id of 0 then reports failure, and the callers
    // free the font.
    unsigned int id = windowReady() ? uploadTextureRgba(rgba.data(), width, height) : 0;
    font.texture = Texture{id, width, height, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA};
    return id != 0;
}

void freeFont(Font &font) {
    freeGlyphs(font.glyphs, font.glyphCount);
    std::free(font.recs);
    deleteTexture(font.texture.id);
    // Resets the object so its freed pointers and texture id are not used again through it.
    font = Font{};
}

// The glyph for a code point; unknown code points use '?', else glyph 0.
int glyphIndex(const Font &font, int codepoint) {
    // A linear scan returns the first exact match. The first '?' found is kept as the fallback.
    int fallback = 0;
    for (int i = 0; i < font.glyphCount; ++i) {
        if (font.glyphs[i].value == codepoint) return i;
        if (font.glyphs[i].value == '?' && fallback == 0) fallback = i;
    }
    return fallback;
}

float glyphAdvance(const Font &font, int index) {
    const GlyphInfo &g = font.glyphs[index];
    // A glyph with a zero advance uses its atlas width instead.
    return g.advanceX != 0 ? static_cast<float>(g.advanceX) : font.recs[index].width;
}

// Draws the glyph's own rectangle only: the padding around it in the atlas
// is transparent, and with pixel-exact sampling drawing it would change no
// pixel while tripling the area the GPU fills.
void drawGlyph(const Font &font, int index, Vector2 pos, float size, Color tint) {
    // Example: the built-in font (base 16) drawn at size 32 has scale 2, so offsets and the 8x16
    // rec both double.
    float scale = size / static_cast<float>(font.baseSize);
    const Rectangle &rec = font.recs[index];
    const GlyphInfo &g = font.glyphs[index];
    Rectangle dst{pos.x + static_cast<float>(g.offsetX) * scale, pos.y + static_cast<float>(g.offsetY) * scale,
                  rec.width * scale, rec.height * scale};
    DrawTexturePro(font.texture, rec, dst, Vector2{0, 0}, 0.0f, tint);
}

// Loads a TrueType file's glyphs for the code points into a new atlas.
Font loadFontFile(const char *fileName, int fontSize, const int *codepoints, int codepointCount) {
    std::vector<unsigned char> data;
    if (!readFile(fileName, data)) {
        logLine(LogLevel::warning, "FILEIO: [%s] Failed to open file", fileName ? fileName : "(null)");
        return Font{};
    }
    stbtt_fontinfo info{};
    // fontSize is checked first, so stb_truetype never sees a non-positive size. Only the first
    // font of a collection (index 0) is used.
    if (fontSize <= 0 || !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
        logLine(LogLevel::warning, "FONT: [%s] Failed to process TTF font data", fileName);
        return Font{};
    }
    Font font{};
    font.baseSize = fontSize;
    font.glyphPadding = kTtfPadding;
    // The code-point list is used only when both the pointer and the count are set; otherwise the
    // font gets printable ASCII.
    font.glyphCount = (codepoints && codepointCount > 0) ? codepointCount : kDefaultGlyphCount;
    font.glyphs = rasteriseGlyphs(info, fontSize, (codepoints && codepointCount > 0) ? codepoints : nullptr,
                                  font.glyphCount);
    bool built = false;
    // buildAtlas grows a std::vector and can throw. Catching here lets freeFont release the glyphs
    // and recs already allocated.
    try {
        built = font.glyphs && buildAtlas(font);
    } catch (const std::bad_alloc &) {
        built = false;
    }
    if (!built) {
        logLine(LogLevel::warning, "FONT: [%s] Failed to load font texture", fileName);
        freeFont(font);
        return Font{};
    }
    logLine(LogLevel::info, "FONT: [%s] Font loaded successfully (%i glyphs)", fileName, font.glyphCount);
    return font;
}


}  // namespace

void loadDefaultFont() {
    Font font{};
    font.baseSize = 16;
    font.glyphCount = kDefaultFontCount;
    font.glyphPadding = 1;
    // Each glyph comes from kDefaultFontRows: 16 row entries, tested bit by bit.
    font.glyphs = static_cast<GlyphInfo *>(std::calloc(kDefaultFontCount, sizeof(GlyphInfo)));
    if (!font.glyphs) return;
    for (int i = 0; i < kDefaultFontCount; ++i) {
        unsigned char coverage[8 * 16];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) coverage[y * 8 + x] = (kDefaultFontRows[i][y] & (0x80 >> x)) ? 255 : 0;
        // Code points run consecutively from kDefaultFontFirst, and each cell is 8 by 16 pixels.
        font.glyphs[i] = GlyphInfo{kDefaultFontFirst + i, 0, 0, 8, greyAlphaImage(coverage, 8, 16)};
    }
    // On failure default_font keeps whatever it held before.
    if (!buildAtlas(font)) {
        logLine(LogLevel::warning, "FONT: Failed to load the built-in font");
        freeFont(font);
        return;
    }
    default_font = font;
    logLine(LogLevel::info, "FONT: Default font loaded successfully (%i glyphs)", font.glyphCount);
}

void unloadDefaultFont() { freeFont(default_font); }

Font defaultFont() { return default_font; }

}  // namespace rl

using namespace rl;

extern "C" {

int *LoadCodepoints(const char *text, int *count) {
    size_t length = text ? std::strlen(text) : 0;
    // Each decode advances at least one byte, so at most `length` code points are written. For
    // empty or null text the buffer still holds one int.
    auto *codepoints = static_cast<int *>(std::malloc(sizeof(int) * (length + 1)));
    int n = 0;
    if (codepoints) {
        for (size_t i = 0; i < length;) {
            int bytes = 1;
            codepoints[n++] = nextCodepoint(text + i, &bytes);
            i += static_cast<size_t>(bytes);
        }
    }
    // If allocation fails, the result is null and count is 0.
    if (count) *count = n;
    return codepoints;
}

void UnloadCodepoints(int *codepoints) { std::free(codepoints); }

// Any bad_alloc from the file buffer or glyph building is turned into an empty Font.
Font LoadFontEx(const char *fileName, int fontSize, const int *codepoints, int codepointCount) {
    try {
        return loadFontFile(fileName, fontSize, codepoints, codepointCount);
    } catch (const std::bad_alloc &) {
        logLine(LogLevel::warning, "FONT: [%s] Out of memory", fileName ? fileName : "(null)");
        return Font{};
    }
}

Font LoadFont(const char *fileName) {
    Font font = LoadFontEx(fileName, 32, nullptr, kDefaultGlyphCount);
    if (font.texture.id == 0) {
        logLine(LogLevel::warning, "FONT: [%s] Failed to load font texture -> Using default font",
                fileName ? fileName : "(null)");
        // The fallback is a copy of the built-in font. UnloadFont recognises it by texture id and
        // leaves it alone.
        font = default_font;
    }
    return font;
}

bool IsFontValid(Font font) {
    return font.baseSize > 0 && font.glyphCount > 0 && font.recs != nullptr && font.glyphs != nullptr &&
           font.texture.id > 0;
}

void UnloadFont(Font font) {
    // Fonts with no texture were already freed when their load failed, and the built-in font is
    // freed only by unloadDefaultFont.
    if (font.texture.id == 0 || font.texture.id == default_font.texture.id) return;
    freeFont(font);
    logLine(LogLevel::info, "FONT: Unloaded font data from RAM and VRAM");
}

void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing, Color tint) {
    // A font without a texture is replaced by the built-in one. If that is not loaded either, the
    // next check draws nothing.
    if (font.texture.id == 0) font = default_font;
    if (!text || font.texture.id == 0 || font.glyphCount == 0) return;
    // Example: the built-in font (base 16) at fontSize 32 has scale 2, so an 8-pixel advance moves
    // the pen 16 pixels plus spacing.
    float scale = fontSize / static_cast<float>(font.baseSize);
    float x = 0.0f, y = 0.0f;
    for (const char *p = text; *p;) {
        int bytes = 1;
        int cp = nextCodepoint(p, &bytes);
        p += bytes;
        if (cp == '\n') {
            // Line height is the requested size plus a fixed 2 pixels that are not scaled.
            y += fontSize + static_cast<float>(kLineSpacing);
            x = 0.0f;
            continue;
        }
        int index = glyphIndex(font, cp);
        // Spaces and tabs only advance the pen; a tab advances by whatever glyph glyphIndex finds
        // for it.
        if (cp != ' ' && cp != '\t') drawGlyph(font, index, Vector2{position.x + x, position.y + y}, fontSize, tint);
        x += glyphAdvance(font, index) * scale + spacing;
    }
}

Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing) {
    // Unlike DrawTextEx, there is no fallback to the built-in font, so a font without a texture
    // measures as zero.
    if (!text || !*text || font.texture.id == 0 || font.glyphCount == 0) return Vector2{0, 0};
    float scale = fontSize / static_cast<float>(font.baseSize);
    float width = 0.0f, widest = 0.0f, height = fontSize;
    int glyphs = 0, most_glyphs = 0;  // per line: spacing goes between glyphs
    for (const char *p = text; *p;) {
        int bytes = 1;
        int cp = nextCodepoint(p, &bytes);
        p += bytes;
        // The newline is counted before the reset, but the maximum is only taken after it, so it
        // never adds spacing.
        ++glyphs;
        if (cp == '\n') {
            widest = std::max(widest, width);
            width = 0.0f;
            glyphs = 0;
            height += fontSize + static_cast<float>(kLineSpacing);
        } else {
            int index = glyphIndex(font, cp);
            const GlyphInfo &g = font.glyphs[index];
            // Width sums unscaled advances, and scale is applied once at the end.
            width += g.advanceX > 0 ? static_cast<float>(g.advanceX) : font.recs[index].width + static_cast<float>(g.offsetX);
        }
        most_glyphs = std::max(most_glyphs, glyphs);
    }
    widest = std::max(widest, width);
    // Example: "ab\nc" in the built-in font at size 32 with spacing 1 has a widest line of 16 and
    // at most two glyphs on a line. The width is 16 * 2 + 1 = 33 and the height is 32 + 34 = 66.
    return Vector2{widest * scale + static_cast<float>(most_glyphs - 1) * spacing, height};
}

void DrawFPS(int posX, int posY) {
    int fps = currentFps();
    Color color = LIME;
    // 30 FPS or more draws in lime, 15 to 29 in orange, and below 15 in red.
    if (fps < 30 && fps >= 15) color = ORANGE;
    else if (fps < 15) color = RED;
    char text[32];
    // %2i pads to at least two characters, and 32 bytes hold any int.
    std::snprintf(text, sizeof text, "%2i FPS", fps);
    DrawTextEx(default_font, text, Vector2{static_cast<float>(posX), static_cast<float>(posY)},
               static_cast<float>(default_font.baseSize), 1.0f, color);
}

}  // extern "C"
