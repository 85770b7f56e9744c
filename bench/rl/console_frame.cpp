// Measures the console's drawing cost through the rl layer:
//   console_frame frames N   -> mean time of a full console frame, unpaced
//   console_frame idle S     -> CPU share of the process over S seconds at 30 FPS,
//                               the frame rate reached and how far the frame
//                               times reported add up to the time that passed
// A full frame: 21 lines of 80 characters into an 820x615 render texture,
// then the copy to the window through the CRT shader. A last argument
// WIDTHxHEIGHT opens a larger window, as a user may make the program's: the
// console keeps its size in its top left corner, the rest is cleared.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rl/raylib.h"

namespace {

struct Scene {
    Font font;
    RenderTexture2D target;
    Shader crt;
    std::string lines[21];
};

bool loadScene(Scene &s, const char *resources) {
    std::string dir(resources);
    const char *glyphs =
        " 0123456789!@#$%^&*()/<>\\:;.,\"'?_~+-=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
        "\u2551\u2554\u2550\u2557\u2500\u255A\u2550\u255D\u255F\u2562";
    int count = 0;
    int *cps = LoadCodepoints(glyphs, &count);
    s.font = LoadFontEx((dir + "/fonts/MorePerfectDOSVGA.ttf").c_str(), 16, cps, count);
    UnloadCodepoints(cps);
    s.target = LoadRenderTexture(820, 615);
    s.crt = LoadShader(nullptr, (dir + "/shaders/330/crt.fs").c_str());
    if (!IsFontValid(s.font) || !IsRenderTextureValid(s.target) || !IsShaderValid(s.crt)) return false;
    const float res[2] = {820.0f, 615.0f};
    SetShaderValue(s.crt, GetShaderLocation(s.crt, "resolution"), res, SHADER_UNIFORM_VEC2);
    const char *names[7] = {"Brightness", "ScanlineIntensity", "CurvatureRadius", "CornerSize",
                            "Cornersmooth", "Curvature", "Border"};
    const float values[7] = {0.75f, 0.002f, 0.05f, 5.0f, 35.0f, 1.0f, 1.0f};
    for (int i = 0; i < 7; ++i) SetShaderValue(s.crt, GetShaderLocation(s.crt, names[i]), &values[i], SHADER_UNIFORM_FLOAT);
    for (int r = 0; r < 21; ++r) {
        for (int c = 0; c < 80; ++c) s.lines[r] += static_cast<char>('A' + (r * 7 + c) % 26);
    }
    return true;
}

void drawFrame(const Scene &s) {
    BeginDrawing();
    ClearBackground(BLACK);
    BeginTextureMode(s.target);
    ClearBackground(Color{0, 0, 163, 255});
    for (int r = 0; r < 21; ++r)
        DrawTextEx(s.font, s.lines[r].c_str(), Vector2{10, 120.0f + 20 * r}, 16, 0, WHITE);
    EndTextureMode();
    BeginShaderMode(s.crt);
    DrawTexturePro(s.target.texture, Rectangle{0, 0, 820, -615}, Rectangle{0, 0, 820, 615}, Vector2{0, 0}, 0, WHITE);
    EndShaderMode();
    EndDrawing();
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char **argv) {
    int width = 820;
    int height = 615;
    if ((argc != 4 && argc != 5) || (std::strcmp(argv[1], "frames") != 0 && std::strcmp(argv[1], "idle") != 0) ||
        (argc == 5 && (std::sscanf(argv[4], "%dx%d", &width, &height) != 2 || width < 820 || height < 615))) {
        std::fprintf(stderr, "usage: %s frames N|idle SECONDS RESOURCE_DIR [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    double amount = std::atof(argv[2]);
    InitWindow(width, height, "console frame bench");
    Scene scene{};
    if (!loadScene(scene, argv[3])) {
        std::fprintf(stderr, "could not load the console resources from %s\n", argv[3]);
        return 1;
    }
    for (int i = 0; i < 10; ++i) drawFrame(scene);  // warm up shader variants
    auto start = std::chrono::steady_clock::now();
    double cpu0 = cpuSeconds();
    int frames = 0;
    double reported = 0.0;
    if (argv[1][0] == 'f') {
        for (; frames < static_cast<int>(amount); ++frames) drawFrame(scene);
    } else {
        SetTargetFPS(30);
        drawFrame(scene);  // the schedule starts at the end of this frame
        start = std::chrono::steady_clock::now();
        cpu0 = cpuSeconds();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(amount)) {
            drawFrame(scene);
            reported += GetFrameTime();
            ++frames;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = cpuSeconds() - cpu0;
    std::fprintf(stderr,
                 "RESULT mode=%s window=%dx%d frames=%d wall=%.3fs mean_frame=%.3fms cpu=%.3fs cpu_share=%.1f%% fps=%.2f "
                 "reported_minus_wall=%.1fms\n",
                 argv[1], width, height, frames, wall, wall / frames * 1000.0, cpu, cpu / wall * 100.0, frames / wall,
                 (reported - wall) * 1000.0);
    UnloadShader(scene.crt);
    UnloadRenderTexture(scene.target);
    UnloadFont(scene.font);
    CloseWindow();
    return 0;
}
