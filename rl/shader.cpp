// Shader programs: the default pair and fragment shaders loaded from files.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rl/internal.h"
#include "rl/shader_util.h"

namespace rl {
namespace {

// vertexPosition is a vec3, but the layout supplies two floats per vertex, so GL fills the missing
// z with 0. mvp is the projection built by orthoTopLeft.
const char *const kDefaultVertexShader = R"(#version 330
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
uniform mat4 mvp;
out vec2 fragTexCoord;
out vec4 fragColor;
void main()
{
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    gl_Position = mvp*vec4(vertexPosition, 1.0);
}
)";

// Output is the texture times colDiffuse times the vertex color. With the white texture and the
// white colDiffuse the renderer sets, this is the vertex color.
const char *const kDefaultFragmentShader = R"(#version 330
in vec2 fragTexCoord;
in vec4 fragColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
out vec4 finalColor;
void main()
{
    finalColor = texture(texture0, fragTexCoord)*colDiffuse*fragColor;
}
)";

// Returns the shader id. If compilation fails, it logs the info log, deletes the shader and
// returns 0. The log length leaves the last byte of the buffer zero, so the message stays
// terminated.
GLuint compileStage(GLenum stage, const char *source) {
    GLuint id = glCreateShader(stage);
    glShaderSource(id, 1, &source, nullptr);
    glCompileShader(id);
    GLint ok = GL_FALSE;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return id;
    char log[2048] = {};
    glGetShaderInfoLog(id, sizeof log - 1, nullptr, log);
    logLine(LogLevel::warning, "SHADER: [ID %u] Failed to compile %s shader: %s", id,
            stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    glDeleteShader(id);
    return 0;
}

// Attribute locations take effect at glLinkProgram, so they are bound before it, to the slots
// setUpVertexLayout feeds. Detaching after the link lets the caller delete the stages while the
// program keeps its linked code.
GLuint linkProgram(GLuint vs, GLuint fs) {
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glBindAttribLocation(id, kAttribPosition, "vertexPosition");
    glBindAttribLocation(id, kAttribTexCoord, "vertexTexCoord");
    glBindAttribLocation(id, kAttribColor, "vertexColor");
    glLinkProgram(id);
    glDetachShader(id, vs);
    glDetachShader(id, fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return id;
    char log[2048] = {};
    glGetProgramInfoLog(id, sizeof log - 1, nullptr, log);
    logLine(LogLevel::warning, "SHADER: [ID %u] Failed to link shader program: %s", id, log);
    glDeleteProgram(id);
    return 0;
}

// Returns a malloc'd array indexed by the SHADER_LOC_ constants. It is owned by the Shader and
// released with std::free in unloadShaderProgram. Names the program lacks get -1.
int *interfaceLocations(GLuint program) {
    int *locs = static_cast<int *>(std::malloc(sizeof(int) * SHADER_LOC_COUNT));
    if (!locs) return nullptr;
    locs[SHADER_LOC_VERTEX_POSITION] = glGetAttribLocation(program, "vertexPosition");
    locs[SHADER_LOC_VERTEX_TEXCOORD01] = glGetAttribLocation(program, "vertexTexCoord");
    locs[SHADER_LOC_VERTEX_COLOR] = glGetAttribLocation(program, "vertexColor");
    locs[SHADER_LOC_MATRIX_MVP] = glGetUniformLocation(program, "mvp");
    locs[SHADER_LOC_COLOR_DIFFUSE] = glGetUniformLocation(program, "colDiffuse");
    locs[SHADER_LOC_MAP_DIFFUSE] = glGetUniformLocation(program, "texture0");
    return locs;
}

// Whole file as text; empty optional on failure.
bool readTextFile(const char *path, std::string &out) {
    // Appends to out in binary mode, so the text is unchanged. Returns false if the file cannot be
    // opened or a read error occurs, and out may then hold part of the file.
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

// A null source selects the built-in stage. Both stages are deleted whether or not linking
// succeeded. On success, the returned Shader owns the program and its locations array.
Shader loadShaderFromSource(const char *vertex_source, const char *fragment_source) {
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertex_source ? vertex_source : kDefaultVertexShader);
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragment_source ? fragment_source : kDefaultFragmentShader);
    // If either stage failed, linking is skipped and program stays 0.
    GLuint program = (vs && fs) ? linkProgram(vs, fs) : 0;
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!program) return Shader{};
    int *locs = interfaceLocations(program);
    if (!locs) {
        glDeleteProgram(program);
        return Shader{};
    }
    logLine(LogLevel::info, "SHADER: [ID %u] Program shader loaded successfully", program);
    return Shader{program, locs};
}

// Deletes the program when id is nonzero and frees locs; neither may be used afterwards.
void unloadShaderProgram(Shader shader) {
    if (shader.id) glDeleteProgram(shader.id);
    std::free(shader.locs);
}

}  // namespace rl

using namespace rl;

extern "C" {

// A null file name selects the built-in stage. A file that cannot be read fails the whole load
// with an all-zero Shader. Both strings outlive the final call, so their c_str pointers stay valid
// through it.
Shader LoadShader(const char *vsFileName, const char *fsFileName) {
    if (!rendererReady()) {
        logLine(LogLevel::warning, "SHADER: No graphics context, shader not loaded");
        return Shader{};
    }
    std::string vs_text;
    std::string fs_text;
    if (vsFileName && !readTextFile(vsFileName, vs_text)) {
        logLine(LogLevel::warning, "FILEIO: [%s] Failed to open text file", vsFileName);
        return Shader{};
    }
    if (fsFileName && !readTextFile(fsFileName, fs_text)) {
        logLine(LogLevel::warning, "FILEIO: [%s] Failed to open text file", fsFileName);
        return Shader{};
    }
    return loadShaderFromSource(vsFileName ? vs_text.c_str() : nullptr, fsFileName ? fs_text.c_str() : nullptr);
}

bool IsShaderValid(Shader shader) { return shader.id > 0 && shader.locs != nullptr; }

// Returns -1 for a missing uniform, a zero shader or no renderer, but logs only the
// missing-uniform case.
int GetShaderLocation(Shader shader, const char *uniformName) {
    if (!rendererReady() || shader.id == 0 || !uniformName) return -1;
    int loc = glGetUniformLocation(shader.id, uniformName);
    if (loc < 0)
        logLine(LogLevel::warning, "SHADER: [ID %u] Failed to find shader uniform: %s", shader.id, uniformName);
    return loc;
}

// locIndex is a location as returned by GetShaderLocation. Only float and vec2 values are written;
// any other type is logged and sets nothing.
void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType) {
    if (!rendererReady() || shader.id == 0 || locIndex < 0 || !value) return;
    // What is recorded so far was drawn with the old value: draw it first.
    settlePasses();
    // The target program is made current for the write, and the renderer's active program is
    // restored afterwards, so the current program matches what batches are recorded with.
    glUseProgram(shader.id);
    const auto *v = static_cast<const float *>(value);
    switch (uniformType) {
        case SHADER_UNIFORM_FLOAT: glUniform1fv(locIndex, 1, v); break;
        case SHADER_UNIFORM_VEC2: glUniform2fv(locIndex, 1, v); break;
        default: logLine(LogLevel::warning, "SHADER: Unsupported uniform type %i", uniformType); break;
    }
    glUseProgram(activeProgram());
}

// A shader with id 0 selects the default one.
void BeginShaderMode(Shader shader) { setActiveShader(shader); }

void EndShaderMode(void) { setActiveShader(Shader{}); }

// The default shader is never unloaded here; closeRenderer releases it. If this shader is active,
// the default takes over first, which flushes what was batched with it. Without a renderer, only
// locs is freed.
void UnloadShader(Shader shader) {
    if (shader.id == 0 || shader.id == defaultShader().id) return;
    if (rendererReady()) {
        if (isActiveShader(shader.id)) setActiveShader(Shader{});
        settlePasses();
        unloadShaderProgram(shader);
    } else {
        std::free(shader.locs);
    }
    logLine(LogLevel::info, "SHADER: [ID %u] Unloaded shader program data from VRAM (GPU)", shader.id);
}

}  // extern "C"
