// Lets GoogleTest print error names instead of raw bytes.
#pragma once

#include <ostream>

#include "core/errors.h"

namespace zv {
inline void PrintTo(Error e, std::ostream* os) { *os << errorName(e); }
}  // namespace zv
