// Filled shapes and textured quads.
#include <algorithm>
#include <cmath>

#include "rl/internal.h"

namespace rl {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Largest gap in pixels between a true circle and its polygon.
constexpr float kCircleError = 0.5f;

// Degrees count from +x; with y growing downward on screen, larger angles turn clockwise.
Vector2 onCircle(Vector2 c, float radius, float degrees) {
    return Vector2{c.x + std::cos(degrees * kDegToRad) * radius, c.y + std::sin(degrees * kDegToRad) * radius};
}

// Segments needed so the polygon stays within kCircleError of the arc.
int smoothSegments(float radius, float sweep_degrees, int requested) {
    // Radii at or below the error get at least 4 segments.
    if (radius <= kCircleError) return std::max(requested, 4);
    // th is the widest angle per segment whose chord stays within the error. For radius 1000:
    // 1-0.0005 = 0.9995, squared, doubled and less one gives about 0.998, and acos gives about
    // 0.0632 rad. 2π/th then rounds up to 100 segments for 360 degrees, or 25 for 90.
    float th = std::acos(2.0f * std::pow(1.0f - kCircleError / radius, 2.0f) - 1.0f);
    int minimum = static_cast<int>(sweep_degrees * std::ceil(2.0f * 3.14159265f / th) / 360.0f);
    // A small sweep can truncate to 0, in which case 4 is used.
    if (minimum <= 0) minimum = 4;
    return std::max(requested, minimum);
}

// Fans one triangle per segment from the center. segments must be at least 1, which every
// smoothSegments result is.
void drawSector(Vector2 c, float radius, float start, float end, int segments, Color color) {
    float step = (end - start) / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        float a = start + step * static_cast<float>(i);
        pushTriangle(c, onCircle(c, radius, a + step), onCircle(c, radius, a), color);
    }
}

// Non-positive width or height draws nothing. The two triangles share the top-left to bottom-right
// diagonal.
void drawRect(float x, float y, float w, float h, Color color) {
    if (w <= 0.0f || h <= 0.0f) return;
    pushTriangle({x, y}, {x, y + h}, {x + w, y + h}, color);
    pushTriangle({x, y}, {x + w, y + h}, {x + w, y}, color);
}

}  // namespace
}  // namespace rl

using namespace rl;

extern "C" {

// Replaces alpha only. Alpha is clamped to 0..1 first, and 0.5 gives 127 because 127.5 is
// truncated.
Color Fade(Color color, float alpha) {
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    return Color{color.r, color.g, color.b, static_cast<unsigned char>(255.0f * alpha)};
}

void DrawRectangle(int posX, int posY, int width, int height, Color color) {
    drawRect(static_cast<float>(posX), static_cast<float>(posY), static_cast<float>(width),
             static_cast<float>(height), color);
}

// Uses at least 36 segments, more for large radii.
void DrawCircleV(Vector2 center, float radius, Color color) {
    if (radius <= 0.0f) return;
    drawSector(center, radius, 0.0f, 360.0f, smoothSegments(radius, 360.0f, 36), color);
}

void DrawRing(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle,
              int segments, Color color) {
    // Equal angles draw nothing. The lines below normalize the input: the radii are put in order,
    // a non-positive outer radius becomes 0.1, and the angles are put in ascending order.
    if (startAngle == endAngle) return;
    if (innerRadius > outerRadius) std::swap(innerRadius, outerRadius);
    if (outerRadius <= 0.0f) outerRadius = 0.1f;
    if (endAngle < startAngle) std::swap(startAngle, endAngle);
    segments = smoothSegments(outerRadius, endAngle - startAngle, segments);
    // A ring with no hole is drawn as a plain sector.
    if (innerRadius <= 0.0f) {
        drawSector(center, outerRadius, startAngle, endAngle, segments, color);
        return;
    }
    float step = (endAngle - startAngle) / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        float a = startAngle + step * static_cast<float>(i);
        Vector2 i0 = onCircle(center, innerRadius, a);
        Vector2 i1 = onCircle(center, innerRadius, a + step);
        Vector2 o0 = onCircle(center, outerRadius, a);
        Vector2 o1 = onCircle(center, outerRadius, a + step);
        // Each segment is a quad between the inner and outer arcs, drawn as two triangles.
        pushTriangle(i0, o1, o0, color);
        pushTriangle(i0, i1, o1, color);
    }
}

// Roundness of 0 or below, or either side under 1, draws a plain rectangle. Roundness above 1 is
// capped. The radius is half the shorter side times roundness: 200 by 100 at 0.5 gives 25.
void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color) {
    if (roundness <= 0.0f || rec.width < 1.0f || rec.height < 1.0f) {
        drawRect(rec.x, rec.y, rec.width, rec.height, color);
        return;
    }
    roundness = std::min(roundness, 1.0f);
    float radius = std::min(rec.width, rec.height) * roundness / 2.0f;
    if (radius <= 0.0f) return;
    segments = smoothSegments(radius, 90.0f, segments);
    float x0 = rec.x + radius;
    float x1 = rec.x + rec.width - radius;
    float y0 = rec.y + radius;
    float y1 = rec.y + rec.height - radius;
    // Corners: top left, top right, bottom right, bottom left.
    drawSector({x0, y0}, radius, 180.0f, 270.0f, segments, color);
    drawSector({x1, y0}, radius, 270.0f, 360.0f, segments, color);
    drawSector({x1, y1}, radius, 0.0f, 90.0f, segments, color);
    drawSector({x0, y1}, radius, 90.0f, 180.0f, segments, color);
    // The cross between them.
    drawRect(x0, rec.y, x1 - x0, rec.height, color);
    drawRect(rec.x, y0, radius, y1 - y0, color);
    drawRect(x1, y0, radius, y1 - y0, color);
}

// A negative source width or height mirrors the image on that axis. Source is given in texels and
// divided by the texture size: on a 64-wide texture, x 16 with width 16 gives u 0.25 to 0.5.
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation,
                    Color tint) {
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0) return;
    bool flip_x = source.width < 0.0f;
    bool flip_y = source.height < 0.0f;
    if (flip_x) source.width = -source.width;
    if (flip_y) source.height = -source.height;

    float w = static_cast<float>(texture.width);
    float h = static_cast<float>(texture.height);
    float u0 = source.x / w, u1 = (source.x + source.width) / w;
    float v0 = source.y / h, v1 = (source.y + source.height) / h;
    if (flip_x) std::swap(u0, u1);
    if (flip_y) std::swap(v0, v1);

    // Corners relative to the rotation pivot (dest.x, dest.y) moved by origin.
    float dx = -origin.x, dy = -origin.y;
    // Corners run top-left, bottom-left, bottom-right, top-right, matching us, vs and the order in
    // which pushQuad splits the quad.
    Vector2 local[4] = {{dx, dy}, {dx, dy + dest.height}, {dx + dest.width, dy + dest.height}, {dx + dest.width, dy}};
    // Rotation turns the corners about (dest.x, dest.y). At 0 the trig is skipped, so corners keep
    // their exact values.
    float s = std::sin(rotation * kDegToRad);
    float c = std::cos(rotation * kDegToRad);
    Vertex v[4];
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {v0, v1, v1, v0};
    for (int i = 0; i < 4; ++i) {
        float x = rotation == 0.0f ? local[i].x : local[i].x * c - local[i].y * s;
        float y = rotation == 0.0f ? local[i].y : local[i].x * s + local[i].y * c;
        v[i] = Vertex{dest.x + x, dest.y + y, us[i], vs[i], tint.r, tint.g, tint.b, tint.a};
    }
    pushQuad(texture.id, v);
}

}  // extern "C"
