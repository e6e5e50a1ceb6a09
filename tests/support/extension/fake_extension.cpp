/*
 * Acts as one profile's browser extension by turning each JSON payload from the application into
 * zero or more reply payloads. handle parses the payload and records its type. answer picks a
 * builder by that type, and each builder reads the FakeBrowser's tree, its canonical URL forms or
 * its stored apply results. apply first decodes every operation into a ChromeOperation and then
 * hands the whole list to the browser. Settings are moved in at construction, and renewed is the
 * only method that changes them afterwards. A read error in a request that has an id becomes an
 * "error" reply; without an id it is dropped.
 */
#include "tests/support/extension/fake_extension.h"

#include "core/model/bookmark_stats.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral::testing {
namespace {

std::string write(const json::Ordered& message) {
    return json::write(message);
}

// Every reply echoes the request's id so the application can match answers to requests; an empty
// id is still written, as "id":"".
json::Ordered reply(std::string_view type, const std::string& id) {
    return json::Ordered{{"type", type}, {"id", id}};
}

// A browser id in "parentId" wins. Otherwise "parentRef" is required and names a node created by
// the same apply. With neither key, requiredString throws a JsonReadError, which handle turns into
// an error reply.
ChromeNodeRef parentOf(const json::Value& operation) {
    if (auto id = json::optionalString(operation, "parentId")) return ChromeNodeRef::existing(*id);
    return ChromeNodeRef::created(json::requiredString(operation, "parentRef"));
}

// The index is narrowed to int with static_cast.
int indexOf(const json::Value& operation) {
    return static_cast<int>(json::requiredInteger(operation, "index"));
}

// The extension's side of an operation's JSON form (the application only writes it).
ChromeOperation operationFromJson(const json::Value& operation) {
    // "op" selects one of four forms. Any other value throws invalidValue, so the apply stops
    // before the browser sees any operation, because apply decodes all of them first.
    std::string op = json::requiredString(operation, "op");
    if (op == "create") {
        return ChromeOperation::create(json::requiredString(operation, "ref"), parentOf(operation), indexOf(operation),
                                       json::requiredString(operation, "title"),
                                       json::optionalString(operation, "url"));
    }
    if (op == "update") {
        return ChromeOperation::update(json::requiredString(operation, "id"), json::optionalString(operation, "title"),
                                       json::optionalString(operation, "url"));
    }
    if (op == "move") {
        return ChromeOperation::move(json::requiredString(operation, "id"), parentOf(operation), indexOf(operation));
    }
    // A missing "expect" gives an empty list, while "tree" must be present. A non-string entry in
    // the list throws through asString.
    if (op == "remove") {
        std::vector<std::string> expected;
        if (const json::Value* list = json::optionalArray(operation, "expect")) {
            for (const json::Value& id : *list) expected.push_back(json::asString(id));
        }
        return ChromeOperation::remove(json::requiredString(operation, "id"), json::requiredBool(operation, "tree"),
                                       std::move(expected));
    }
    throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "unknown operation " + op);
}

// Fills both the "applied" and the "applyResult" replies, so the two carry the same fields.
// "created" maps each ref to the browser id it received, and "failure" appears only when the
// result holds one.
void writeResult(json::Ordered& message, const ApplyResult& result) {
    json::Ordered created = json::Ordered::object();
    for (const auto& [ref, id] : result.created) created[ref] = id;
    json::Ordered written = json::Ordered::object();
    for (const auto& [id, node] : result.written) written[id] = node.toJson();
    message["created"] = std::move(created);
    message["completed"] = result.completed;
    message["skipped"] = result.skipped;
    message["written"] = std::move(written);
    if (result.failure) message["failure"] = *result.failure;
}

}  // namespace

// Starts from the fake browser's empty profile.
FakeExtension::FakeExtension(Settings settings) : FakeExtension(std::move(settings), FakeBrowser::emptyProfile()) {}

// settings_ is declared before browser_, so it already holds the moved-in settings when the lambda
// copies refusedURLs. The lambda keeps its own copy, which later changes to settings_ do not
// reach. A refused URL has no canonical form; any other URL goes through testCanonicalURL.
FakeExtension::FakeExtension(Settings settings, const ChromeBookmarks& tree)
    : settings_(std::move(settings)),
      browser_(tree, [refused = settings_.refusedURLs](const std::string& url) -> std::optional<std::string> {
          if (refused.contains(url)) return std::nullopt;
          return testCanonicalURL(url);
      }) {}

std::string FakeExtension::hello() const {
    return write(helloMessage());
}

// "profile" and "version" are written only when they are set, so a profile reset in Settings
// yields a hello without "profile".
json::Ordered FakeExtension::helloMessage() const {
    json::Ordered message{{"type", "hello"}};
    if (settings_.profile) message["profile"] = *settings_.profile;
    if (settings_.version) message["version"] = *settings_.version;
    return message;
}

std::string FakeExtension::changed() {
    return R"({"type":"changed"})";
}

// Uses two try blocks. A payload that does not parse records "" in received_ and gets no reply,
// since no id can be known. Once the payload has parsed, type and id are read first, so a read
// error later in answer can still be answered with that id. A missing type or id becomes "". Only
// JsonReadError is caught here.
std::vector<std::string> FakeExtension::handle(std::string_view payload) {
    json::Value request;
    std::string type;
    std::string id;
    try {
        request = json::parse(payload);
        type = json::optionalString(request, "type").value_or("");
        id = json::optionalString(request, "id").value_or("");
    } catch (const json::JsonReadError&) {
        received_.push_back("");
        return {};
    }
    received_.push_back(type);
    try {
        return answer(request, type);
    } catch (const json::JsonReadError& error) {
        if (id.empty()) return {};
        json::Ordered message = reply("error", id);
        message["message"] = std::string("Bad request: ") + error.what();
        return {write(message)};
    }
}

// "apply" is the only type that can yield two messages and "reload" yields none. The unknown-type
// error leaves out "id" when it is empty, unlike the replies built with reply().
std::vector<std::string> FakeExtension::answer(const json::Value& request, const std::string& type) {
    std::string id = json::optionalString(request, "id").value_or("");
    if (type == "ping") return {pong(id)};
    if (type == "getTree") return {tree(id)};
    if (type == "canonicalize") return {canonical(request, id)};
    if (type == "apply") return apply(request, id);
    if (type == "getApplyResult") return {storedApplyResult(request, id)};
    if (type == "renewProfile") return {renewed()};
    if (type == "reload") return {};
    json::Ordered message{{"type", "error"}};
    if (!id.empty()) message["id"] = id;
    message["message"] = "Unknown request: " + type;
    return {write(message)};
}

// Each root's count comes from BookmarkStats over a one-folder list. The top-level "bookmarks" and
// "folders" come from one BookmarkStats over all root folders together.
std::string FakeExtension::pong(const std::string& id) const {
    ChromeBookmarks profile = browser_.tree();
    std::vector<BookmarkNode> containers;
    json::Ordered roots = json::Ordered::array();
    for (const ChromeBookmarks::Root& root : profile.roots) {
        json::Ordered entry{{"title", root.folder.title}};
        if (root.folderType) entry["folderType"] = *root.folderType;
        if (root.syncing) entry["syncing"] = *root.syncing;
        entry["bookmarks"] = BookmarkStats::fromContainers(std::vector<BookmarkNode>{root.folder}).bookmarks;
        roots.push_back(std::move(entry));
        containers.push_back(root.folder);
    }
    BookmarkStats stats = BookmarkStats::fromContainers(containers);
    json::Ordered message = reply("pong", id);
    message["bookmarks"] = stats.bookmarks;
    message["folders"] = stats.folders;
    message["roots"] = std::move(roots);
    return write(message);
}

std::string FakeExtension::tree(const std::string& id) const {
    json::Ordered message = reply("tree", id);
    message["tree"] = browser_.tree().toJson();
    return write(message);
}

// Each requested URL becomes a key mapped to its canonical form, or to JSON null when the browser
// refuses it. A URL asked for twice ends up as one key, and a non-string entry throws through
// asString.
std::string FakeExtension::canonical(const json::Value& request, const std::string& id) const {
    json::Ordered urls = json::Ordered::object();
    for (const json::Value& url : json::requiredArray(request, "urls")) {
        std::string text = json::asString(url);
        std::optional<std::string> form = browser_.canonical(text);
        urls[text] = form ? json::Ordered(*form) : json::Ordered(nullptr);
    }
    json::Ordered message = reply("canonical", id);
    message["urls"] = std::move(urls);
    return write(message);
}

// All operations are decoded before browser_.apply runs, so a malformed one throws without
// changing the tree. The optional "refs" object supplies browser ids for refs and is passed along
// with the operations. The request id also goes to the browser, which stores the result under it
// for getApplyResult. With changedAfterApply set, "changed" follows the "applied" reply.
std::vector<std::string> FakeExtension::apply(const json::Value& request, const std::string& id) {
    std::vector<ChromeOperation> operations;
    for (const json::Value& operation : json::requiredArray(request, "operations")) {
        operations.push_back(operationFromJson(operation));
    }
    std::map<std::string, std::string> refs;
    if (const json::Value* object = json::optionalObject(request, "refs")) {
        for (const auto& [ref, browserID] : object->items()) refs[ref] = json::asString(browserID);
    }
    ApplyResult result = browser_.apply(operations, refs, id);
    json::Ordered message = reply("applied", id);
    writeResult(message, result);
    std::vector<std::string> replies{write(message)};
    if (settings_.changedAfterApply) replies.push_back(changed());
    return replies;
}

// When nothing is stored under the "apply" id, the reply holds only "found": false next to its
// type and id.
std::string FakeExtension::storedApplyResult(const json::Value& request, const std::string& id) const {
    json::Ordered message = reply("applyResult", id);
    std::optional<ApplyResult> stored = applyResult(json::requiredString(request, "apply"));
    message["found"] = stored.has_value();
    if (stored) writeResult(message, *stored);
    return write(message);
}

// With profile "P1" and no renewedProfile, the first renewal gives "P1-r1" and the second "P1-r2".
// Without a profile it gives "legacy-r1" and no "renewedFrom". renewals_ counts up even when
// renewedProfile is set, and then every renewal takes that same id.
std::string FakeExtension::renewed() {
    std::optional<std::string> previous = settings_.profile;
    std::string numbered = previous.value_or("legacy") + "-r" + std::to_string(++renewals_);
    settings_.profile = settings_.renewedProfile.value_or(numbered);
    json::Ordered message = helloMessage();
    if (previous) message["renewedFrom"] = *previous;
    return write(message);
}

std::optional<ApplyResult> FakeExtension::applyResult(const std::string& applyID) const {
    return browser_.storedResult(applyID);
}

}  // namespace quendral::testing
