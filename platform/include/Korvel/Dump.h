// The state database as JSON, for tests and tools:
//
//   { "<path>": { "type": "<type name>", "name": "<entity name>",
//                 "attributes": { "<attr>": <value>, ... } }, ... }
//
// Paths are sorted; attributes keep their declaration order. A value is a
// JSON boolean, number or string (a number that JSON cannot hold, such as
// infinity, stays a string). A text that is not UTF-8, such as bytes a chip
// answered, is {"$bytes": "<text>"}: each byte outside a well-formed UTF-8
// sequence written \xHH (upper-case hexadecimal), a backslash \\, the rest
// as it stands; a plain string is always the text itself. A reference is
// null, {"$ref": "<path>"} for an entity published at a path, else the entity
// inline in the form above; a reference back to an entity already being
// written is {"$cycle": "<name>"}. A collection is an object by key of such
// references, or of values.
#pragma once

#include <string>

namespace Korvel {

// indent < 0 writes one line.
std::string dumpJson(int indent = 2);

}  // namespace Korvel
