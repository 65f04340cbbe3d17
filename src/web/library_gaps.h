// What the C++ library of Debian's emscripten (libc++ 13) lacks of C++20
// and the console and game use, supplied from the compiler's own builtins,
// so those layers build for the page as they are. Included before every
// source of the web build.
#pragma once

#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
