// The batched OpenGL 3.3 renderer: triangles are gathered into a batch until
// the texture, shader or target changes, then handed to the target's pass
// (passes.cpp), which decides when, and whether, they are drawn.
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "rl/internal.h"
#include "rl/shader_util.h"

namespace rl {
namespace {

// One batch holds at most 4096 quads of six vertices each. The vertex buffer is allocated at this
// size, and useTexture flushes before the batch would pass it.
constexpr size_t kBatchVertices = 6 * 4096;

// All renderer state lives in the single instance r. initRenderer and closeRenderer both reset it
// to these defaults, and every entry point that checks ready does nothing while it is false.
struct Renderer {
    bool ready = false;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLuint white_texture = 0;
    Shader default_shader{};
    // The shader the pending batch is recorded with. setActiveShader replaces an id of 0 with
    // default_shader.
    Shader active{};
    // A value of 0 means untextured: flushBatch draws such a batch with white_texture instead.
    GLuint batch_texture = 0;
    // Pending vertices, three per triangle, in submission order. Capacity is reserved once, so
    // pushes up to kBatchVertices do not reallocate.
    std::vector<Vertex> vertices;
    int screen_width = 0;
    int screen_height = 0;
    int target_width = 0;
    int target_height = 0;
    // The framebuffer of the current target, where 0 is the window. setScreenSize uses it to tell
    // whether a resize must rebind.
    GLuint framebuffer = 0;
};

// Zero-initialized and not ready until initRenderer succeeds.
Renderer r;

// Upside down, every row lands where the upright projection's does, turned
// over exactly: the two differ only in signs.
void orthoTopLeft(float width, float height, bool upside_down, float out[16]) {
    // The matrix is column-major because glUniformMatrix4fv receives it untransposed, so out[12]
    // and out[13] are the x and y translation. With width 800, x 0 maps to -1 and x 800 to +1;
    // upright, y 0 maps to +1, the top of the viewport.
    std::memset(out, 0, sizeof(float) * 16);
    out[0] = 2.0f / width;
    out[5] = upside_down ? 2.0f / height : -2.0f / height;
    // The vertex shader reads a vec3 position but is fed two floats, so z is 0 and this entry has
    // no effect on drawn positions.
    out[10] = -1.0f;
    out[12] = -1.0f;
    out[13] = upside_down ? -1.0f : 1.0f;
    out[15] = 1.0f;
}

// Flushing first sends the pending vertices to the pass of the target they were drawn for, before
// the framebuffer and size change.
void bindTarget(GLuint framebuffer, int width, int height) {
    flushBatch();
    r.framebuffer = framebuffer;
    r.target_width = width;
    r.target_height = height;
    beginPass(framebuffer, width, height);
}

// The buffer is allocated once without data, and drawVertices rewrites its start for each draw.
// The attribute slots match the locations linkProgram binds, so every program built by
// loadShaderFromSource reads this layout.
void setUpVertexLayout() {
    glGenVertexArrays(1, &r.vao);
    glGenBuffers(1, &r.vbo);
    glBindVertexArray(r.vao);
    glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kBatchVertices * sizeof(Vertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void *>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(kAttribTexCoord);
    glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void *>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(kAttribColor);
    // Colors are four normalized unsigned bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void *>(offsetof(Vertex, r)));
}

// Each uniform is set only if the program declares it; a missing one has location -1. colDiffuse
// is forced to white, and texture0 to unit 0, the unit drawVertices binds the texture to.
void useShaderUniforms(const Shader &shader, int width, int height, bool upside_down) {
    const int *locs = shader.locs;
    float mvp[16];
    orthoTopLeft(static_cast<float>(width), static_cast<float>(height), upside_down, mvp);
    if (locs[SHADER_LOC_MATRIX_MVP] >= 0) glUniformMatrix4fv(locs[SHADER_LOC_MATRIX_MVP], 1, GL_FALSE, mvp);
    if (locs[SHADER_LOC_COLOR_DIFFUSE] >= 0) glUniform4f(locs[SHADER_LOC_COLOR_DIFFUSE], 1, 1, 1, 1);
    if (locs[SHADER_LOC_MAP_DIFFUSE] >= 0) glUniform1i(locs[SHADER_LOC_MAP_DIFFUSE], 0);
}

// Runs before every push. A texture change ends the batch, so each recorded draw uses one texture.
// The room check asks for six vertices, a full quad, even when a triangle adds three, so the
// vector never grows past kBatchVertices.
void useTexture(GLuint texture) {
    if (texture != r.batch_texture) {
        flushBatch();
        r.batch_texture = texture;
    }
    if (r.vertices.size() + 6 > kBatchVertices) flushBatch();
}

}  // namespace

// If the default shader fails, this returns false with ready still false. The objects created
// after that point exist only on success.
bool initRenderer(int screen_width, int screen_height, bool multisample_shapes) {
    r = Renderer{};
    r.vertices.reserve(kBatchVertices);
    r.default_shader = loadShaderFromSource(nullptr, nullptr);
    if (r.default_shader.id == 0) return false;
    r.active = r.default_shader;
    // One opaque white pixel stands for "no texture": sampling it gives 1, so the shader's product
    // reduces to the vertex color.
    const unsigned char white[4] = {255, 255, 255, 255};
    r.white_texture = uploadTextureRgba(white, 1, 1);
    setUpVertexLayout();
    // Straight alpha blending is used. Depth testing and face culling stay off, so later triangles
    // cover earlier ones and triangles of either winding are shown.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    r.screen_width = screen_width;
    r.screen_height = screen_height;
    // ready must be set before bindScreenTarget, which does nothing otherwise.
    r.ready = true;
    openPasses(multisample_shapes);
    bindScreenTarget();
    return true;
}

// Does nothing if the renderer was never initialized. Otherwise it releases the GL objects and
// resets r, after which every call gated on ready is a no-op until initRenderer runs again.
void closeRenderer() {
    if (!r.ready) return;
    // Pending vertices are dropped, not drawn.
    r.vertices.clear();
    closePasses();
    // Unbind first: objects still bound are only marked for deletion.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &r.vbo);
    glDeleteVertexArrays(1, &r.vao);
    glDeleteTextures(1, &r.white_texture);
    unloadShaderProgram(r.default_shader);
    r = Renderer{};
}

// While a texture target is bound, only the stored size changes; EndTextureMode later binds the
// screen at the new size.
void setScreenSize(int width, int height) {
    r.screen_width = width;
    r.screen_height = height;
    if (r.ready && r.framebuffer == 0) bindTarget(0, width, height);
}

void bindScreenTarget() {
    if (r.ready) bindTarget(0, r.screen_width, r.screen_height);
}

// The batch is handed to recordDraw with the shader and texture it was built with, then the vector
// is emptied while its capacity remains.
void flushBatch() {
    if (!r.ready || r.vertices.empty()) return;
    recordDraw(r.active, r.batch_texture ? r.batch_texture : r.white_texture, r.vertices.data(),
               r.vertices.size());
    r.vertices.clear();
}

// Draws count vertices in one call. They are copied into the start of the shared buffer, so count
// may not exceed kBatchVertices. The program, texture unit 0, vertex array and buffer bindings are
// left in place afterwards.
void drawVertices(const Shader &shader, unsigned int texture, const Vertex *vertices, size_t count, int width,
                  int height, bool upside_down) {
    glUseProgram(shader.id);
    useShaderUniforms(shader, width, height, upside_down);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(r.vao);
    glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(Vertex)), vertices);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
}

// c holds four corners in order around the quad. The indices 0,1,2 and 0,2,3 split it along the
// 0-2 diagonal into two triangles.
void pushQuad(unsigned int texture, const Vertex c[4]) {
    if (!r.ready) return;
    useTexture(texture);
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) r.vertices.push_back(c[i]);
}

// Untextured: UV 0.5, 0.5 samples the centre of the 1x1 white texture, so the result is the vertex
// color.
void pushTriangle(Vector2 a, Vector2 b, Vector2 c, Color color) {
    if (!r.ready) return;
    useTexture(r.white_texture);
    for (Vector2 p : {a, b, c})
        r.vertices.push_back(Vertex{p.x, p.y, 0.5f, 0.5f, color.r, color.g, color.b, color.a});
}

// pixels may be null, which allocates width by height storage with undefined contents, as
// LoadRenderTexture does. Returns 0 if generation fails or if a GL error is pending at the end,
// deleting the texture in that case.
unsigned int uploadTextureRgba(const unsigned char *pixels, int width, int height) {
    settlePasses();
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are read tightly packed, width*4 bytes apart, with no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Pixel-exact sampling: the console is drawn 1:1 and must stay crisp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Repeat wrapping makes UVs outside 0..1 tile the texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        return 0;
    }
    return id;
}

// Resetting batch_texture when it names the deleted id makes the next flush use the white texture
// rather than the freed id.
void deleteTexture(unsigned int id) {
    if (!r.ready || id == 0) return;
    settlePasses();
    if (r.batch_texture == id) r.batch_texture = 0;
    glDeleteTextures(1, &id);
}

// out must hold width*height*4 bytes. GL returns rows bottom-up, so they are copied in reverse:
// with height 3, GL row 2 becomes out row 0, the top. Alpha is then set to 255 in every pixel.
// Returns false if not ready or if GL reported an error.
bool readScreenPixels(unsigned char *out, int width, int height) {
    if (!r.ready) return false;
    presentPicture();
    std::vector<unsigned char> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char *src = rows.data() + static_cast<size_t>(height - 1 - y) * stride;
        unsigned char *dst = out + static_cast<size_t>(y) * stride;
        std::memcpy(dst, src, stride);
        for (size_t x = 3; x < stride; x += 4) dst[x] = 255;
    }
    return glGetError() == GL_NO_ERROR;
}

const Shader &defaultShader() { return r.default_shader; }

unsigned int whiteTexture() { return r.white_texture; }

// Flushing first keeps the vertices batched so far tied to the shader in force when they were
// pushed. A zero id selects the default shader.
void setActiveShader(const Shader &shader) {
    flushBatch();
    r.active = shader.id ? shader : r.default_shader;
}

bool isActiveShader(unsigned int id) { return r.active.id == id; }

GLuint activeProgram() { return r.active.id; }

bool rendererReady() { return r.ready; }

}  // namespace rl

using namespace rl;

extern "C" {

// Flushing first records the clear after the triangles pushed before it, keeping submission order.
void ClearBackground(Color color) {
    if (!rendererReady()) return;
    flushBatch();
    recordClear(color);
}

// Builds a framebuffer from an RGBA color texture and a 24-bit depth renderbuffer of the given
// size. On any failure, every object created is deleted and an all-zero target is returned. The
// depth member carries the renderbuffer id, not a texture id.
RenderTexture2D LoadRenderTexture(int width, int height) {
    RenderTexture2D target{};
    if (!rendererReady() || width <= 0 || height <= 0) {
        logLine(LogLevel::warning, "FBO: Failed to create render texture %i x %i", width, height);
        return target;
    }
    target.texture.id = uploadTextureRgba(nullptr, width, height);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture.id, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || target.texture.id == 0) {
        logLine(LogLevel::warning, "FBO: [ID %u] Framebuffer object is not complete", fbo);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        deleteTexture(target.texture.id);
        return RenderTexture2D{};
    }
    target.id = fbo;
    target.texture = Texture{target.texture.id, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    target.depth = Texture{depth, width, height, 1, 19};
    logLine(LogLevel::info, "FBO: [ID %u] Framebuffer object created successfully", fbo);
    return target;
}

// The depth member must also pass IsTextureValid, which its nonzero format and mipmap count set at
// creation allow.
bool IsRenderTextureValid(RenderTexture2D target) {
    return target.id > 0 && IsTextureValid(target.texture) && IsTextureValid(target.depth);
}

// deleteTexture also clears the batch texture if it was this target's color texture.
void UnloadRenderTexture(RenderTexture2D target) {
    if (!rendererReady() || target.id == 0) return;
    settlePasses();
    GLuint fbo = target.id;
    GLuint depth = target.depth.id;
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &depth);
    deleteTexture(target.texture.id);
    logLine(LogLevel::info, "FBO: [ID %u] Unloaded framebuffer object", fbo);
}

// The target takes the texture's size, so the projection maps pixel coordinates onto the texture
// one to one.
void BeginTextureMode(RenderTexture2D target) {
    if (!rendererReady() || target.id == 0) return;
    bindTarget(target.id, target.texture.width, target.texture.height);
}

void EndTextureMode(void) { bindScreenTarget(); }

bool IsTextureValid(Texture2D texture) {
    return texture.id > 0 && texture.width > 0 && texture.height > 0 && texture.format > 0 &&
           texture.mipmaps > 0;
}

// Logs even when the renderer is not ready, though deleteTexture then deletes nothing.
void UnloadTexture(Texture2D texture) {
    if (texture.id == 0) return;
    deleteTexture(texture.id);
    logLine(LogLevel::info, "TEXTURE: [ID %u] Unloaded texture data from VRAM (GPU)", texture.id);
}

}  // extern "C"
