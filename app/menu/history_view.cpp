/*
 * Shows the coordinator's history as rows and exports it as text. The constructor builds a stack
 * holding an empty page and a scrolling list, adds an export bar, then refreshes. Each
 * historyChanged only schedules a refresh through the coalescer. A refresh rebuilds the rows only
 * when the history differs from the copy in shown_. Export asks the save dialog for a path and, if
 * the view still exists, writes the header and history atomically; a failure is shown as an alert.
 * HistoryWindow owns at most one view, making it on first show and destroying it on close.
 */
#include "app/menu/history_view.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSysInfo>
#include <QVBoxLayout>

#include "app/menu/history_row.h"
#include "app/ui/alerts.h"
#include "app/ui/date_wording.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/save_dialog.h"
#include "app/ui/symbol_view.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/window_activation.h"
#include "app/ui/wrapping_label.h"
#include "core/support/atomic_file.h"

namespace quendral {
namespace {

constexpr int emptySymbolSide = 44;
// Anyone may read an exported log, as any file the user saves.
constexpr mode_t exportedFileMode = 0644;

QWidget* emptyState(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* symbol = new ui::SymbolView(ui::Symbol::clock, {ui::ColorRole::secondary, 1.0}, emptySymbolSide, page);
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(page);
    title->setObjectName(QStringLiteral("emptyTitle"));
    ui::setPlainText(*title, ui::text("No syncs yet"));
    title->setFont(ui::font(ui::FontRole::title3, page->font()));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addStretch(1);
    return page;
}

}  // namespace

HistoryView::Wording HistoryView::Wording::ofThisSystem() {
    // The date style is left default-constructed.
    return {QCoreApplication::applicationVersion(), thisSystem(), {}};
}

QString HistoryView::thisSystem() {
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

QString HistoryView::headerLine(const QString& version, const QString& system) {
    // Example: version 1.2.0 and system S give "Quendral 1.2.0 · S". An empty version gives
    // "Quendral ? · S".
    return QStringLiteral("Quendral ") + (version.isEmpty() ? QStringLiteral("?") : version) +
           QStringLiteral(" \u00B7 ") + system;
}

QString HistoryView::oneLine(const QString& text) {
    QString line = text;
    // CRLF is replaced first, so it becomes one space rather than two. The loop then turns each
    // remaining break character into one space.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& character : line) {
        switch (character.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:  // next line
        case 0x2028:  // line separator
        case 0x2029:  // paragraph separator
            character = u' ';
            break;
        default: break;
        }
    }
    return line;
}

QString HistoryView::logLine(const SyncHistoryEntry& entry) {
    // Dates are written in UTC ISO 8601, so the exported lines don't depend on the style's locale
    // or zone.
    QString line = ui::DateWording::iso8601UTC(entry.date) + QStringLiteral("  ") + oneLine(HistoryRow::title(entry));
    // Example: repeats 5 appends two spaces and "(×5, last at …)" with lastDate in UTC. Repeats of
    // 0 or 1 add nothing.
    if (entry.repeats >= 2) {
        line += QStringLiteral("  ") + ui::textWith("(×%lld, last at %@)", {QString::number(entry.repeats),
                                                                            ui::DateWording::iso8601UTC(entry.lastDate)});
    }
    return line;
}

QString HistoryView::logText(const QString& header, const std::vector<SyncHistoryEntry>& history) {
    // The empty string after the header becomes the blank line once joined. With no entries the
    // text is the header followed by two line feeds.
    QStringList lines{header, QString()};
    for (const SyncHistoryEntry& entry : history) lines << logLine(entry);
    return lines.join(u'\n') + u'\n';
}

HistoryView::HistoryView(SyncCoordinator& sync, ui::SaveDialog& saveDialog, ui::Alerts& alerts, Wording wording,
                         QWidget* parent)
    : QWidget(parent),
      sync_(sync),
      saveDialog_(saveDialog),
      alerts_(alerts),
      wording_(std::move(wording)),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("syncLog"));
    setWindowTitle(ui::text("Sync Log"));
    setMinimumSize(minimumWidth, minimumHeight);
    build();
    // A change only schedules a refresh. Using refresh_ as the context object ends the connection
    // when the coalescer is destroyed.
    connect(&sync_, &SyncCoordinator::historyChanged, refresh_, [this] { refresh_->schedule(); });
    // The first refresh runs directly, so the view opens showing the current history.
    refresh();
}

void HistoryView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    content_ = new QStackedWidget(this);
    // Page 0 is the empty state and page 1 the list; refresh switches between them by these
    // indices.
    content_->addWidget(emptyState(content_));
    list_ = new QScrollArea(content_);
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(list_);
    rows->setBackgroundRole(QPalette::Base);
    rows->setAutoFillBackground(true);
    listRows_ = new QVBoxLayout(rows);
    listRows_->setContentsMargins(4, 6, 4, 6);
    listRows_->setSpacing(4);
    // The stretch stays last, so rows sit at the top; refresh inserts rows ahead of it.
    listRows_->addStretch(1);
    list_->setWidget(rows);
    content_->addWidget(list_);
    column->addWidget(content_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    bar->addWidget(ui::captionLabel(ui::text("Repeated checks with nothing new count as one line."),
                                    ui::ColorRole::secondary, "note", this),
                   1, Qt::AlignVCenter);
    export_ = ui::pushButton("Export…", "exportButton", this);
    connect(export_, &QPushButton::clicked, this, [this] { exportLog(); });
    bar->addWidget(export_, 0, Qt::AlignVCenter);
    column->addLayout(bar);
}

void HistoryView::refresh() {
    if (refresh_->flush()) return;
    const std::vector<SyncHistoryEntry>& history = sync_.history();
    // The button and the page follow the history even when the rows stay unchanged.
    export_->setEnabled(!history.empty());
    content_->setCurrentIndex(history.empty() ? 0 : 1);
    // An equal history keeps the existing rows. Otherwise every row is deleted and rebuilt from
    // the new copy.
    if (history == shown_) return;
    shown_ = history;
    // rows() returns only HistoryRow widgets, so the stretch survives. Deleting a widget also
    // drops it from its layout.
    for (HistoryRow* row : rows()) delete row;
    // Newest first, above the closing stretch.
    int index = 0;
    // Walking in reverse while inserting at rising positions puts the newest entry on top. With
    // history A, B, C: C goes to 0, B to 1, A to 2, all before the stretch.
    for (auto entry = shown_.rbegin(); entry != shown_.rend(); ++entry) {
        listRows_->insertWidget(index++, new HistoryRow(*entry, wording_.style, listRows_->parentWidget()));
    }
}

std::vector<HistoryRow*> HistoryView::rows() const {
    std::vector<HistoryRow*> found;
    for (int index = 0; index < listRows_->count(); ++index) {
        // Items that aren't HistoryRow widgets, such as the stretch, give a null cast and are
        // skipped.
        if (auto* row = qobject_cast<HistoryRow*>(listRows_->itemAt(index)->widget())) found.push_back(row);
    }
    return found;
}

void HistoryView::exportLog() {
    ui::SaveRequest request{.title = ui::text("Export Sync Log"),
                            .suggestedName = QStringLiteral("Quendral log.txt"),
                            .defaultSuffix = QStringLiteral("txt"),
                            .nameFilter = ui::text("Plain text (*.txt)"),
                            .directory = {}};
    // The QPointer makes the answer do nothing if the view is gone by then. A cancelled dialog or
    // an empty path also writes nothing.
    saveDialog_.ask(this, request, [view = QPointer<HistoryView>(this)](std::optional<QString> path) {
        if (view && path && !path->isEmpty()) view->writeLog(*path);
    });
}

void HistoryView::writeLog(const QString& path) {
    // The text comes from the coordinator's history at write time, not from the rows on screen.
    const QString text = logText(headerLine(wording_.version, wording_.system), sync_.history());
    try {
        files::writeAtomically(path.toStdString(), text.toStdString(), exportedFileMode);
    } catch (const files::FileError& error) {
        // The alert names the path and the error's description, has one OK button, and its answer
        // is ignored.
        ui::Alert warning{
            .title = ui::text("The sync log couldn't be exported"),
            .message = path + QStringLiteral(": ") + QString::fromStdString(error.description()),
            .buttons = {{ui::text("OK"), ui::AlertButton::Role::accept}},
            .field = std::nullopt,
            .fieldPlaceholder = {},
        };
        alerts_.show(this, warning, [](const ui::AlertAnswer&) {});
    }
}

HistoryWindow::HistoryWindow(ui::SaveDialog& saveDialog, ui::Alerts& alerts, ui::WindowActivation& activation,
                             HistoryView::Wording wording)
    : saveDialog_(saveDialog), alerts_(alerts), activation_(activation), wording_(std::move(wording)) {}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::show(SyncCoordinator& sync) {
    // Sizing and centring happen only when the view is made, so a reopened window keeps its place.
    // A later sync argument is ignored.
    if (!view_) {
        view_ = std::make_unique<HistoryView>(sync, saveDialog_, alerts_, wording_);
        view_->resize(HistoryView::windowWidth, HistoryView::windowHeight);
        if (QScreen* screen = view_->screen()) {
            QRect frame = view_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            view_->move(frame.topLeft());
        }
    }
    activation_.activate(*view_);
}

void HistoryWindow::close() {
    // Reset destroys the view; the next show makes a fresh one at the first size, centred again.
    view_.reset();
}

}  // namespace quendral
