#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/ui/view_environment.h"

namespace quendral::testing {

// A save dialog that answers at once with a path the test chose.
class FakeSaveDialog final : public ui::SaveDialog {
public:
    void ask(QWidget* parent, const ui::SaveRequest& request, Answer answer) override;

    std::optional<QString> nextAnswer;  // nothing: the user cancels
    std::vector<ui::SaveRequest> requests;
};

// Alerts that the test answers: at once with `nextAnswer` when it is set,
// else later with answer().
class FakeAlerts final : public ui::Alerts {
public:
    void show(QWidget* parent, const ui::Alert& alert, Answer answer) override;
    // Answers the oldest alert still open; false when none is.
    bool answer(ui::AlertAnswer answer);

    std::optional<ui::AlertAnswer> nextAnswer;
    std::vector<ui::Alert> shown;
    std::vector<Answer> open;
};

class FakeClipboard final : public ui::Clipboard {
public:
    void setText(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;
};

// Records what would have been opened or shown.
class FakeWorkspace final : public ui::Workspace {
public:
    struct Opened {
        std::optional<std::string> browserID;  // none: the default handler
        QUrl url;
        friend bool operator==(const Opened&, const Opened&) = default;
    };

    void openURL(const BrowserApp& app, const QUrl& url) override { opened.push_back({app.id, url}); }
    void openURL(const QUrl& url) override { opened.push_back({std::nullopt, url}); }
    void showInFileManager(const std::filesystem::path& file) override { shownFiles.push_back(file); }
    void showFolder(const std::filesystem::path& folder) override { shownFolders.push_back(folder); }

    std::vector<Opened> opened;
    std::vector<std::filesystem::path> shownFiles;
    std::vector<std::filesystem::path> shownFolders;
};

// Shows the window (all an offscreen desktop can do) and records which.
class FakeWindowActivation final : public ui::WindowActivation {
public:
    void activate(QWidget& window) override {
        window.show();
        activated.push_back(&window);
    }
    std::vector<QWidget*> activated;
};

// Every facility faked; browser icons are letter tiles.
struct FakeViewEnvironment {
    FakeSaveDialog saveDialog;
    FakeAlerts alerts;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeWindowActivation activation;
    ui::LetterTileIcons browserIcons;

    ui::ViewEnvironment environment() {
        return {saveDialog, alerts, clipboard, workspace, activation, browserIcons};
    }
};

}  // namespace quendral::testing
