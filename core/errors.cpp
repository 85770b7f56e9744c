/*
 * Names each error from the list that defines the enum, and values outside it read "Unknown".
 */
#include "core/errors.h"

namespace zv {

const char* errorName(Error e) {
  switch (e) {
    case Error::None:
      return "None";
#define ZV_ERROR_CASE(name) \
  case Error::name:         \
    return #name;
      ZV_ERROR_LIST(ZV_ERROR_CASE)
#undef ZV_ERROR_CASE
  }
  return "Unknown";
}

}  // namespace zv
