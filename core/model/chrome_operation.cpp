/*
 * Turns each ChromeOperation case into one flat JSON object for the extension. toJson dispatches
 * on the variant to a writer per case. Each writer starts with "op" and the case's id or ref, then
 * adds further keys in a fixed order, skipping optional ones that are unset. The factory functions
 * only move their arguments into the matching case.
 */
#include "core/model/chrome_operation.h"

#include "core/support/json_writer.h"

namespace quendral {
namespace {

void writeParent(const ChromeNodeRef& parent, json::Ordered& object) {
    // A created parent has no browser id yet, so it is written under "parentRef" with its client
    // reference; an existing one goes under "parentId".
    object[parent.isCreated() ? "parentRef" : "parentId"] = parent.value;
}

json::Ordered write(const ChromeOperation::Create& op) {
    json::Ordered object{{"op", "create"}, {"ref", op.ref}};
    writeParent(op.parent, object);
    object["index"] = op.index;
    object["title"] = op.title;
    if (op.url) object["url"] = *op.url;
    return object;
}

json::Ordered write(const ChromeOperation::Update& op) {
    json::Ordered object{{"op", "update"}, {"id", op.id}};
    if (op.title) object["title"] = *op.title;
    if (op.url) object["url"] = *op.url;
    return object;
}

json::Ordered write(const ChromeOperation::Move& op) {
    json::Ordered object{{"op", "move"}, {"id", op.id}};
    writeParent(op.parent, object);
    object["index"] = op.index;
    return object;
}

json::Ordered write(const ChromeOperation::Remove& op) {
    // The descendant list goes out only for a folder removal; for a bookmark "expect" is omitted
    // even if the list is not empty.
    json::Ordered object{{"op", "remove"}, {"id", op.id}, {"tree", op.isFolder}};
    if (op.isFolder) object["expect"] = op.expected;
    return object;
}

}  // namespace

ChromeOperation ChromeOperation::create(std::string ref, ChromeNodeRef parent, int index, std::string title,
                                        std::optional<std::string> url) {
    return {Create{std::move(ref), std::move(parent), index, std::move(title), std::move(url)}};
}

ChromeOperation ChromeOperation::update(std::string id, std::optional<std::string> title,
                                        std::optional<std::string> url) {
    return {Update{std::move(id), std::move(title), std::move(url)}};
}

ChromeOperation ChromeOperation::move(std::string id, ChromeNodeRef parent, int index) {
    return {Move{std::move(id), std::move(parent), index}};
}

ChromeOperation ChromeOperation::remove(std::string id, bool isFolder, std::vector<std::string> expected) {
    return {Remove{std::move(id), isFolder, std::move(expected)}};
}

json::Ordered ChromeOperation::toJson() const {
    return std::visit([](const auto& op) { return write(op); }, value);
}

}  // namespace quendral
