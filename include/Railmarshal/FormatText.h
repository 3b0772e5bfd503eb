// printf-style formatting into the framework's text type.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

// Measures the text in one vsnprintf pass, then prints it in a second; empty or failed formatting
// gives an empty string.
inline Kiv::String8 formatText(char const* format, ...) __attribute__((format(printf, 1, 2)));

inline Kiv::String8 formatText(char const* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so printing needs this copy.
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  Kiv::String8 out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n));
    // The limit counts the terminator: for "ab", n is 2 and the limit 3; a limit of 2 would drop
    // the b.
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

}  // namespace Hardware::Ucd9012::Railmarshal
