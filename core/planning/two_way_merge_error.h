#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/model/chrome_bookmarks.h"
#include "core/support/text_key.h"

namespace quendral {

// Why a two-way target's changes could not be merged into the reference;
// nothing of a merge is returned then, and the push waits for a normal sync.
class TwoWayMergeError : public std::runtime_error {
public:
    enum class Kind {
        missingReferenceFolder,       // the reference profile has no root of `folder`
        missingTargetFolder,          // the target profile has no root of `folder`
        reservedReferenceIdentifier,  // a reference item's id reads as a container key or as "t:..."
        reservedTargetIdentifier,     // a target item's id reads as a container key
        unplaceableItems,             // parents that loop, or repeated ids that never settle
    };

    static TwoWayMergeError missingReferenceFolder(ChromeFolderType folder) {
        return {Kind::missingReferenceFolder, "the reference has no " + quoted(folder) + " folder", folder, {}};
    }
    static TwoWayMergeError missingTargetFolder(ChromeFolderType folder) {
        return {Kind::missingTargetFolder, "the target has no " + quoted(folder) + " folder", folder, {}};
    }
    static TwoWayMergeError reservedReferenceIdentifier(std::string id) {
        return {Kind::reservedReferenceIdentifier, "a reference item has the reserved id \"" + id + "\"",
                std::nullopt, id};
    }
    static TwoWayMergeError reservedTargetIdentifier(std::string id) {
        return {Kind::reservedTargetIdentifier, "a target item has the reserved id \"" + id + "\"", std::nullopt,
                id};
    }
    static TwoWayMergeError unplaceableItems() {
        return {Kind::unplaceableItems, "some merged items cannot be placed in any folder", std::nullopt, {}};
    }

    Kind kind;
    std::optional<ChromeFolderType> folder;  // missingReferenceFolder, missingTargetFolder
    std::string identifier;                  // reservedReferenceIdentifier, reservedTargetIdentifier

    friend bool operator==(const TwoWayMergeError& a, const TwoWayMergeError& b) {
        return a.kind == b.kind && a.folder == b.folder && text::canonicallyEqual(a.identifier, b.identifier);
    }

private:
    TwoWayMergeError(Kind kind, const std::string& message, std::optional<ChromeFolderType> folder,
                     std::string identifier)
        : std::runtime_error(message), kind(kind), folder(folder), identifier(std::move(identifier)) {}

    static std::string quoted(ChromeFolderType folder) {
        return std::string("\"") + ChromeFolderTypes::rawValue(folder) + "\"";
    }
};

}  // namespace quendral
