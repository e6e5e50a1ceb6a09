#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "app/ui/color.h"
#include "app/ui/date_style.h"
#include "app/ui/symbol.h"
#include "core/running/sync_history_store.h"

namespace quendral {

// One line of the sync log: the entry's symbol, what happened, and when.
// It shows the entry it was made with; the log makes a new row for a changed
// entry. Main thread only.
class HistoryRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int symbolWidth = 16;

    // The wording of an entry, shared by the window and the exported file.
    static ui::Symbol symbol(const SyncHistoryEntry& entry);
    // A failure stands out in orange; everything else is secondary.
    static ui::ColorRole symbolColor(const SyncHistoryEntry& entry);
    static QString title(const SyncHistoryEntry& entry);
    // When it happened; for a repeated entry also how often and when last.
    static QString subtitle(const SyncHistoryEntry& entry, const DateStyle& style = {});
    // The words for a confirmation reason's case name; another name as it
    // is; "?" for none.
    static QString reasonText(const std::optional<std::string>& reason);
    // The words of a summary: "nothing to change" for none or all zeros.
    static QString summaryText(const std::optional<SyncSummary>& summary);

    HistoryRow(const SyncHistoryEntry& entry, const DateStyle& style, QWidget* parent = nullptr);

    const SyncHistoryEntry& entry() const { return entry_; }

private:
    SyncHistoryEntry entry_;
};

}  // namespace quendral
