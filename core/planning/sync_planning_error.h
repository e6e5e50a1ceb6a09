/*
 * Planning failures are exceptions that carry a readable message together with a kind, a folder
 * and an identifier. The constructor is private, so only the named factories can build one, and
 * each factory fills just the fields its kind uses.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/model/chrome_bookmarks.h"
#include "core/support/text_key.h"

namespace quendral {

// Why no plan could be made; nothing of a plan is returned then.
class SyncPlanningError : public std::runtime_error {
public:
    enum class Kind {
        missingChromeFolder,
        duplicateSafariIdentifier,
        missingSafariIdentifier,
        duplicateChromeIdentifier,
    };

    // The only kind that names a folder; its identifier is left empty.
    static SyncPlanningError missingChromeFolder(ChromeFolderType folder) {
        return SyncPlanningError(Kind::missingChromeFolder,
                                 std::string("the target has no \"") + ChromeFolderTypes::rawValue(folder) +
                                     "\" folder",
                                 folder, {});
    }
    static SyncPlanningError duplicateSafariIdentifier(std::string id) {
        return SyncPlanningError(Kind::duplicateSafariIdentifier,
                                 "two reference items have the id \"" + id + "\"", std::nullopt, id);
    }
    // Carries neither folder nor identifier, so any two errors of this kind compare equal.
    static SyncPlanningError missingSafariIdentifier() {
        return SyncPlanningError(Kind::missingSafariIdentifier, "a reference item has no id", std::nullopt, {});
    }
    // A browser's tree in which two nodes (roots included) have the same id.
    static SyncPlanningError duplicateChromeIdentifier(std::string id) {
        return SyncPlanningError(Kind::duplicateChromeIdentifier, "two browser nodes have the id \"" + id + "\"",
                                 std::nullopt, id);
    }

    // The kind selects which of the two fields below holds a value; the other keeps its default.
    Kind kind;
    std::optional<ChromeFolderType> folder;  // missingChromeFolder
    std::string identifier;                  // duplicateSafariIdentifier, duplicateChromeIdentifier

    // Equality ignores the message and compares identifiers under canonical equivalence, so two
    // ids written in different but equivalent forms make equal errors.
    friend bool operator==(const SyncPlanningError& a, const SyncPlanningError& b) {
        return a.kind == b.kind && a.folder == b.folder && text::canonicallyEqual(a.identifier, b.identifier);
    }

private:
    SyncPlanningError(Kind kind, const std::string& message, std::optional<ChromeFolderType> folder,
                      std::string identifier)
        : std::runtime_error(message), kind(kind), folder(folder), identifier(std::move(identifier)) {}
};

}  // namespace quendral
