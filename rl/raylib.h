// rl: the window, drawing, text, input and sound layer of the program.
//
// A small library with a raylib-style C API (same names, types, constants
// and behaviour for the calls the program makes), written over SDL2,
// OpenGL 3.3 core (libepoxy), stb_truetype and stb_image.
//
// Threads: window, input, drawing, text, textures and shaders belong to
// the thread that called InitWindow. The audio calls may be made from any
// thread; the mixer serialises them with its own lock.
#ifndef RL_RAYLIB_H
#define RL_RAYLIB_H

#include <stdbool.h>

#ifdef __cplusplus
#define CLITERAL(type) type
extern "C" {
#else
#define CLITERAL(type) (type)
#endif

// ---------------------------------------------------------------- types

typedef struct Vector2 {
    float x;
    float y;
} Vector2;

typedef struct Rectangle {
    float x;
    float y;
    float width;
    float height;
} Rectangle;

typedef struct Color {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
} Color;

// Pixel data in CPU memory (format: PIXELFORMAT_*).
typedef struct Image {
    void *data;
    int width;
    int height;
    int mipmaps;
    int format;
} Image;

// A texture in GPU memory; id 0 means "not loaded".
typedef struct Texture {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
} Texture;
typedef Texture Texture2D;

// A framebuffer with a colour texture and a depth attachment.
typedef struct RenderTexture {
    unsigned int id;
    Texture texture;
    Texture depth;
} RenderTexture;
typedef RenderTexture RenderTexture2D;

typedef struct GlyphInfo {
    int value;     // code point
    int offsetX;   // pixels from the pen position to the glyph image's left
    int offsetY;   // pixels from the line top to the glyph image's top
    int advanceX;  // pen advance in pixels at baseSize
    Image image;   // glyph pixels (grey + alpha)
} GlyphInfo;

typedef struct Font {
    int baseSize;         // pixel size the glyphs were rasterised at
    int glyphCount;
    int glyphPadding;     // padding around each glyph in the atlas
    Texture2D texture;    // glyph atlas
    Rectangle *recs;      // glyph rectangles in the atlas
    GlyphInfo *glyphs;
} Font;

typedef struct Shader {
    unsigned int id;  // GL program; 0 when not loaded
    int *locs;        // locations of the default interface (SHADER_LOC_*)
} Shader;

// Samples in CPU memory.
typedef struct Wave {
    unsigned int frameCount;  // frames (samples per channel)
    unsigned int sampleRate;  // Hz
    unsigned int sampleSize;  // bits per sample: 8, 16 or 32
    unsigned int channels;    // 1 mono, 2 stereo
    void *data;               // interleaved samples
} Wave;

typedef struct rAudioBuffer rAudioBuffer;
typedef struct rAudioProcessor rAudioProcessor;

typedef struct AudioStream {
    rAudioBuffer *buffer;        // null when the sound could not be made
    rAudioProcessor *processor;  // always null here
    unsigned int sampleRate;
    unsigned int sampleSize;
    unsigned int channels;
} AudioStream;

typedef struct Sound {
    AudioStream stream;
    unsigned int frameCount;
} Sound;

// ------------------------------------------------------------ constants

typedef enum {
    FLAG_WINDOW_RESIZABLE = 0x00000004,
    FLAG_WINDOW_TRANSPARENT = 0x00000010,
    FLAG_MSAA_4X_HINT = 0x00000020,
    FLAG_VSYNC_HINT = 0x00000040,
    FLAG_WINDOW_HIGHDPI = 0x00002000,
} ConfigFlags;

// Keys by their US-layout position.
typedef enum {
    KEY_NULL = 0,
    KEY_APOSTROPHE = 39,
    KEY_COMMA = 44,
    KEY_MINUS = 45,
    KEY_PERIOD = 46,
    KEY_SLASH = 47,
    KEY_ZERO = 48,
    KEY_ONE = 49,
    KEY_TWO = 50,
    KEY_THREE = 51,
    KEY_FOUR = 52,
    KEY_FIVE = 53,
    KEY_SIX = 54,
    KEY_SEVEN = 55,
    KEY_EIGHT = 56,
    KEY_NINE = 57,
    KEY_SEMICOLON = 59,
    KEY_EQUAL = 61,
    KEY_A = 65,
    KEY_B = 66,
    KEY_C = 67,
    KEY_D = 68,
    KEY_E = 69,
    KEY_F = 70,
    KEY_G = 71,
    KEY_H = 72,
    KEY_I = 73,
    KEY_J = 74,
    KEY_K = 75,
    KEY_L = 76,
    KEY_M = 77,
    KEY_N = 78,
    KEY_O = 79,
    KEY_P = 80,
    KEY_Q = 81,
    KEY_R = 82,
    KEY_S = 83,
    KEY_T = 84,
    KEY_U = 85,
    KEY_V = 86,
    KEY_W = 87,
    KEY_X = 88,
    KEY_Y = 89,
    KEY_Z = 90,
    KEY_LEFT_BRACKET = 91,
    KEY_BACKSLASH = 92,
    KEY_RIGHT_BRACKET = 93,
    KEY_GRAVE = 96,
    KEY_SPACE = 32,
    KEY_ESCAPE = 256,
    KEY_ENTER = 257,
    KEY_TAB = 258,
    KEY_BACKSPACE = 259,
    KEY_INSERT = 260,
    KEY_DELETE = 261,
    KEY_RIGHT = 262,
    KEY_LEFT = 263,
    KEY_DOWN = 264,
    KEY_UP = 265,
    KEY_PAGE_UP = 266,
    KEY_PAGE_DOWN = 267,
    KEY_HOME = 268,
    KEY_END = 269,
    KEY_CAPS_LOCK = 280,
    KEY_SCROLL_LOCK = 281,
    KEY_NUM_LOCK = 282,
    KEY_PRINT_SCREEN = 283,
    KEY_PAUSE = 284,
    KEY_F1 = 290,
    KEY_F2 = 291,
    KEY_F3 = 292,
    KEY_F4 = 293,
    KEY_F5 = 294,
    KEY_F6 = 295,
    KEY_F7 = 296,
    KEY_F8 = 297,
    KEY_F9 = 298,
    KEY_F10 = 299,
    KEY_F11 = 300,
    KEY_F12 = 301,
    KEY_LEFT_SHIFT = 340,
    KEY_LEFT_CONTROL = 341,
    KEY_LEFT_ALT = 342,
    KEY_LEFT_SUPER = 343,
    KEY_RIGHT_SHIFT = 344,
    KEY_RIGHT_CONTROL = 345,
    KEY_RIGHT_ALT = 346,
    KEY_RIGHT_SUPER = 347,
    KEY_KB_MENU = 348,
    KEY_KP_0 = 320,
    KEY_KP_1 = 321,
    KEY_KP_2 = 322,
    KEY_KP_3 = 323,
    KEY_KP_4 = 324,
    KEY_KP_5 = 325,
    KEY_KP_6 = 326,
    KEY_KP_7 = 327,
    KEY_KP_8 = 328,
    KEY_KP_9 = 329,
    KEY_KP_DECIMAL = 330,
    KEY_KP_DIVIDE = 331,
    KEY_KP_MULTIPLY = 332,
    KEY_KP_SUBTRACT = 333,
    KEY_KP_ADD = 334,
    KEY_KP_ENTER = 335,
    KEY_KP_EQUAL = 336,
} KeyboardKey;

typedef enum {
    MOUSE_BUTTON_LEFT = 0,
    MOUSE_BUTTON_RIGHT = 1,
    MOUSE_BUTTON_MIDDLE = 2,
} MouseButton;

typedef enum {
    SHADER_UNIFORM_FLOAT = 0,
    SHADER_UNIFORM_VEC2 = 1,
} ShaderUniformDataType;

// Indices into Shader.locs for the default shader interface.
typedef enum {
    SHADER_LOC_VERTEX_POSITION = 0,
    SHADER_LOC_VERTEX_TEXCOORD01 = 1,
    SHADER_LOC_VERTEX_COLOR = 2,
    SHADER_LOC_MATRIX_MVP = 3,
    SHADER_LOC_COLOR_DIFFUSE = 4,
    SHADER_LOC_MAP_DIFFUSE = 5,
    SHADER_LOC_COUNT = 6,
} ShaderLocationIndex;

typedef enum {
    PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA = 2,
    PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 = 7,
} PixelFormat;

#define YELLOW CLITERAL(Color){253, 249, 0, 255}
#define ORANGE CLITERAL(Color){255, 161, 0, 255}
#define RED CLITERAL(Color){230, 41, 55, 255}
#define GREEN CLITERAL(Color){0, 228, 48, 255}
#define LIME CLITERAL(Color){0, 158, 47, 255}
#define WHITE CLITERAL(Color){255, 255, 255, 255}
#define BLACK CLITERAL(Color){0, 0, 0, 255}
#define BLANK CLITERAL(Color){0, 0, 0, 0}

// ------------------------------------------------- window and timing

void SetConfigFlags(unsigned int flags);
void InitWindow(int width, int height, const char *title);
bool WindowShouldClose(void);
void CloseWindow(void);
void SetTargetFPS(int fps);
float GetFrameTime(void);
double GetTime(void);
int GetScreenWidth(void);
int GetScreenHeight(void);
const char *GetApplicationDirectory(void);
bool ChangeDirectory(const char *dir);
int GetRandomValue(int min, int max);
void SetExitKey(int key);

// ---------------------------------------------------------------- input

bool IsKeyDown(int key);
bool IsKeyPressed(int key);
bool IsKeyPressedRepeat(int key);
bool IsKeyReleased(int key);
int GetKeyPressed(void);
int GetCharPressed(void);
bool IsMouseButtonPressed(int button);

// -------------------------------------------------------------- drawing

void BeginDrawing(void);
void EndDrawing(void);
void ClearBackground(Color color);
void DrawRectangle(int posX, int posY, int width, int height, Color color);
void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color);
void DrawRing(Vector2 center, float innerRadius, float outerRadius, float startAngle,
              float endAngle, int segments, Color color);
void DrawCircleV(Vector2 center, float radius, Color color);
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin,
                    float rotation, Color tint);
void DrawFPS(int posX, int posY);
Color Fade(Color color, float alpha);

// ----------------------------------------------------------------- text

int *LoadCodepoints(const char *text, int *count);
void UnloadCodepoints(int *codepoints);
Font LoadFontEx(const char *fileName, int fontSize, const int *codepoints, int codepointCount);
Font LoadFont(const char *fileName);
bool IsFontValid(Font font);
void UnloadFont(Font font);
void DrawTextEx(Font font, const char *text, Vector2 position, float fontSize, float spacing,
                Color tint);
Vector2 MeasureTextEx(Font font, const char *text, float fontSize, float spacing);

// ------------------------------------ render textures, textures, shaders

RenderTexture2D LoadRenderTexture(int width, int height);
bool IsRenderTextureValid(RenderTexture2D target);
void UnloadRenderTexture(RenderTexture2D target);
void BeginTextureMode(RenderTexture2D target);
void EndTextureMode(void);

Texture2D LoadTexture(const char *fileName);
bool IsTextureValid(Texture2D texture);
void UnloadTexture(Texture2D texture);

Shader LoadShader(const char *vsFileName, const char *fsFileName);
bool IsShaderValid(Shader shader);
int GetShaderLocation(Shader shader, const char *uniformName);
void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType);
void BeginShaderMode(Shader shader);
void EndShaderMode(void);
void UnloadShader(Shader shader);

// ---------------------------------------------------------------- audio

void InitAudioDevice(void);
Sound LoadSoundFromWave(Wave wave);
void PlaySound(Sound sound);
void StopSound(Sound sound);
bool IsSoundPlaying(Sound sound);
void UnloadSound(Sound sound);

#ifdef __cplusplus
}
#endif

#endif  // RL_RAYLIB_H
