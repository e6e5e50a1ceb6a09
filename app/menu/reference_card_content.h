#pragma once

#include <optional>

#include <QString>

#include "app/menu/sync_tree_branch.h"
#include "app/menu/sync_tree_model.h"
#include "app/ui/symbol.h"
#include "platform/browser_app.h"

namespace quendral {

// What the reference's card at the top of the sync tree shows.
struct ReferenceCardContent {
    // A symbol before a caption line.
    struct StatusLine {
        ui::Symbol symbol;
        QString text;
        friend bool operator==(const StatusLine&, const StatusLine&) = default;
    };

    SyncTreeBranch branch = SyncTreeBranch::idle;
    std::optional<BrowserApp> app;  // none: a question mark
    QString title;
    QString detail;
    // Safari's bookmarks file may not be read: what to do, and the button
    // that shows where the file is.
    bool asksForSafariAccess = false;
    std::optional<StatusLine> statusLine;

    friend bool operator==(const ReferenceCardContent&, const ReferenceCardContent&) = default;
};

ReferenceCardContent referenceCardContent(const SyncTreeSource& source);

// "Reference", "Safari" or the reference profile's title.
QString referenceTitle(const SyncTreeSource& source);
// What the reference holds and where, or what stands in the way.
QString referenceDetail(const SyncTreeSource& source);

// The permission block's texts: on this desktop nothing but the file's own
// permissions keeps Quendral from reading it.
QString safariAccessExplanation();
QString safariAccessButton();

}  // namespace quendral
