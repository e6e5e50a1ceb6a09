/*
 * Words and draws one sync history entry. Static helpers pick the symbol, colour, title and
 * subtitle from the entry's kind, detail, summary and dates. Reason and summary wording come from
 * HistoryText. Dates are formatted through DateWording with the style's locale and zone. The
 * constructor copies the entry and names the row "row:" plus the entry's id. It then lays out the
 * symbol beside a column holding the title and the subtitle.
 */
#include "app/menu/history_row.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/coordination/history_text.h"
#include "app/ui/date_wording.h"
#include "app/ui/font_role.h"
#include "app/ui/symbol_view.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

using Kind = SyncHistoryEntry::Kind;

constexpr std::string_view towardReference = "towardReference";

// Only an applied entry whose detail equals towardReference counts as a push toward the reference.
// The comparison is false when the detail is absent.
bool isPushTowardReference(const SyncHistoryEntry& entry) {
    return entry.kind == Kind::applied && entry.detail == towardReference;
}

QString detailOrUnknown(const SyncHistoryEntry& entry) {
    return entry.detail ? ui::verbatim(*entry.detail) : QStringLiteral("?");
}

}  // namespace

ui::Symbol HistoryRow::symbol(const SyncHistoryEntry& entry) {
    switch (entry.kind) {
    case Kind::upToDate: return ui::Symbol::checkmarkCircle;
    case Kind::applied:
        return isPushTowardReference(entry) ? ui::Symbol::arrowUpCircleFill : ui::Symbol::checkmarkCircleFill;
    case Kind::needsConfirmation: return ui::Symbol::questionmarkCircle;
    case Kind::standby: return ui::Symbol::laptopcomputer;
    case Kind::failed: return ui::Symbol::exclamationmarkTriangle;
    case Kind::paused: return ui::Symbol::pauseCircle;
    case Kind::resumed: return ui::Symbol::playCircle;
    case Kind::restored: return ui::Symbol::clockArrowCirclepath;
    }
    // Reached only for a value outside the listed kinds, which falls back to the plain checkmark.
    return ui::Symbol::checkmarkCircle;
}

ui::ColorRole HistoryRow::symbolColor(const SyncHistoryEntry& entry) {
    return entry.kind == Kind::failed ? ui::ColorRole::orange : ui::ColorRole::secondary;
}

QString HistoryRow::title(const SyncHistoryEntry& entry) {
    // The summary is worded once up front, even for kinds whose title doesn't use it.
    const QString summary = summaryText(entry.summary);
    switch (entry.kind) {
    case Kind::upToDate: return ui::text("Equal to the reference");
    case Kind::applied:
        return isPushTowardReference(entry) ? ui::textWith("Sent to the reference: %@", {summary})
                                            : ui::textWith("Synced: %@", {summary});
    case Kind::needsConfirmation:
        return ui::textWith("Waiting for confirmation: %@ (%@)", {reasonText(entry.detail), summary});
    case Kind::standby: return ui::textWith("Another computer writes these bookmarks: %@", {detailOrUnknown(entry)});
    case Kind::failed: return ui::textWith("Error: %@", {detailOrUnknown(entry)});
    case Kind::paused:
        // With a detail, its text names the end of the pause. Without one, the pause lasts until
        // resumed.
        return entry.detail ? ui::textWith("Paused until %@", {ui::verbatim(*entry.detail)}) : ui::text("Paused until resumed");
    case Kind::resumed: return ui::text("Resumed");
    case Kind::restored: return ui::textWith("Restored the backup of %@: %@", {detailOrUnknown(entry), summary});
    }
    return {};
}

QString HistoryRow::subtitle(const SyncHistoryEntry& entry, const DateStyle& style) {
    QString first = ui::DateWording::abbreviatedDateShortTime(entry.date, style.locale, style.zone);
    // A repeats count of 0 or 1 keeps just the date. From 2 on, for example 3, the line reads the
    // date, then "3 times", then the time of lastDate.
    if (entry.repeats < 2) return first;
    return ui::textWith("%@ · %lld times, last at %@",
                  {first, QString::number(entry.repeats),
                   ui::DateWording::shortTime(entry.lastDate, style.locale, style.zone)});
}

QString HistoryRow::reasonText(const std::optional<std::string>& reason) {
    return QString::fromStdString(HistoryText::reasonText(reason));
}

QString HistoryRow::summaryText(const std::optional<SyncSummary>& summary) {
    return QString::fromStdString(HistoryText::summaryText(summary));
}

HistoryRow::HistoryRow(const SyncHistoryEntry& entry, const DateStyle& style, QWidget* parent)
    : QWidget(parent), entry_(entry) {
    setObjectName(QStringLiteral("row:") + ui::verbatim(entry.id));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 2, 6, 2);
    line->setSpacing(8);

    // The symbol stands beside the title's first line, as tall as that line.
    const int side = std::min(symbolWidth, QFontMetrics(font()).height());
    // The frame keeps the full 16-point width and the line height, and centres a possibly smaller
    // symbol. With a 14-point line height the symbol is 14 by 14 inside a 16 by 14 frame.
    auto* symbolFrame = new QWidget(this);
    symbolFrame->setFixedSize(symbolWidth, QFontMetrics(font()).height());
    auto* symbolBox = new QHBoxLayout(symbolFrame);
    symbolBox->setContentsMargins(0, 0, 0, 0);
    auto* symbolView = new ui::SymbolView(symbol(entry), {symbolColor(entry), 1.0}, side, symbolFrame);
    symbolView->setObjectName(QStringLiteral("symbol"));
    symbolBox->addWidget(symbolView, 0, Qt::AlignCenter);
    // Top alignment keeps the symbol beside the first line when the title wraps.
    line->addWidget(symbolFrame, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleLabel = new ui::WrappingLabel(title(entry), this);
    titleLabel->setObjectName(QStringLiteral("title"));
    column->addWidget(titleLabel);
    column->addWidget(ui::captionLabel(subtitle(entry, style), ui::ColorRole::secondary, "subtitle", this));
    // Stretch factor 1 gives the text column all the spare width.
    line->addLayout(column, 1);
}

}  // namespace quendral
