#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "app/menu/sync_tree_branch.h"
#include "app/menu/sync_tree_model.h"
#include "app/ui/symbol.h"
#include "platform/browser_app.h"

// What the sync tree shows and does, as plain functions over what it reads:
// which rows stand in it and in which order, how each is connected, how a
// profile is named and described, and the notices under the tree.
namespace quendral::SyncTree {

// One row under the reference's card.
struct Row {
    enum class Kind {
        target,   // a profile kept equal to the reference
        profile,  // another connected profile that could become a target
        browser,  // an installed browser without a connected profile
    };
    Kind kind = Kind::target;
    std::string profileID;           // target and profile rows
    std::optional<BrowserApp> app;   // browser rows

    static Row target(std::string id) { return {Kind::target, std::move(id), std::nullopt}; }
    static Row profile(std::string id) { return {Kind::profile, std::move(id), std::nullopt}; }
    static Row browser(BrowserApp app) { return {Kind::browser, {}, std::move(app)}; }

    // The row's identity, kept while rows before it come and go: the
    // profile's id, or "browser " and the browser's id.
    std::string id() const;

    friend bool operator==(const Row&, const Row&) = default;
};

// The targets in the user's order; then, with a reference, the other
// connected profiles and the installed browsers without a profile that the
// browser choice allows. Each identity once.
std::vector<Row> rows(const SyncTreeSource& source);

// The browsers whose candidates may show: the chosen ones; when none were
// ever chosen, the targets' browsers; with no targets either, none (every
// browser may show).
std::optional<std::set<std::string>> chosenBrowserIDs(const SyncTreeSource& source);

// The connected profiles other than those of an old extension, by browser
// name and then label in plain text order; those alike in the order they
// connected in.
std::vector<std::string> connectedProfileIDs(const SyncTreeSource& source);

// The profile's browser; the catalogue's Chrome when it cannot be told.
BrowserApp profileApp(const SyncTreeSource& source, const std::optional<std::string>& profileID);
// The reference profile's id; none for Safari or without a reference.
std::optional<std::string> referenceProfileID(const SyncTreeSource& source);
// None without a reference.
std::optional<BrowserApp> referenceApp(const SyncTreeSource& source);

// The profile's name ("Profile …" and the id's last four characters without
// one), with those four characters in parentheses while another connected
// profile has the same name.
QString profileLabel(const SyncTreeSource& source, const std::string& profileID);
// The label, and the browser's name unless it is a Chrome.
QString profileTitle(const SyncTreeSource& source, const std::string& profileID);
// "not connected", "counting bookmarks…", or the count and where the
// bookmarks live.
QString profileDetail(const SyncTreeSource& source, const std::string& profileID);

SyncTreeBranch branch(const SyncTreeSource& source, const Row& row);

// What a candidate row shows: a profile to keep equal, or a browser whose
// extension is not connected yet.
struct Candidate {
    BrowserApp app;
    QString title;
    QString detail;
    ui::Symbol symbol = ui::Symbol::circle;  // at the trailing end
    QString toolTip;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};
// For a profile or browser row.
Candidate candidate(const SyncTreeSource& source, const Row& row);

// A line under the tree.
struct Notice {
    std::string name;                  // names its widget
    QString text;
    std::optional<ui::Symbol> symbol;  // a label: the symbol before the text
    bool caption = false;              // in the caption font
    ui::ColorRole colour = ui::ColorRole::primary;

    friend bool operator==(const Notice&, const Notice&) = default;
};
std::vector<Notice> notices(const SyncTreeSource& source);

// Makes the profile a target at the end of the list, or no longer a target.
void toggleKeeping(const SyncTreeSource& source, SyncTreeActions& actions, const std::string& profileID);

}  // namespace quendral::SyncTree
