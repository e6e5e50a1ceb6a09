#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/apply_result.h"
#include "core/model/chrome_bookmarks.h"
#include "core/model/chrome_operation.h"

namespace quendral::testing {

// A pure canonical form for tests, as a browser would store a URL: scheme and
// host in lower case and "/" after a bare host. A text without "://" is not a
// URL and has none. Applying it twice changes nothing.
std::optional<std::string> testCanonicalURL(const std::string& url);

// One Chrome-family profile held in memory that applies edit operations the
// way the browser and its extension do: ids are decimal numbers that only
// grow, a move's index is counted while the node still stands in its old
// place, a folder is removed only when it holds nothing beyond its "expect"
// list (otherwise it is skipped), URLs are stored in canonical form. Switches
// make it keep results by request id, forget them, refuse URLs or store
// titles and URLs in forms of its own.
class FakeBrowser {
public:
    // The browser's canonical form of a URL; nothing means the URL is invalid.
    using CanonicalURL = std::function<std::optional<std::string>(const std::string&)>;
    // Milliseconds since 1970 for each node the browser creates.
    using Clock = std::function<double()>;

    // Duplicate ids in `tree` throw std::invalid_argument. Without a canonical
    // form every URL is stored as given; without a clock the dates count up by
    // one millisecond per created node.
    explicit FakeBrowser(const ChromeBookmarks& tree, CanonicalURL canonicalURL = {}, Clock clock = {});

    // Three empty roots as a fresh profile holds them: "1" the bookmarks bar,
    // "2" Other bookmarks, "3" Mobile bookmarks.
    static ChromeBookmarks emptyProfile();

    // How the browser turns down a URL it is asked to store: the operation
    // fails with "Invalid URL.", or it runs and the URL is written as "".
    enum class Refusal { failure, emptyURL };
    // A form a browser gives what it stores (trimmed, rewritten).
    using StoredForm = std::function<std::string(const std::string&)>;

    // Runs the operations in order and stops at the first that fails. `refs`
    // names the nodes that earlier requests created, by client reference.
    ApplyResult apply(const std::vector<ChromeOperation>& operations,
                      const std::map<std::string, std::string>& refs = {});
    // The same, keeping the result under the request's id as the extension
    // does for a later getApplyResult.
    ApplyResult apply(const std::vector<ChromeOperation>& operations, const std::map<std::string, std::string>& refs,
                      const std::string& requestID);
    std::optional<ApplyResult> storedResult(const std::string& requestID) const;
    // Keeps this result under the request's id, whatever the request did.
    void keepResult(const std::string& requestID, ApplyResult result) { results_[requestID] = std::move(result); }
    // A restart of the browser: the kept results are gone.
    void forgetResults() { results_.clear(); }

    // Titles, and URLs after their canonical form, are stored in these forms.
    void storeTitlesAs(StoredForm form) { titleForm_ = std::move(form); }
    void storeURLsAs(StoredForm form) { urlForm_ = std::move(form); }
    // Refuses to store this URL (as given), although it has a canonical form.
    void refuseURL(const std::string& url, Refusal how) { refused_[url] = how; }

    ChromeBookmarks tree() const;
    // What the browser would store for this URL; nothing when it is invalid.
    std::optional<std::string> canonical(const std::string& url) const;
    // The highest id given so far (the tree's highest numeric id at the start).
    std::int64_t lastID() const { return nextID_ - 1; }
    bool contains(const std::string& id) const { return nodes_.count(id) > 0; }

private:
    struct Node {
        std::string title;
        std::optional<std::string> url;
        std::optional<double> dateAdded;
        std::optional<std::string> parent;  // absent for a root
        std::vector<std::string> children;
    };
    struct RootInfo {
        std::string id;
        std::optional<std::string> folderType;
        std::optional<bool> syncing;
    };
    // Why an operation could not run, as the extension reports it.
    struct Failure {
        std::string message;
    };

    void ingest(const BookmarkNode& root);
    std::vector<std::string> descendants(const std::string& id) const;
    bool isAncestorOrSelf(const std::string& ancestor, std::string id) const;
    std::string resolve(const ChromeNodeRef& ref, const std::map<std::string, std::string>& created) const;
    Node& editable(const std::string& id);
    Node& folderAt(const std::string& id);
    std::string storedURL(const std::string& url) const;
    std::size_t indexIn(const Node& parent, const std::string& id) const;
    BookmarkNode build(const std::string& rootID) const;

    void run(const ChromeOperation::Create& op, std::map<std::string, std::string>& created, ApplyResult& result);
    void run(const ChromeOperation::Update& op, ApplyResult& result);
    void run(const ChromeOperation::Move& op, const std::map<std::string, std::string>& created);
    void run(const ChromeOperation::Remove& op, ApplyResult& result);

    std::string storedTitle(const std::string& title) const;

    std::unordered_map<std::string, Node> nodes_;
    std::map<std::string, ApplyResult> results_;  // by request id
    std::map<std::string, Refusal> refused_;
    StoredForm titleForm_;
    StoredForm urlForm_;
    std::vector<RootInfo> roots_;
    CanonicalURL canonicalURL_;
    Clock clock_;
    std::int64_t nextID_ = 1;
    double nextDate_ = 1'700'000'000'000.0;
};

}  // namespace quendral::testing
