// Shared between the rl modules; not part of the public surface.
#pragma once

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

bool initRenderer(int screen_width, int screen_height);
void closeRenderer();
void setScreenSize(int width, int height);
// Targets the window's framebuffer with a top-left-origin projection.
void bindScreenTarget();
void flushBatch();
// Appends a textured quad; corners: top left, bottom left, bottom right,
// top right.
void pushQuad(unsigned int texture, const Vertex corners[4]);
// Appends an untextured triangle.
void pushTriangle(Vector2 a, Vector2 b, Vector2 c, Color color);
unsigned int uploadTextureRgba(const unsigned char *pixels, int width, int height);
void deleteTexture(unsigned int id);
// Reads the window's back buffer as top-down RGBA with opaque alpha.
bool readScreenPixels(unsigned char *out, int width, int height);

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
