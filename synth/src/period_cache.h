// The built-in voice's periods, decoded once per process. Decoding the bit
// stream again on every play cost a third of the time of a long text; since a
// decoded period depends only on its offset and natural length, copying the
// decoded samples gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/src/voice_tables.h"

// The decoded samples (natural length of them) of the period described at
// byte `at` of `voice`'s descriptors, or null when none is cached: another
// voice than the built-in one, a descriptor that no segment list reaches, or
// a table that could not be built for want of memory. The caller then decodes.
const std::uint8_t* cachedPeriod(const VoiceTables* voice, std::size_t at);
