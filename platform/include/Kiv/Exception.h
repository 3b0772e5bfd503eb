// Exceptions and the fatal assertion of the object framework.
#pragma once

#include <stdexcept>
#include <string>

namespace Kiv {

// A value outside a bounded type or enumeration, or a null object handed to a
// collection mutator.
class RangeException : public std::range_error {
 public:
  explicit RangeException(std::string const& what) : std::range_error(what) {}
};

// An instantiating collection element asked for again with other values.
class NameInUseException : public std::runtime_error {
 public:
  explicit NameInUseException(std::string const& what) : std::runtime_error(what) {}
};

// Raises the standard range text for a bounded attribute: "T::attr < T::min or > T::max not allowed".
[[noreturn]] void throwBoundsError(char const* type, char const* attr);

// Prints "assertion failed: <expr> at <file>:<line> in <function>" to stderr and aborts.
[[noreturn]] void assertionFailed(char const* expr, char const* file, int line, char const* function);

}  // namespace Kiv

#define KIV_ASSERT(expr) ((expr) ? (void)0 : ::Kiv::assertionFailed(#expr, __FILE__, __LINE__, __PRETTY_FUNCTION__))
