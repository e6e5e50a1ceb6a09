#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/cleanup/cleanup_model.h"
#include "core/cleanup/cleanup_item.h"

namespace quendral {

// Everything the Cleanup tab shows, computed from the cleanup model and the
// coordinator it works with (by the rules of CleanupSettings).
struct CleanupSettingsState {
    // One bookmark in one of the lists.
    struct Row {
        CleanupItem item;
        QString title;     // the item's title, or its address when the title is empty
        QString location;  // the place and the folders
        std::optional<QString> note;
        bool checkable = false;  // false for a Safari reference: text alone
        bool checked = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Section {
        enum class Kind { duplicates, broken };
        Kind kind = Kind::duplicates;
        QString header;
        std::vector<Row> rows;
        friend bool operator==(const Section&, const Section&) = default;
    };

    // The link check under way.
    struct Progress {
        int value = 0;
        int maximum = 1;  // never 0
        QString count;    // "3 of 5"
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    bool findEnabled = false;
    bool checkLinksEnabled = false;
    std::optional<Progress> progress;  // present: shown in place of "Check Links"
    bool showsSpinner = false;
    bool showsNetworkNote = false;
    std::vector<Section> sections;  // duplicates, then broken links; only those with rows
    std::optional<QString> emptyText;
    bool canRemove = false;  // false: the Safari note in place of the removal row
    QString selectedCount;   // "2 selected"
    bool removeEnabled = false;
    std::optional<QString> message;

    friend bool operator==(const CleanupSettingsState&, const CleanupSettingsState&) = default;

    static CleanupSettingsState of(const CleanupModel& cleanup);
};

}  // namespace quendral
