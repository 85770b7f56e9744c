// The program-wide error set: every operation that can fail returns a value or
// one of these names. A 16-bit code each; 0 is success. Nothing is thrown.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace zv {

// Add new names at the end of a group; codes are only compared, never stored.
#define ZV_ERROR_LIST(X)                                                       \
  /* memory and limits */                                                      \
  X(OutOfMemory) X(NoSpaceLeft) X(RangeError) X(Overflow) X(Unexpected)        \
  /* files and streams */                                                      \
  X(FileNotFound) X(AccessDenied) X(ReadFailed) X(StreamTooLong)               \
  /* parsing */                                                                \
  X(InvalidCharacter) X(InvalidNumber) X(SyntaxError) X(UnexpectedToken)       \
  X(UnexpectedEndOfInput) X(MissingField) X(DuplicateField)                    \
  /* speech pack checks made at load */                                        \
  X(InvalidSpeechPack)                                                         \
  /* start-up resources */                                                     \
  X(LoadCodepoints) X(LoadFont) X(LoadRenderTexture) X(LoadTexture)            \
  X(LoadShader)                                                                \
  /* speech */                                                                 \
  X(ZorvathEngineCreateFailed) X(ZorvathSetSettingsFailed) X(ZorvathSayFailed) \
  /* calculator */                                                             \
  X(BracketsTooComplex) X(BadEquation)                                         \
  /* network */                                                                \
  X(ConnectionRefused) X(ConnectionTimedOut) X(UnknownHostName)                \
  X(HttpFailed) X(HttpBadStatus) X(HttpRedirect) X(DecompressionFailed)        \
  X(Canceled)

enum class Error : std::uint16_t {
  None = 0,
#define ZV_ERROR_ENUM(name) name,
  ZV_ERROR_LIST(ZV_ERROR_ENUM)
#undef ZV_ERROR_ENUM
};

// The printable name, exactly as written above ("None" for success).
const char* errorName(Error e);

// A value or an error. Kept tiny: no exceptions, no allocation of its own.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(e) {}
  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  Error error() const { return ok() ? Error::None : std::get<Error>(v_); }
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> v_;
};

// An operation with no value: success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : e_(e) {}
  bool ok() const { return e_ == Error::None; }
  explicit operator bool() const { return ok(); }
  Error error() const { return e_; }

 private:
  Error e_ = Error::None;
};

// Propagate an error from an expression yielding Status or Result.
#define ZV_TRY(expr)                                  \
  do {                                                \
    auto&& zv_try_r_ = (expr);                        \
    if (!zv_try_r_.ok()) return zv_try_r_.error();    \
  } while (0)

}  // namespace zv
