// Shader programs on the default vertex interface; shared by the renderer
// and the public shader calls.
#pragma once

#include <epoxy/gl.h>

#include "rl/raylib.h"

namespace rl {

// Attribute slots every program is linked with.
constexpr GLuint kAttribPosition = 0;
constexpr GLuint kAttribTexCoord = 1;
constexpr GLuint kAttribColor = 3;

// Compiles and links; a null source means the default stage. Returns
// {0, nullptr} on failure (logged).
Shader loadShaderFromSource(const char *vertex_source, const char *fragment_source);
void unloadShaderProgram(Shader shader);

const Shader &defaultShader();
void setActiveShader(const Shader &shader);  // {0} = default
bool isActiveShader(unsigned int id);
GLuint activeProgram();
bool rendererReady();

}  // namespace rl
