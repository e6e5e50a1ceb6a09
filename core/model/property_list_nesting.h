#pragma once

#include <optional>
#include <string_view>

#include "core/model/binary_property_list.h"

namespace quendral {

// How deeply a property list nests its arrays and dictionaries, measured
// before parsing: the parser and its clean-up recurse once per level and
// would exhaust the stack on a hostile file. Real files stay far below.
namespace PropertyListNesting {

inline constexpr int limit = 512;

// Greatest nesting of <array> and <dict> elements in XML text, or more;
// nothing when the markup can be read in more than one way.
std::optional<int> ofXML(std::string_view text);

// Greatest nesting of containers below the top object, or more than `limit`
// once that is certain; nothing when an object contains itself.
std::optional<int> ofBinary(const BinaryPropertyList& layout);

// Whether the parser must not be given these bytes: nesting beyond the limit,
// or nesting that cannot be told. Binary bytes without a readable layout pass:
// the parser refuses them on its own.
bool exceedsLimit(std::string_view bytes);

}  // namespace PropertyListNesting

}  // namespace quendral
