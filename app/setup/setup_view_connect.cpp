// The connect step: how to add the extension, Safari's readability, and the
// profiles of every chosen browser once its extension connects.

#include <QButtonGroup>
#include <QPainter>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/setup/rounded_panel.h"
#include "app/setup/setup_view.h"
#include "app/ui/browser_icon.h"
#include "app/ui/elided_label.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/store_page.h"
#include "app/ui/symbol_label.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// A numbered hint: the number in white on an accent disc, then the text.
class HintNumber : public QWidget {
public:
    // The disc has a fixed 18×18 size, so every hint's number lines up the same way.
    HintNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The disc fills the whole widget in the accent color, with no outline. The digits are
        // drawn centered over it in bold caption type.
        painter.setBrush(ui::resolve(ui::ColorRole::accent, palette()));
        painter.drawEllipse(QRectF(rect()));
        QFont digits = ui::font(ui::FontRole::caption, font());
        digits.setBold(true);
        painter.setFont(digits);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

QWidget* connectHint(int number, const QString& text) {
    auto* row = new QWidget;
    // The name is built from the number, giving hint1, hint2 and hint3.
    row->setObjectName(QStringLiteral("hint%1").arg(number));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new HintNumber(number, row), 0, Qt::AlignTop);
    layout->addWidget(new ui::WrappingLabel(text, row), 1);
    return row;
}

ui::WrappingLabel* caption(const QString& text, QWidget* parent) {
    return ui::captionLabel(text, ui::ColorRole::secondary, nullptr, parent);
}

// The callout font is derived from the parent's font, so the parent must not be null.
ui::WrappingLabel* statusText(const QString& text, QWidget* parent) {
    auto* label = new ui::WrappingLabel(text, parent);
    label->setFont(ui::font(ui::FontRole::callout, parent->font()));
    label->setTint({ui::ColorRole::secondary, 1.0});
    return label;
}

// A browser's icon beside a column headed by its name.
QVBoxLayout* section(QWidget* widget, const ui::BrowserIconSource& icons, const BrowserApp& app) {
    // This installs the row layout on the widget itself. It returns the inner column so callers
    // can append their content below the browser's name.
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new ui::BrowserIcon(icons, app, 28, widget), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* name = new QLabel(widget);
    // The browser's name is shown verbatim rather than looked up as a text.
    ui::setPlainText(*name, ui::verbatim(app.name));
    name->setFont(ui::font(ui::FontRole::headline, widget->font()));
    column->addWidget(name);
    row->addLayout(column, 1);
    return column;
}

}  // namespace

QWidget* SetupView::connectStep() {
    const std::vector<BrowserApp> browsers = state_.connectBrowsers();
    // The initial selections are made before any section is built, so the pickers below show them
    // checked.
    offerPickers(browsers);

    auto* step = new QWidget;
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(stepTitle("Connect the browsers"));
    column->addWidget(explanation(ui::text(
        "Quendral reads and writes each browser's bookmarks through its extension: one in every profile you sync.")));
    column->addWidget(hintBox());
    // The Safari section comes only when Safari is the reference. It sits between the hints and
    // the chosen browsers' sections.
    if (state_.referenceIsSafari()) column->addWidget(safariSection());
    for (const BrowserApp& app : browsers) column->addWidget(browserSection(app));
    return step;
}

void SetupView::offerPickers(const std::vector<BrowserApp>& browsers) {
    std::set<std::string> shown;
    for (const BrowserApp& app : browsers) {
        // Each browser is asked for its current choice. Only pickers that did not appear in the
        // previous build get their initial selection.
        SetupState::ProfileChoice choice = state_.profileChoice(app);
        if (choice.referencePicker) {
            const std::string key = "reference:" + app.id;
            if (!shownPickers_.contains(key)) {
                // For example, "reference:chrome" seen for the first time makes the reference
                // profile one of the offered options.
                SetupState::selectOfferedProfile(state_.referenceProfile, choice.referencePicker->options);
                // Asked again because picking the reference profile can change what the target
                // picker of the same browser offers.
                choice = state_.profileChoice(app);
            }
            shown.insert(key);
        }
        if (choice.targetPicker) {
            const std::string key = "target:" + app.id;
            // A target picker met for the first time has its options offered to the state, keyed
            // by the browser's id.
            if (!shownPickers_.contains(key)) state_.offerTargetProfiles(app.id, choice.targetPicker->options);
            shown.insert(key);
        }
    }
    // Only pickers present in this build are remembered. A picker that disappears and comes back
    // is treated as new again.
    shownPickers_ = std::move(shown);
}

QWidget* SetupView::hintBox() {
    auto* box = new RoundedPanel({10, {ui::ColorRole::secondary, 0.07}, {ui::ColorRole::clear, 1.0}, 0});
    box->setObjectName(QStringLiteral("hintBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(connectHint(
        1, ui::text("Add the Quendral extension from the Chrome Web Store, in the profile you want to sync. Brave, "
                    "Edge, Vivaldi, Opera and the other browsers built on Chrome take it from the same store.")));
    column->addWidget(connectHint(
        2, ui::text("It connects to Quendral on this computer by itself, within a minute, and the profile appears "
                    "below with its name. If it takes longer, quit the browser and open it again.")));
    column->addWidget(connectHint(3, ui::text("The extension only talks to Quendral on this computer and only touches "
                                              "bookmarks. Quendral doesn't send them anywhere.")));
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* linkColumn = new QVBoxLayout;
    linkColumn->setSpacing(4);
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(8);
    auto* title = new QLabel(ui::text("Extension link"), box);
    QFont titleFont = ui::font(ui::FontRole::callout, font());
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    linkRow->addWidget(title);
    auto* address = new ui::ElidedLabel(ui::storeURL().toString(), box);
    address->setObjectName(QStringLiteral("storeAddress"));
    QFont mono = ui::font(ui::FontRole::caption, font());
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    address->setFont(mono);
    address->setTint({ui::ColorRole::secondary, 1.0});
    linkRow->addWidget(address, 1);
    linkRow->addSpacing(4);
    // The label follows copiedStoreLink. Because the whole step is rebuilt after a copy, the new
    // button reads "Copied" from then on.
    QPushButton* copy = ui::pushButton(state_.copiedStoreLink ? "Copied" : "Copy Link", "copyLinkButton", box);
    copy->setFont(ui::font(ui::FontRole::caption, font()));
    connect(copy, &QPushButton::clicked, this, [this] { copyStoreLink(); });
    linkRow->addWidget(copy);
    linkColumn->addLayout(linkRow);
    linkColumn->addWidget(caption(ui::text("For another profile, open the link from a window of that profile."), box));
    column->addLayout(linkColumn);
    return box;
}

void SetupView::copyStoreLink() {
    // The store address goes to the environment's clipboard. The flag then makes the rebuilt step
    // show that it was copied.
    environment_.clipboard.setText(ui::storeURL().toString());
    state_.copiedStoreLink = true;
    stateChanged();
}

QWidget* SetupView::safariSection() {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("safariSection"));
    QVBoxLayout* column = section(widget, environment_.browserIcons, BrowserApp::safari());
    const AppModel::SafariStatus safari = source_.safari();
    // A loaded file shows its counts, and a failure shows the reader's message verbatim. The
    // checking and access states share the prompt and its button.
    switch (safari.kind) {
    case AppModel::SafariStatus::Kind::loaded: {
        auto* counts = new ui::SymbolLabel(
            ui::Symbol::checkmarkCircleFill,
            ui::text("%lld bookmarks in %lld folders", {safari.stats.bookmarks, safari.stats.folders}), widget);
        counts->setObjectName(QStringLiteral("safariStatus"));
        counts->setFont(ui::font(ui::FontRole::callout, font()));
        counts->setTint({ui::ColorRole::secondary, 1.0});
        column->addWidget(counts);
        break;
    }
    case AppModel::SafariStatus::Kind::failed: {
        auto* message = statusText(ui::verbatim(safari.message), widget);
        message->setObjectName(QStringLiteral("safariStatus"));
        column->addWidget(message);
        break;
    }
    case AppModel::SafariStatus::Kind::checking:
    case AppModel::SafariStatus::Kind::needsFullDiskAccess: {
        // Linux guards the file with its permissions only, and the
        // application shows its folder instead of a settings pane.
        auto* prompt = statusText(
            ui::text("Quendral can't read Safari's bookmarks file (Library/Safari/Bookmarks.plist in your home "
                     "folder). Make it readable for your user: this step ticks itself off."),
            widget);
        prompt->setObjectName(QStringLiteral("safariStatus"));
        column->addWidget(prompt);
        QPushButton* open = ui::pushButton("Show the Folder", "openSettingsButton", widget);
        // Despite the name, this action is what the "Show the Folder" button triggers here.
        connect(open, &QPushButton::clicked, this, [this] { actions_.openFullDiskAccessSettings(); });
        column->addWidget(open, 0, Qt::AlignLeft);
        break;
    }
    }
    return widget;
}

QWidget* SetupView::browserSection(const BrowserApp& app) {
    auto* widget = new QWidget;
    // The section's name is built from the browser's id, for example "section-" followed by that
    // id.
    widget->setObjectName(QString::fromStdString("section-" + app.id));
    QVBoxLayout* column = section(widget, environment_.browserIcons, app);
    column->addWidget(profileChoice(state_.profileChoice(app)));
    return widget;
}

QWidget* SetupView::profileChoice(const SetupState::ProfileChoice& choice) {
    auto* widget = new QWidget;
    widget->setFont(ui::font(ui::FontRole::callout, font()));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // While the extension has not connected, the browser gets only the waiting row, the store
    // button and an optional hint. The early return keeps pickers and the closing caption out.
    if (choice.waiting) {
        auto* waitingRow = new QHBoxLayout;
        waitingRow->setSpacing(6);
        auto* spinner = new QProgressBar(widget);
        spinner->setObjectName(QStringLiteral("waitingSpinner"));
        // A range of 0 to 0 turns the progress bar into a busy indicator with no value.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 8);
        waitingRow->addWidget(spinner);
        auto* waiting = statusText(ui::text("Waiting for the extension…"), widget);
        waiting->setObjectName(QStringLiteral("waitingText"));
        waitingRow->addWidget(waiting, 1);
        column->addLayout(waitingRow);
        QPushButton* store =
            ui::pushButton(ui::textWith("Open the Chrome Web Store in %@", {ui::verbatim(choice.app.name)}),
                           "openStoreButton", widget);
        // A copy of the app is captured, because choice refers to a value that does not outlive
        // the build.
        const BrowserApp app = choice.app;
        connect(store, &QPushButton::clicked, this,
                [this, app] { environment_.workspace.openURL(app, ui::storeURL()); });
        column->addWidget(store, 0, Qt::AlignLeft);
        if (choice.familyHint) {
            auto* hint = caption(*choice.familyHint, widget);
            hint->setObjectName(QStringLiteral("familyHint"));
            column->addWidget(hint);
        }
        return widget;
    }
    if (choice.referencePicker) {
        // The reference profile is written straight into the state. A target profile goes through
        // chooseTargetProfile, keyed by the browser's id captured by value.
        column->addWidget(picker(*choice.referencePicker, "referencePicker", [this](const std::string& profileID) {
            state_.referenceProfile = profileID;
            stateChanged();
        }));
    }
    if (choice.targetPicker) {
        const std::string browserID = choice.app.id;
        column->addWidget(picker(*choice.targetPicker, "targetPicker", [this, browserID](const std::string& profileID) {
            state_.chooseTargetProfile(browserID, profileID);
            stateChanged();
        }));
    }
    if (choice.noCandidateText) {
        auto* text = statusText(*choice.noCandidateText, widget);
        text->setObjectName(QStringLiteral("noCandidateText"));
        column->addWidget(text);
    }
    column->addWidget(caption(ui::text("To use another profile, add the extension from that profile."), widget));
    return widget;
}

QWidget* SetupView::picker(const SetupState::ProfileChoice::Picker& picker, const char* name,
                           std::function<void(const std::string&)> choose) {
    auto* widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* label = new QLabel(widget);
    label->setObjectName(QStringLiteral("pickerLabel"));
    ui::setPlainText(*label, picker.label);
    row->addWidget(label, 0, Qt::AlignTop);
    auto* options = new QVBoxLayout;
    options->setSpacing(4);
    // The group makes the radio buttons exclusive. It is parented to the widget, so it goes away
    // with the step.
    auto* group = new QButtonGroup(widget);
    for (const std::string& profileID : picker.options) {
        auto* option = new QRadioButton(ui::buttonText(state_.profileLabel(profileID)), widget);
        option->setObjectName(QString::fromStdString("option-" + profileID));
        // The initial check is set before toggled is connected, so showing a selection never calls
        // choose.
        option->setChecked(picker.selection == profileID);
        group->addButton(option);
        // Only the button that becomes checked calls choose. The one unchecked by the exclusive
        // group stays silent, so each switch calls choose once.
        connect(option, &QRadioButton::toggled, this, [choose, profileID](bool checked) {
            if (checked) choose(profileID);
        });
        options->addWidget(option);
    }
    row->addLayout(options, 1);
    return widget;
}

}  // namespace quendral
