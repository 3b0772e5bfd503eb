// printf-style formatting into the framework's text type.
#pragma once

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

Kiv::String8 formatText(char const* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Hardware::Ucd9012::Railmarshal
