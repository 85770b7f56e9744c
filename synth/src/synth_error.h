// The speech library's own error names. The library stands alone, so it does
// not use the application's error set; only status codes leave its interface.
#pragma once

#include <cstdint>

enum class SynthError : std::uint8_t {
  ok = 0,
  out_of_memory,  // an allocation or the growth of a list failed
  range_error,    // a buffer or limit was exceeded; a piece ran away twice
  runaway,        // one run of one piece passed the step budget
};

inline const char* synthErrorName(SynthError e) {
  switch (e) {
    case SynthError::ok: return "None";
    case SynthError::out_of_memory: return "OutOfMemory";
    case SynthError::range_error: return "RangeError";
    case SynthError::runaway: return "Runaway";
  }
  return "Unknown";
}
