/*
 * Reads a written node from a JSON object, failing on a missing title and taking the URL and date
 * added only when present; toJson writes them back and leaves out absent fields.
 */
#include "core/model/written_node.h"

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {

WrittenNode WrittenNode::fromJson(const json::Value& value) {
    json::expectObject(value, "written node");
    return WrittenNode{json::requiredString(value, "title"), json::optionalString(value, "url"),
                       json::optionalNumber(value, "dateAdded")};
}

json::Ordered WrittenNode::toJson() const {
    json::Ordered object{{"title", title}};
    if (url) object["url"] = *url;
    if (dateAdded) object["dateAdded"] = *dateAdded;
    return object;
}

}  // namespace quendral
