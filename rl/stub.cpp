// Temporary bodies so that code written against the header links.
#include "rl/raylib.h"
extern "C" {
// Each body ignores its arguments and returns a value-initialized result: false, 0, a null pointer
// or an all-zero struct.
void SetConfigFlags(unsigned int) { }
void InitWindow(int, int, const char *) { }
// Never reports a close request.
bool WindowShouldClose(void) { return {}; }
void CloseWindow(void) { }
void SetTargetFPS(int) { }
// Elapsed and current times are always 0.
float GetFrameTime(void) { return {}; }
double GetTime(void) { return {}; }
int GetScreenWidth(void) { return {}; }
int GetScreenHeight(void) { return {}; }
// Returns a null pointer, not an empty string.
const char * GetApplicationDirectory(void) { return {}; }
bool ChangeDirectory(const char *) { return {}; }
// Returns 0 whatever the range.
int GetRandomValue(int, int) { return {}; }
void SetExitKey(int) { }
bool IsKeyDown(int) { return {}; }
bool IsKeyPressed(int) { return {}; }
bool IsKeyPressedRepeat(int) { return {}; }
bool IsKeyReleased(int) { return {}; }
int GetKeyPressed(void) { return {}; }
int GetCharPressed(void) { return {}; }
bool IsMouseButtonPressed(int) { return {}; }
void BeginDrawing(void) { }
void EndDrawing(void) { }
void ClearBackground(Color) { }
void DrawRectangle(int, int, int, int, Color) { }
void DrawRectangleRounded(Rectangle, float, int, Color) { }
void DrawRing(Vector2, float, float, float, float, int, Color) { }
void DrawCircleV(Vector2, float, Color) { }
void DrawTexturePro(Texture2D, Rectangle, Rectangle, Vector2, float, Color) { }
void DrawFPS(int, int) { }
Color Fade(Color, float) { return {}; }
// Returns null and leaves the count argument unwritten.
int * LoadCodepoints(const char *, int *) { return {}; }
void UnloadCodepoints(int *) { }
// Loaded resources come back all-zero, and every Is...Valid body here returns false whatever it is
// given.
Font LoadFontEx(const char *, int, const int *, int) { return {}; }
Font LoadFont(const char *) { return {}; }
bool IsFontValid(Font) { return {}; }
void UnloadFont(Font) { }
void DrawTextEx(Font, const char *, Vector2, float, float, Color) { }
Vector2 MeasureTextEx(Font, const char *, float, float) { return {}; }
RenderTexture2D LoadRenderTexture(int, int) { return {}; }
bool IsRenderTextureValid(RenderTexture2D) { return {}; }
void UnloadRenderTexture(RenderTexture2D) { }
void BeginTextureMode(RenderTexture2D) { }
void EndTextureMode(void) { }
Texture2D LoadTexture(const char *) { return {}; }
bool IsTextureValid(Texture2D) { return {}; }
void UnloadTexture(Texture2D) { }
Shader LoadShader(const char *, const char *) { return {}; }
bool IsShaderValid(Shader) { return {}; }
// Returns 0, not the -1 that the shader.cpp version uses for a missing uniform.
int GetShaderLocation(Shader, const char *) { return {}; }
void SetShaderValue(Shader, int, const void *, int) { }
void BeginShaderMode(Shader) { }
void EndShaderMode(void) { }
void UnloadShader(Shader) { }
void InitAudioDevice(void) { }
Sound LoadSoundFromWave(Wave) { return {}; }
void PlaySound(Sound) { }
void StopSound(Sound) { }
// Never reports a sound as playing.
bool IsSoundPlaying(Sound) { return {}; }
void UnloadSound(Sound) { }
}
