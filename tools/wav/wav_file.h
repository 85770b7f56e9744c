// Writes mono signed 16-bit samples as a PCM WAV file, for the developer
// tools that let us hear and measure the voice.
#pragma once

#include <cstdint>

bool writeWav16(const char* path, const std::int16_t* samples, std::uint64_t count, std::uint32_t rate);
