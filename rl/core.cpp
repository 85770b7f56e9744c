// Window, frame pacing, clock, directories, random values and screenshots.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "rl/internal.h"

namespace rl {
namespace {

struct Core {
    SDL_Window *window = nullptr;
    SDL_GLContext gl = nullptr;
    unsigned int flags = 0;
    bool ready = false;
    bool should_close = false;
    int width = 0;
    int height = 0;
    double target_frame = 0.0;   // seconds per frame, 0 = unpaced
    double previous = 0.0;       // GetTime at the end of the last frame
    double deadline = 0.0;       // GetTime at which the current frame may end
    double frame_time = 0.0;
    int screenshot_counter = 0;
    // Frame times of recent frames for the FPS readout.
    double fps_history[30] = {};
    int fps_index = 0;
    double fps_last_update = 0.0;
    int fps_value = 0;
    double held_time = -1.0;  // GetTime while the clock is held
};

Core core;

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The clock starts at the first reading in the process; InitWindow resets it.
double clockOrigin(bool reset = false) {
    static double origin = -1.0;
    if (origin < 0.0 || reset) origin = monotonicSeconds();
    return origin;
}

// Sleeps (never spins) until GetTime reaches `until`.
void sleepUntil(double until) {
    double absolute = until + clockOrigin();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(std::floor(absolute));
    ts.tv_nsec = static_cast<long>((absolute - std::floor(absolute)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Frames end on a fixed schedule, one target period apart, so that sleeping
// a little too long in one frame is made up in the next. A frame that ran
// over by more than a period restarts the schedule instead of hurrying.
void paceFrame() {
    double now = GetTime();
    if (core.target_frame > 0.0) {
        core.deadline += core.target_frame;
        if (core.deadline < now - core.target_frame) core.deadline = now;
        if (core.deadline > now) sleepUntil(core.deadline);
        now = GetTime();
    }
    core.frame_time = now - core.previous;
    core.previous = now;
}

std::mutex random_mutex;
std::mt19937_64 &randomEngine() {
    static std::mt19937_64 engine{0x5eed};
    return engine;
}

void seedRandom() {
    std::lock_guard<std::mutex> lock(random_mutex);
    randomEngine().seed(static_cast<std::uint64_t>(time(nullptr)) ^
                        static_cast<std::uint64_t>(monotonicSeconds() * 1e9));
}

void setGlAttributes(bool multisample) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
}

// Mesa's software rasterizer hands every batch of drawing to a thread per
// core, and wakes them all for it however few pixels it holds. A console's
// few pixels are drawn faster by one thread than by waking many: at rest,
// when each frame only copies the last one's picture into the window, those
// wake-ups were most of what the program cost. 0 draws in the thread that
// asks, which at rest cost less than one or two helper threads. Only that
// rasterizer reads the variable (other drivers ignore it), and a value the
// user set is kept.
void limitSoftwareRasterizerThreads() { setenv("LP_NUM_THREADS", "0", 0); }

// Window plus GL context; returns false with nothing left open on failure.
bool openWindow(int width, int height, const char *title, bool multisample) {
    setGlAttributes(multisample);
    Uint32 window_flags = SDL_WINDOW_OPENGL;
    if (core.flags & FLAG_WINDOW_RESIZABLE) window_flags |= SDL_WINDOW_RESIZABLE;
    if (core.flags & FLAG_WINDOW_HIGHDPI) window_flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    core.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, width, height, window_flags);
    if (!core.window) return false;
    core.gl = SDL_GL_CreateContext(core.window);
    if (!core.gl) {
        SDL_DestroyWindow(core.window);
        core.window = nullptr;
        return false;
    }
    return true;
}

void logContext(bool multisample) {
    logLine(LogLevel::info, "DISPLAY: Window opened: %i x %i", core.width, core.height);
    logLine(LogLevel::info, "GL: Renderer: %s", reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    logLine(LogLevel::info, "GL: Version:  %s", reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    if ((core.flags & FLAG_MSAA_4X_HINT) && referenceDrawing() && !multisample)
        logLine(LogLevel::warning, "DISPLAY: MSAA x4 not available, drawing without it");
    if (core.flags & FLAG_WINDOW_TRANSPARENT)
        logLine(LogLevel::info, "DISPLAY: Transparent framebuffer is not supported here, window is opaque");
}

// The GL driver keeps small allocations alive after the last context is
// gone. If its libraries are unloaded with the window, leak checkers find
// them orphaned; pinning the loaded libraries keeps them reachable until exit.
void pinGlDriver() {
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return;
    char line[1024];
    while (std::fgets(line, sizeof line, maps)) {
        const char *path = std::strchr(line, '/');
        if (!path || !(std::strstr(path, "_dri.so") || std::strstr(path, "/libGL") || std::strstr(path, "/libEGL") ||
                      std::strstr(path, "glapi")))
            continue;
        std::string file(path, std::strcspn(path, "\n"));
        if (void *lib = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(lib);
    }
    std::fclose(maps);
}

void recordFrameTime(double frame) {
    core.fps_history[core.fps_index] = frame;
    core.fps_index = (core.fps_index + 1) % 30;
    double now = GetTime();
    if (now - core.fps_last_update < 0.5) return;
    core.fps_last_update = now;
    double sum = 0.0;
    int count = 0;
    for (double t : core.fps_history) {
        if (t > 0.0) {
            sum += t;
            ++count;
        }
    }
    core.fps_value = (count > 0 && sum > 0.0) ? static_cast<int>(std::lround(count / sum)) : 0;
}

void takeScreenshot() {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(core.window, &w, &h);
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (!readScreenPixels(pixels.data(), w, h)) return;
    char name[64];
    std::snprintf(name, sizeof name, "screenshot%03i.png", core.screenshot_counter);
    if (stbi_write_png(name, w, h, 4, pixels.data(), w * 4)) {
        ++core.screenshot_counter;
        logLine(LogLevel::info, "SYSTEM: [%s] Screenshot taken successfully", name);
    } else {
        logLine(LogLevel::warning, "SYSTEM: [%s] Failed to write screenshot", name);
    }
}

}  // namespace

void holdClock(double seconds) { core.held_time = seconds; }

void logLine(LogLevel level, const char *fmt, ...) {
    const char *prefix = level == LogLevel::info ? "INFO: " : level == LogLevel::warning ? "WARNING: " : "ERROR: ";
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // One write per line so that lines from two threads never interleave.
    std::printf("%s%s\n", prefix, text);
    std::fflush(stdout);
}

namespace {

// SDL's own messages join the layer's log lines on standard output instead
// of writing to standard error, which belongs to the program.
void sdlLogToOurs(void *, int, SDL_LogPriority priority, const char *message) {
    logLine(priority >= SDL_LOG_PRIORITY_WARN ? LogLevel::warning : LogLevel::info, "SDL: %s", message);
}

}  // namespace

void prepareSdl() {
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_LogSetOutputFunction(sdlLogToOurs, nullptr);
        // Without a session bus, libdbus (which SDL uses for input methods
        // and more) tries to start one through X11, spawning a helper and
        // leaking its pipe. A real session's address is kept.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
        std::atexit([] {
            closeAudioDevice();
            SDL_Quit();
        });
    });
}

bool windowReady() { return core.ready; }
void requestClose() { core.should_close = true; }

void noteWindowResized(int width, int height) {
    core.width = width;
    core.height = height;
    int dw = width;
    int dh = height;
    if (core.window) SDL_GL_GetDrawableSize(core.window, &dw, &dh);
    setScreenSize(dw, dh);
}

int currentFps() { return core.fps_value; }

}  // namespace rl

using namespace rl;

extern "C" {

void SetConfigFlags(unsigned int flags) { core.flags = flags; }

void InitWindow(int width, int height, const char *title) {
    if (core.ready) return;
    clockOrigin(true);
    seedRandom();
    prepareSdl();
    // Before SDL loads the GL driver: the rasterizer reads it as it starts.
    limitSoftwareRasterizerThreads();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        logLine(LogLevel::warning, "DISPLAY: Failed to initialize video: %s", SDL_GetError());
        return;
    }
    // The window has one sample a pixel; the renderer multisamples the
    // shapes that need it. Reference drawing multisamples the whole window.
    bool msaa = (core.flags & FLAG_MSAA_4X_HINT) != 0;
    bool multisample = msaa && referenceDrawing();
    if (!openWindow(width, height, title, multisample)) {
        multisample = false;
        if (!openWindow(width, height, title, false)) {
            logLine(LogLevel::warning, "DISPLAY: Failed to open the window: %s", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return;
        }
    }
    SDL_GL_MakeCurrent(core.window, core.gl);
    pinGlDriver();
    if (core.flags & FLAG_VSYNC_HINT) SDL_GL_SetSwapInterval(1);
    SDL_GetWindowSize(core.window, &core.width, &core.height);
    int dw = core.width;
    int dh = core.height;
    SDL_GL_GetDrawableSize(core.window, &dw, &dh);
    if (!initRenderer(dw, dh, msaa)) {
        logLine(LogLevel::warning, "GL: Failed to set up the renderer");
        SDL_GL_DeleteContext(core.gl);
        SDL_DestroyWindow(core.window);
        core.gl = nullptr;
        core.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return;
    }
    core.ready = true;
    core.should_close = false;
    core.screenshot_counter = 0;
    logContext(multisample);
    resetInput();
    SDL_StartTextInput();
    loadDefaultFont();
    core.previous = GetTime();
    core.deadline = core.previous;
}

bool WindowShouldClose(void) {
    if (!core.ready) return true;
    return core.should_close;
}

void CloseWindow(void) {
    if (!core.ready) return;
    unloadDefaultFont();
    closeRenderer();
    SDL_GL_DeleteContext(core.gl);
    SDL_DestroyWindow(core.window);
    core.gl = nullptr;
    core.window = nullptr;
    core.ready = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    logLine(LogLevel::info, "DISPLAY: Window closed successfully");
}

void SetTargetFPS(int fps) {
    core.target_frame = fps < 1 ? 0.0 : 1.0 / static_cast<double>(fps);
    core.deadline = GetTime();
    logLine(LogLevel::info, "TIMER: Target time per frame: %02.03f milliseconds", core.target_frame * 1000.0);
}

float GetFrameTime(void) { return static_cast<float>(core.frame_time); }

double GetTime(void) { return core.held_time >= 0.0 ? core.held_time : monotonicSeconds() - clockOrigin(); }

int GetScreenWidth(void) { return core.width; }
int GetScreenHeight(void) { return core.height; }

const char *GetApplicationDirectory(void) {
    static char dir[PATH_MAX + 2];
    ssize_t n = readlink("/proc/self/exe", dir, PATH_MAX);
    if (n <= 0) {
        std::strcpy(dir, "./");
        return dir;
    }
    dir[n] = '\0';
    char *slash = std::strrchr(dir, '/');
    if (slash) slash[1] = '\0';
    return dir;
}

bool ChangeDirectory(const char *dir) {
    if (dir && chdir(dir) == 0) {
        logLine(LogLevel::info, "SYSTEM: Working directory: %s", dir);
        return true;
    }
    logLine(LogLevel::warning, "SYSTEM: Failed to change to directory: %s", dir ? dir : "(null)");
    return false;
}

int GetRandomValue(int min, int max) {
    if (min > max) std::swap(min, max);
    std::lock_guard<std::mutex> lock(random_mutex);
    std::uniform_int_distribution<long long> pick(min, max);
    return static_cast<int>(pick(randomEngine()));
}

void SetExitKey(int key) { setExitKey(key); }

void BeginDrawing(void) {
    if (!core.ready) return;
    bindScreenTarget();
}

void EndDrawing(void) {
    if (!core.ready) return;
    presentPicture();
    // The picture is still in the back buffer: capture it before the swap.
    if (IsKeyPressed(KEY_F12)) takeScreenshot();
    endPictureFrame();
    SDL_GL_SwapWindow(core.window);
    paceFrame();
    recordFrameTime(core.frame_time);
    pollInputEvents();
}

}  // extern "C"
