/*
 * Answers the runner's requests from a FakeBrowser. received logs each request before anything
 * else happens, so the log also holds requests that a hook or a cut then aborts. Each method lets
 * the browser act and then runs afterRequest and its reply hook, so a throw from afterRequest
 * loses the reply but not the browser's change. A pending Cut turns the next apply into a partial
 * run that ends in Interrupted.
 */
#include "tests/support/fake_profile_client.h"

#include <algorithm>

namespace quendral::testing {
namespace {

// The result as if `last`, the last operation that ran, had not been noted.
void unrecord(ApplyResult& result, const ChromeOperation& last) {
    // A move records nothing in the result, so undoing one only lowers the count.
    --result.completed;
    if (const auto* create = last.as<ChromeOperation::Create>()) {
        if (auto created = result.created.find(create->ref); created != result.created.end()) {
            result.written.erase(created->second);
            result.created.erase(created);
        }
    } else if (const auto* update = last.as<ChromeOperation::Update>()) {
        result.written.erase(update->id);
    } else if (const auto* remove = last.as<ChromeOperation::Remove>()) {
        // The skip is popped only when it belongs to this remove, because a remove that went ahead
        // records nothing.
        if (!result.skipped.empty() && result.skipped.back() == remove->id) result.skipped.pop_back();
    }
}

}  // namespace

const FakeProfileClient::Request& FakeProfileClient::received(Request request) {
    requests_.push_back(std::move(request));
    // The request is already logged, so a throwing beforeRequest still leaves it in requests().
    if (beforeRequest) beforeRequest(requests_.back());
    return requests_.back();
}

std::vector<FakeProfileClient::Request> FakeProfileClient::requests(Kind kind) const {
    std::vector<Request> result;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
                 [&](const Request& request) { return request.kind == kind; });
    return result;
}

ChromeBookmarks FakeProfileClient::getTree() {
    Request request = received({.kind = Kind::getTree});
    ChromeBookmarks tree = browser_.tree();
    if (afterRequest) afterRequest(request);
    // alterTree changes only the reply, after afterRequest, and never the browser's own tree.
    if (alterTree) alterTree(tree);
    return tree;
}

std::map<std::string, std::optional<std::string>> FakeProfileClient::canonicalize(
    const std::vector<std::string>& urls) {
    Request request = received({.kind = Kind::canonicalize, .urls = urls});
    std::map<std::string, std::optional<std::string>> forms;
    for (const std::string& url : urls) forms[url] = browser_.canonical(url);
    if (afterRequest) afterRequest(request);
    return forms;
}

ApplyResult FakeProfileClient::apply(const std::vector<ChromeOperation>& operations,
                                     const std::map<std::string, std::string>& refs, const std::string& id) {
    Request request = received({.kind = Kind::apply, .id = id, .operations = operations, .refs = refs});
    if (cutNextApply) {
        Cut cut = *cutNextApply;
        cutNextApply.reset();
        // With afterOperations 5 and three operations, all three run. A negative value runs none.
        auto ran = static_cast<std::size_t>(std::clamp(cut.afterOperations, 0, static_cast<int>(operations.size())));
        std::vector<ChromeOperation> first(operations.begin(), operations.begin() + static_cast<std::ptrdiff_t>(ran));
        ApplyResult result = browser_.apply(first, refs);
        // If the operations before the cut failed by themselves, the result is already short and
        // is kept as it is.
        bool ranAll = !result.failure && result.completed == static_cast<int>(ran);
        if (cut.lastUnrecorded && ranAll && ran > 0) unrecord(result, first.back());
        // keepResult stores this trimmed result rather than the full one that the browser ran.
        if (cut.resultStored) browser_.keepResult(id, std::move(result));
        throw Interrupted();
    }
    ApplyResult result = browser_.apply(operations, refs, id);
    if (alterReply) alterReply(result);
    if (afterRequest) afterRequest(request);
    return result;
}

std::optional<ApplyResult> FakeProfileClient::getApplyResult(const std::string& id) {
    Request request = received({.kind = Kind::getApplyResult, .id = id});
    // While busy, the reply is "not found" even when the browser holds a result.
    std::optional<ApplyResult> result = busy ? std::nullopt : browser_.storedResult(id);
    if (afterRequest) afterRequest(request);
    return result;
}

}  // namespace quendral::testing
