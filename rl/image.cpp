// Textures loaded from image files.
#include <stb_image.h>

#include "rl/internal.h"

using namespace rl;

extern "C" {

// Each failure (no window, no decodable file, failed upload) logs a warning and returns a
// value-initialized Texture2D instead of a loaded one.
Texture2D LoadTexture(const char *fileName) {
    if (!windowReady()) {
        logLine(LogLevel::warning, "TEXTURE: No graphics context, [%s] not loaded", fileName ? fileName : "(null)");
        return Texture2D{};
    }
    int width = 0, height = 0, channels = 0;
    // Requesting 4 channels makes stbi_load convert any image to RGBA, so the upload and the
    // returned R8G8B8A8 format match whatever the file holds.
    unsigned char *pixels = fileName ? stbi_load(fileName, &width, &height, &channels, 4) : nullptr;
    if (!pixels) {
        logLine(LogLevel::warning, "IMAGE: [%s] Failed to load image data", fileName ? fileName : "(null)");
        return Texture2D{};
    }
    unsigned int id = uploadTextureRgba(pixels, width, height);
    // The decoded pixels are freed before the id is checked, so both outcomes release them.
    stbi_image_free(pixels);
    if (id == 0) {
        logLine(LogLevel::warning, "TEXTURE: [%s] Failed to upload texture", fileName);
        return Texture2D{};
    }
    logLine(LogLevel::info, "TEXTURE: [ID %u] Texture loaded successfully (%ix%i)", id, width, height);
    return Texture2D{id, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

}  // extern "C"
