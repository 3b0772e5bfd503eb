// Reading board files: the JSON text into a document, in one pass and in time
// proportional to its length (a generated board may hold hundreds of
// thousands of events). Every refusal names the file and the place as a field
// path.
#pragma once

#include <string>

#include "BoardField.h"

namespace RailmarshalTest::BoardReading {

// No board nests its values this deep; a text that does is refused as it is
// read, before anything recurses over it.
inline constexpr std::size_t maxNesting = 16;

// Throws BoardFileError, `file` standing for the text in messages.
Json parseJson(std::string const& text, std::string const& file);

}  // namespace RailmarshalTest::BoardReading
