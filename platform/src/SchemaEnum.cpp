#include <cstdio>

#include "Hardware/SchemaEnum.h"
#include "Kiv/Text.h"

namespace Hardware {

char const* schemaEnumName(char const* const* names, std::size_t count, Kiv::U32 value) {
  if (value < count) return names[value];
  // The text lives until the next unnamed value of this thread is written;
  // callers copy it at once.
  thread_local char number[12];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(value));
  return number;
}

bool schemaEnumValue(char const* const* names, std::size_t count, std::string const& text, Kiv::U32& value) {
  for (std::size_t i = 0; i < count; ++i) {
    if (text == names[i]) {
      value = static_cast<Kiv::U32>(i);
      return true;
    }
  }
  return Kiv::fromText(text, value);
}

}  // namespace Hardware
