// Shared between the rl modules; not part of the public surface.
#pragma once

#include <cstddef>

#include "rl/raylib.h"

namespace rl {

// ---- log lines on standard output ("INFO: ...", "WARNING: ...")
enum class LogLevel { info, warning, error };
void logLine(LogLevel level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- core (core.cpp)
bool windowReady();
// Called by the event pump.
void requestClose();
void noteWindowResized(int width, int height);

// ---- input (input.cpp)
void resetInput();
// Moves this poll's state to "previous" and drains the SDL event queue.
void pollInputEvents();
void setExitKey(int key);

// ---- renderer (render.cpp)
struct Vertex {
    float x, y;
    float u, v;
    unsigned char r, g, b, a;
};

// `multisample_shapes`: shapes drawn to the window are drawn with 4 samples
// a pixel (the window itself has one).
bool initRenderer(int screen_width, int screen_height, bool multisample_shapes);
void closeRenderer();
void setScreenSize(int width, int height);
// Targets the window's framebuffer with a top-left-origin projection.
void bindScreenTarget();
// Hands the gathered batch to the current target's pass.
void flushBatch();
// Draws at once, into whatever framebuffer is bound, with a projection for
// a target of `width` x `height` (turned over: the top row at the bottom).
void drawVertices(const Shader &shader, unsigned int texture, const Vertex *vertices, size_t count, int width,
                  int height, bool upside_down = false);
unsigned int whiteTexture();
// Appends a textured quad; corners: top left, bottom left, bottom right,
// top right.
void pushQuad(unsigned int texture, const Vertex corners[4]);
// Appends an untextured triangle.
void pushTriangle(Vector2 a, Vector2 b, Vector2 c, Color color);
unsigned int uploadTextureRgba(const unsigned char *pixels, int width, int height);
void deleteTexture(unsigned int id);
// Reads the window's back buffer as top-down RGBA with opaque alpha, after
// drawing what was recorded for it.
bool readScreenPixels(unsigned char *out, int width, int height);

// ---- passes (passes.cpp): what each target is given to draw, kept until
// something needs it drawn
void openPasses(bool multisample_shapes);
void closePasses();
// Further clears and batches go to this target (0: the window).
void beginPass(unsigned int framebuffer, int width, int height);
void recordClear(Color color);
void recordDraw(const Shader &shader, unsigned int texture, const Vertex *vertices, size_t count);
// Draws everything recorded so far; called before a texture, shader or
// render target changes, since recorded steps refer to them as they are.
void settlePasses();
// Draws what is recorded and puts the window's picture in its back buffer.
void presentPicture();
// The frame is shown: the next one decides afresh where it is drawn.
void endPictureFrame();

// ---- reference drawing, for tests that compare pictures: every pass is
// drawn at once, straight into the window, which is multisampled when the
// flags ask for it; set before InitWindow.
void setReferenceDrawing(bool on);
bool referenceDrawing();
// The clock stands at `seconds` until released (a negative value).
void holdClock(double seconds);


// ---- text (text.cpp)
void loadDefaultFont();
void unloadDefaultFont();
Font defaultFont();

// ---- audio (audio.cpp)
// Stops the mixer's device; only the exit handler calls it.
void closeAudioDevice();

// ---- process exit (core.cpp)
// Before SDL's first use: settles its environment and registers, once, the
// handler that closes the audio device and releases SDL when the process
// ends, so no SDL thread outlives the process' data.
void prepareSdl();

// ---- timing (core.cpp)
int currentFps();

}  // namespace rl
