// A short reply assembled on the stack, then copied once into the reply
// arena, so building it cannot fail anywhere but in that one copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "app/src/reply_stage.h"
#include "reply/brains.h"

namespace zv {

class ShortText {
 public:
  static constexpr std::size_t kCapacity = 128;

  ShortText& operator<<(std::string_view s) {
    for (char c : s) put(c);
    return *this;
  }
  ShortText& operator<<(char c) {
    put(c);
    return *this;
  }
  // A decimal value, as the voice fields are shown.
  ShortText& operator<<(std::uint32_t v) {
    char digits[10];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) put(digits[--n]);
    return *this;
  }

  std::string_view view() const { return {buf_.data(), size_}; }

  // The text as a reply in `arena`.
  Result<CommandReply> reply(std::pmr::memory_resource* arena) const {
    Result<std::string_view> copy = copyText(arena, view());
    if (!copy) return copy.error();
    return CommandReply::ofText(*copy);
  }

 private:
  void put(char c) {
    if (size_ < kCapacity) buf_[size_++] = c;
  }
  std::array<char, kCapacity> buf_{};
  std::size_t size_ = 0;
};

}  // namespace zv
