// Passes: what a frame draws into each target (the window, a render
// texture) is written down first, as clears and batches of vertices, and
// drawn only when something needs the pixels.
//
// Most frames of a text console repeat the last one. A pass that begins with
// a clear and repeats, step for step and vertex for vertex, the last pass
// drawn into its target, with no texture, shader value or render target
// changed since, would give the very pixels the target already holds: a
// render texture is then not drawn again. The window loses its pixels at
// every swap, so a frame that differs from the last is drawn straight into
// it; the first repeat is drawn into a picture buffer of the window's size,
// and while frames go on repeating it, the picture is only copied into the
// window: one copy instead of all the frame's passes.
//
// Four samples a pixel change only what cuts through pixels: whole-pixel
// rectangles drawn with the plain shader (text, pictures, the console's
// copy) come out the same with one sample or four. So the window has one
// sample, and only the other steps go through a four-sample buffer, over
// their bounds.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "rl/internal.h"
#include "rl/shader_util.h"

namespace rl {
namespace {

struct Step {
    bool clear = false;
    Color color{};            // of a clear
    Shader shader{};          // of a draw
    unsigned int texture = 0;
    size_t first = 0;         // the draw's vertices in its pass
    size_t count = 0;
};

struct Pass {
    unsigned int framebuffer = 0;  // 0: the window
    int width = 0;
    int height = 0;
    std::vector<Step> steps;
    std::vector<Vertex> vertices;

    bool beginsWithClear() const { return !steps.empty() && steps.front().clear; }
    void reset() {
        steps.clear();
        vertices.clear();
    }
};

// The last pass drawn into a target, while the target still holds its
// pixels and nothing it used has changed.
struct Held {
    Pass pass;
    std::uint64_t generation = 0;
    bool known = false;
};

// A framebuffer with one colour renderbuffer.
struct Buffer {
    GLuint fbo = 0;
    GLuint colour = 0;
    int width = 0;
    int height = 0;
};

// The averaged samples of steps drawn over a cleared background: the same
// steps over the same clear give the same pixels, so a pulsing picture that
// comes back to a frame it showed before copies them instead of drawing
// them again.
struct Resolved {
    std::vector<unsigned char> key;  // clear colour, bounds, size, steps, vertices
    Buffer pixels;                   // the bounds' pixels, upright
    std::uint64_t used = 0;
};
// At most this many pixels are kept, and no single picture larger than an
// eighth of them: a small shape's every look fits, a whole window's does not.
constexpr long kResolvedPixels = 1L << 20;

struct Passes {
    bool open = false;
    std::vector<Resolved> resolved;
    std::uint64_t resolved_clock = 0;
    bool multisample_shapes = false;
    Pass window;
    Pass texture;                 // the render texture being drawn, if open
    bool texture_open = false;
    unsigned int current = 0;     // the target recorded into
    std::vector<Held> held;       // one per target drawn
    // Counts changes of what passes draw with: textures, shader values,
    // render textures drawn or made or deleted.
    std::uint64_t generation = 0;
    // Where this frame's window passes go: a frame that differs from a
    // frame that differed too (an animation) is drawn straight into the
    // window; one that repeats the last, or first changes what stood still
    // (likely to stand still again), is drawn into the picture buffer, and
    // while frames go on repeating it, the picture is only copied into the
    // window.
    enum class Into { undecided, window, picture } window_into = Into::undecided;
    bool repeating = false;       // this frame's window pass repeats the last's
    bool still = false;           // the last frame repeated the one before
    bool picture_held = false;    // the window's held pass is in the picture
    Buffer picture;               // the window's picture
    Buffer sampled;               // four samples a pixel, the window's size
    bool sampled_failed = false;
    // Reference drawing: every pass at once, straight into the window.
    bool reference = false;
};

Passes p;

bool sameSteps(const Pass &a, const Pass &b) {
    if (a.framebuffer != b.framebuffer || a.width != b.width || a.height != b.height ||
        a.steps.size() != b.steps.size() || a.vertices.size() != b.vertices.size())
        return false;
    for (size_t i = 0; i < a.steps.size(); ++i) {
        const Step &x = a.steps[i];
        const Step &y = b.steps[i];
        if (x.clear != y.clear || x.shader.id != y.shader.id || x.texture != y.texture || x.count != y.count ||
            std::memcmp(&x.color, &y.color, sizeof x.color) != 0)
            return false;
    }
    return a.vertices.empty() ||
           std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)) == 0;
}

Held &heldBy(unsigned int framebuffer) {
    for (Held &h : p.held)
        if (h.pass.framebuffer == framebuffer) return h;
    p.held.emplace_back();
    p.held.back().pass.framebuffer = framebuffer;
    return p.held.back();
}

void deleteBuffer(Buffer &b) {
    if (b.fbo) glDeleteFramebuffers(1, &b.fbo);
    if (b.colour) glDeleteRenderbuffers(1, &b.colour);
    b = Buffer{};
}

bool makeBuffer(Buffer &b, int width, int height, int samples) {
    deleteBuffer(b);
    glGenRenderbuffers(1, &b.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, b.colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &b.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.colour);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        deleteBuffer(b);
        return false;
    }
    b.width = width;
    b.height = height;
    return true;
}

// The window's picture buffer at the window's size; 0 when none can be made.
GLuint pictureBuffer(int width, int height) {
    if (p.picture.fbo && p.picture.width == width && p.picture.height == height) return p.picture.fbo;
    p.picture_held = false;
    if (!makeBuffer(p.picture, width, height, 0)) {
        logLine(LogLevel::warning, "FBO: No buffer for the window's picture; every frame is drawn in full");
        return 0;
    }
    return p.picture.fbo;
}

bool isWholePixel(float v) { return std::floor(v) == v; }

// Which corner of the rectangle [x0, x1] x [y0, y1] a vertex is: 0..3, or
// -1 when it is none.
int cornerOf(const Vertex &v, float x0, float x1, float y0, float y1) {
    if ((v.x != x0 && v.x != x1) || (v.y != y0 && v.y != y1)) return -1;
    return (v.x == x1 ? 1 : 0) + (v.y == y1 ? 2 : 0);
}

// The corner a triangle of three distinct corners leaves out, or -1.
int cornerLeftOut(const int corners[3]) {
    if (corners[0] < 0 || corners[1] < 0 || corners[2] < 0) return -1;
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) return -1;
    return 6 - corners[0] - corners[1] - corners[2];
}

// Six vertices that are two triangles splitting one axis-aligned rectangle
// with whole-pixel corners along a diagonal.
bool isPixelRectangle(const Vertex *v) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int i = 1; i < 6; ++i) {
        x0 = std::min(x0, v[i].x);
        x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y);
        y1 = std::max(y1, v[i].y);
    }
    if (!isWholePixel(x0) || !isWholePixel(x1) || !isWholePixel(y0) || !isWholePixel(y1)) return false;
    int corners[6];
    for (int i = 0; i < 6; ++i) corners[i] = cornerOf(v[i], x0, x1, y0, y1);
    int out_a = cornerLeftOut(corners);
    int out_b = cornerLeftOut(corners + 3);
    return out_a >= 0 && out_b >= 0 && (out_a ^ out_b) == 3;  // opposite corners
}

// Geometry made only of whole-pixel rectangles covers each pixel it touches
// entirely: more samples a pixel could not change any of them.
bool coversWholePixels(const Vertex *v, size_t count) {
    if (count % 6 != 0) return false;
    for (size_t i = 0; i < count; i += 6)
        if (!isPixelRectangle(v + i)) return false;
    return true;
}

struct Box {
    int x0, y0, x1, y1;  // framebuffer rows: y upwards
};

// The whole pixels the vertices reach, in the framebuffer's own rows.
Box pixelBounds(const Vertex *v, size_t count, int width, int height) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (size_t i = 1; i < count; ++i) {
        x0 = std::min(x0, v[i].x);
        x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y);
        y1 = std::max(y1, v[i].y);
    }
    auto clampTo = [](float f, int limit) { return std::clamp(static_cast<int>(f), 0, limit); };
    return Box{clampTo(std::floor(x0), width), height - clampTo(std::ceil(y1), height), clampTo(std::ceil(x1), width),
               height - clampTo(std::floor(y0), height)};
}

void clearTo(Color c) {
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    // Only colour: nothing here tests depth, so its contents are never seen.
    glClear(GL_COLOR_BUFFER_BIT);
}

// Copies the rows of `b` upside down (flip) or as they are.
void copyBox(GLuint from, GLuint to, const Box &b, int height, bool flip) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    if (flip) {
        glBlitFramebuffer(b.x0, b.y0, b.x1, b.y1, b.x0, height - b.y0, b.x1, height - b.y1, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    } else {
        glBlitFramebuffer(b.x0, b.y0, b.x1, b.y1, b.x0, b.y0, b.x1, b.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
}

Box flipped(const Box &b, int height) { return Box{b.x0, height - b.y1, b.x1, height - b.y0}; }

bool sampledBuffersFor(int width, int height) {
    if (p.sampled.fbo && p.sampled.width == width && p.sampled.height == height) return true;
    if (p.sampled_failed) return false;
    if (makeBuffer(p.sampled, width, height, 4)) return true;
    p.sampled_failed = true;
    logLine(LogLevel::warning, "DISPLAY: MSAA x4 not available, drawing without it");
    return false;
}

// Four samples change what a step draws where its geometry cuts through
// pixels, and where a shader of its own reads derivatives, which the
// software renderer takes differently with four samples.
bool needsSamples(const Step &s, const Vertex *v) {
    return s.shader.id != defaultShader().id || !coversWholePixels(v, s.count);
}

// The first draw of a window pass that four samples would change, or the
// pass's end.
size_t firstSampledStep(const Pass &pass) {
    if (pass.framebuffer != 0 || !p.multisample_shapes) return pass.steps.size();
    for (size_t i = 0; i < pass.steps.size(); ++i) {
        const Step &s = pass.steps[i];
        if (!s.clear && needsSamples(s, pass.vertices.data() + s.first))
            return sampledBuffersFor(pass.width, pass.height) ? i : pass.steps.size();
    }
    return pass.steps.size();
}

// The pixels the draws from step `from` on reach.
Box boundsFrom(const Pass &pass, size_t from) {
    Box all{pass.width, pass.height, 0, 0};
    for (size_t i = from; i < pass.steps.size(); ++i) {
        const Step &s = pass.steps[i];
        if (s.clear) continue;
        Box b = pixelBounds(pass.vertices.data() + s.first, s.count, pass.width, pass.height);
        all = Box{std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1), std::max(all.y1, b.y1)};
    }
    return all;
}

// The steps from `from` on, over their bounds `b`, as a four-sample window
// shows them, drawn off-screen. The GL keeps a window's rows the other way
// up from a framebuffer object's, and with them its sample positions and the
// pixel quads a shader's derivatives span; so the steps are drawn upside
// down into the four-sample buffer (with the projection turned over), where
// their samples fall as the window's would. What lies under them goes in
// first, each sample with its pixel's colour: the pass's clear colour
// (`under`) when nothing was drawn since the clear, else the target's
// pixels. resolveSampled brings the samples, averaged, back upright.
void fillSampled(GLuint target, const Pass &pass, size_t from, const Color *under, const Box &b) {
    const int h = pass.height;
    Box up = flipped(b, h);
    if (under) {
        glBindFramebuffer(GL_FRAMEBUFFER, p.sampled.fbo);
        glEnable(GL_SCISSOR_TEST);
        glScissor(up.x0, up.y0, up.x1 - up.x0, up.y1 - up.y0);
        clearTo(*under);
        glDisable(GL_SCISSOR_TEST);
    } else {
        copyBox(target, p.sampled.fbo, b, h, true);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, p.sampled.fbo);
    glViewport(0, 0, pass.width, h);
    for (size_t i = from; i < pass.steps.size(); ++i) {
        const Step &s = pass.steps[i];
        drawVertices(s.shader, s.texture, pass.vertices.data() + s.first, s.count, pass.width, h, true);
    }
}

void resolveSampled(GLuint target, const Pass &pass, const Box &b) {
    copyBox(p.sampled.fbo, target, flipped(b, pass.height), pass.height, true);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void drawStepsUpTo(const Pass &pass, size_t end) {
    for (size_t i = 0; i < end; ++i) {
        const Step &s = pass.steps[i];
        if (s.clear) clearTo(s.color);
        else drawVertices(s.shader, s.texture, pass.vertices.data() + s.first, s.count, pass.width, pass.height);
    }
}

template <typename T>
void appendBytes(std::vector<unsigned char> &out, const T *data, size_t count) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

// What decides the pixels of the steps from `from` on over a clear: the
// clear colour, the bounds, the target's size, the steps and their vertices.
std::vector<unsigned char> resolvedKey(const Pass &pass, size_t from, const Color &under, const Box &b) {
    std::vector<unsigned char> key;
    appendBytes(key, &under, 1);
    appendBytes(key, &b, 1);
    appendBytes(key, &pass.width, 1);
    appendBytes(key, &pass.height, 1);
    for (size_t i = from; i < pass.steps.size(); ++i) {
        const Step &s = pass.steps[i];
        appendBytes(key, &s.shader.id, 1);
        appendBytes(key, &s.texture, 1);
        appendBytes(key, pass.vertices.data() + s.first, s.count);
    }
    appendBytes(key, &p.generation, 1);
    return key;
}

Resolved *findResolved(const std::vector<unsigned char> &key) {
    for (Resolved &r : p.resolved)
        if (r.key == key) {
            r.used = ++p.resolved_clock;
            return &r;
        }
    return nullptr;
}

long resolvedPixels() {
    long sum = 0;
    for (const Resolved &r : p.resolved) sum += static_cast<long>(r.pixels.width) * r.pixels.height;
    return sum;
}

// Keeps the bounds' pixels of the target, just drawn, under `key`, in place
// of the least recently used when room is short.
void keepResolved(GLuint target, std::vector<unsigned char> key, const Box &b) {
    const long area = static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0);
    if (area > kResolvedPixels / 8) return;
    while (!p.resolved.empty() && resolvedPixels() + area > kResolvedPixels) {
        auto oldest = std::min_element(p.resolved.begin(), p.resolved.end(),
                                       [](const Resolved &x, const Resolved &y) { return x.used < y.used; });
        deleteBuffer(oldest->pixels);
        p.resolved.erase(oldest);
    }
    Resolved r;
    if (!makeBuffer(r.pixels, b.x1 - b.x0, b.y1 - b.y0, 0)) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.pixels.fbo);
    glBlitFramebuffer(b.x0, b.y0, b.x1, b.y1, 0, 0, b.x1 - b.x0, b.y1 - b.y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    r.key = std::move(key);
    r.used = ++p.resolved_clock;
    p.resolved.push_back(std::move(r));
}

void copyResolved(const Resolved &r, GLuint target, const Box &b) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.pixels.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, b.x1 - b.x0, b.y1 - b.y0, b.x0, b.y0, b.x1, b.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
}

void drawPass(const Pass &pass, GLuint target) {
    // First: making the four-sample buffer binds framebuffers of its own.
    const size_t sampled_from = firstSampledStep(pass);
    const Box b = boundsFrom(pass, sampled_from);
    const bool sampled = sampled_from < pass.steps.size() && b.x0 < b.x1 && b.y0 < b.y1;
    // A clear alone under the samples: their pixels depend on nothing else,
    // and may have been drawn before; otherwise they are filled first, and
    // the target's clear and their way back make one batch of its work.
    const bool clear_under = sampled && sampled_from == 1 && pass.steps[0].clear;
    std::vector<unsigned char> key;
    const Resolved *known = nullptr;
    if (clear_under) {
        key = resolvedKey(pass, sampled_from, pass.steps[0].color, b);
        known = findResolved(key);
        if (!known) fillSampled(target, pass, sampled_from, &pass.steps[0].color, b);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, pass.width, pass.height);
    drawStepsUpTo(pass, sampled ? sampled_from : pass.steps.size());
    if (!sampled) return;
    if (known) {
        copyResolved(*known, target, b);
        return;
    }
    if (!clear_under) fillSampled(target, pass, sampled_from, nullptr, b);
    resolveSampled(target, pass, b);
    if (clear_under) keepResolved(target, std::move(key), b);
}

// Whether the pass would draw again what its target got last, with
// everything it uses unchanged since.
bool repeatsHeld(const Pass &pass) {
    if (p.reference || !pass.beginsWithClear()) return false;
    const Held &h = heldBy(pass.framebuffer);
    return h.known && h.generation == p.generation && sameSteps(h.pass, pass);
}

// After drawing: the target holds the pass, when the pass alone decides its
// pixels.
void holdPass(Pass &pass) {
    Held &h = heldBy(pass.framebuffer);
    h.known = pass.beginsWithClear();
    h.generation = p.generation;
    std::swap(h.pass, pass);
    pass.reset();
    pass.framebuffer = h.pass.framebuffer;
    pass.width = h.pass.width;
    pass.height = h.pass.height;
}

bool windowDraws() {
    return std::any_of(p.window.steps.begin(), p.window.steps.end(), [](const Step &s) { return !s.clear; });
}

void commitWindow() {
    Pass &pass = p.window;
    if (pass.steps.empty()) return;
    if (p.window_into == Passes::Into::undecided) {
        bool repeats = repeatsHeld(pass);
        if (repeats && p.picture_held) {
            p.repeating = true;
            p.window_into = Passes::Into::picture;
            pass.reset();
            return;
        }
        p.repeating = repeats;
        p.window_into = repeats || p.still ? Passes::Into::picture : Passes::Into::window;
    }
    GLuint target = 0;
    if (p.window_into == Passes::Into::picture) target = pictureBuffer(pass.width, pass.height);
    if (target == 0) p.window_into = Passes::Into::window;
    drawPass(pass, target);
    p.picture_held = target != 0;
    holdPass(pass);
}

// A render texture's pass is drawn unless the texture holds its picture.
void commitTexture() {
    if (!p.texture_open) return;
    p.texture_open = false;
    Pass &pass = p.texture;
    if (pass.steps.empty()) return;
    if (repeatsHeld(pass)) {
        pass.reset();
        return;
    }
    // The window's recorded draws may use this texture as it is now.
    if (windowDraws()) commitWindow();
    drawPass(pass, pass.framebuffer);
    ++p.generation;
    holdPass(pass);
}

void commitCurrent() {
    if (p.current == 0) {
        commitWindow();
        return;
    }
    commitTexture();
    p.texture_open = true;
}

Pass &currentPass() { return p.current == 0 ? p.window : p.texture; }

}  // namespace

void openPasses(bool multisample_shapes) {
    p = Passes{.reference = p.reference};
    p.multisample_shapes = multisample_shapes && !p.reference;
    p.open = true;
}

void closePasses() {
    if (!p.open) return;
    deleteBuffer(p.picture);
    deleteBuffer(p.sampled);
    for (Resolved &r : p.resolved) deleteBuffer(r.pixels);
    p = Passes{.reference = p.reference};
}

void beginPass(unsigned int framebuffer, int width, int height) {
    if (!p.open) return;
    commitTexture();
    p.current = framebuffer;
    Pass &pass = framebuffer == 0 ? p.window : p.texture;
    if (framebuffer == 0 && (pass.width != width || pass.height != height)) commitWindow();
    pass.framebuffer = framebuffer;
    pass.width = width;
    pass.height = height;
    if (framebuffer != 0) p.texture_open = true;
}

void recordClear(Color color) {
    if (!p.open) return;
    Pass &pass = currentPass();
    // A clear leaves nothing of what came before it in the pass to see.
    pass.reset();
    Step s;
    s.clear = true;
    s.color = color;
    pass.steps.push_back(s);
    if (p.reference) commitCurrent();
}

void recordDraw(const Shader &shader, unsigned int texture, const Vertex *vertices, size_t count) {
    if (!p.open || count == 0) return;
    Pass &pass = currentPass();
    Step s;
    s.shader = shader;
    s.texture = texture;
    s.first = pass.vertices.size();
    s.count = count;
    pass.vertices.insert(pass.vertices.end(), vertices, vertices + count);
    pass.steps.push_back(s);
    if (p.reference) commitCurrent();
}

void settlePasses() {
    if (!p.open) return;
    flushBatch();
    commitTexture();
    commitWindow();
    // The window keeps its pass; a render texture drawn on goes on in a new one.
    if (p.current != 0) p.texture_open = true;
    ++p.generation;
}

void presentPicture() {
    if (!p.open) return;
    flushBatch();
    commitTexture();
    if (p.current != 0) p.texture_open = true;
    commitWindow();
    if (p.window_into != Passes::Into::picture) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, p.picture.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, p.picture.width, p.picture.height, 0, 0, p.picture.width, p.picture.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void endPictureFrame() {
    if (p.window_into != Passes::Into::undecided) p.still = p.repeating;
    p.window_into = Passes::Into::undecided;
}

void setReferenceDrawing(bool on) { p.reference = on; }

bool referenceDrawing() { return p.reference; }

}  // namespace rl
