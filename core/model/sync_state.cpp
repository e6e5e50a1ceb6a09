#include "core/model/sync_state.h"

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

template <typename Read>
auto readMap(const json::Value& object, std::string_view what, Read read) {
    json::expectObject(object, what);
    TextMap<decltype(read(object))> map;
    for (const auto& [key, value] : object.items()) map[key] = read(value);
    return map;
}

template <typename Value, typename Write>
json::Ordered writeMap(const TextMap<Value>& map, Write write) {
    json::Ordered object = json::Ordered::object();
    for (const auto& [key, value] : map) object[key] = write(value);
    return object;
}

std::vector<std::string> readStrings(const json::Value& array, std::string_view what) {
    json::expectArray(array, what);
    std::vector<std::string> strings;
    strings.reserve(array.size());
    for (const json::Value& element : array) strings.push_back(json::asString(element, what));
    return strings;
}

TextMap<LinkRecord> readLinks(const json::Value& object) {
    return readMap(object, "links", [](const json::Value& value) { return LinkRecord::fromJson(value); });
}

json::Ordered writeLinks(const TextMap<LinkRecord>& links) {
    return writeMap(links, [](const LinkRecord& link) { return link.toJson(); });
}

void putOptional(json::Ordered& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

Date readDate(const std::string& text) {
    auto date = dates::parseISO8601(text);
    if (!date) {
        throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "not an ISO 8601 date: " + text);
    }
    return *date;
}

}  // namespace

LinkRecord LinkRecord::fromJson(const json::Value& value) {
    json::expectObject(value, "link");
    return {json::requiredString(value, "chromeID"),    json::requiredString(value, "safariTitle"),
            json::optionalString(value, "safariURL"),   json::requiredString(value, "chromeTitle"),
            json::optionalString(value, "chromeURL"),   json::optionalNumber(value, "chromeDateAdded")};
}

json::Ordered LinkRecord::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["chromeID"] = chromeID;
    object["safariTitle"] = safariTitle;
    putOptional(object, "safariURL", safariURL);
    object["chromeTitle"] = chromeTitle;
    putOptional(object, "chromeURL", chromeURL);
    if (chromeDateAdded) object["chromeDateAdded"] = *chromeDateAdded;
    return object;
}

TargetFolders TargetFolders::fromJson(const json::Value& value) {
    json::expectObject(value, "target folders");
    return {json::requiredString(value, "bookmarksBar"), json::requiredString(value, "other"),
            json::requiredBool(value, "syncsWithAccount")};
}

json::Ordered TargetFolders::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["bookmarksBar"] = bookmarksBar;
    object["other"] = other;
    object["syncsWithAccount"] = syncsWithAccount;
    return object;
}

PendingCreation PendingCreation::fromJson(const json::Value& value) {
    json::expectObject(value, "pending creation");
    return {json::requiredString(value, "safariID"),
            json::requiredString(value, "safariTitle"),
            json::optionalString(value, "safariURL"),
            ChromeNodeRef::fromJson(json::requiredObject(value, "parent")),
            json::requiredString(value, "sentTitle"),
            json::optionalString(value, "sentURL")};
}

json::Ordered PendingCreation::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["safariID"] = safariID;
    object["safariTitle"] = safariTitle;
    putOptional(object, "safariURL", safariURL);
    object["parent"] = parent.toJson();
    object["sentTitle"] = sentTitle;
    putOptional(object, "sentURL", sentURL);
    return object;
}

InFlightApply InFlightApply::fromJson(const json::Value& value) {
    json::expectObject(value, "in-flight apply");
    InFlightApply apply;
    apply.requestID = json::requiredString(value, "requestID");
    apply.pending = readMap(json::requiredObject(value, "pending"), "pending",
                            [](const json::Value& item) { return PendingCreation::fromJson(item); });
    if (const json::Value* positions = json::optionalObject(value, "positions")) {
        apply.positions = readMap(*positions, "positions",
                                  [](const json::Value& item) { return json::asInteger(item, "position"); });
    }
    if (auto lastKnownID = json::optionalInteger(value, "lastKnownID")) apply.lastKnownID = *lastKnownID;
    return apply;
}

json::Ordered InFlightApply::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["requestID"] = requestID;
    object["pending"] = writeMap(pending, [](const PendingCreation& item) { return item.toJson(); });
    object["positions"] = writeMap(positions, [](std::int64_t position) { return json::Ordered(position); });
    object["lastKnownID"] = lastKnownID;
    return object;
}

SyncReference SyncState::Profile::syncReference() const {
    if (!reference) return SyncReference::safari();
    auto parsed = SyncReference::fromRawValue(*reference);
    return parsed && !parsed->isSafari() ? *parsed : SyncReference::safari();
}

SyncState::Profile SyncState::Profile::fromJson(const json::Value& value) {
    json::expectObject(value, "profile");
    Profile profile;
    if (const json::Value* links = json::optionalObject(value, "links")) profile.links = readLinks(*links);
    if (const json::Value* targets = json::optionalObject(value, "targets")) {
        profile.targets = TargetFolders::fromJson(*targets);
    }
    if (const json::Value* inFlight = json::optionalObject(value, "inFlight")) {
        profile.inFlight = InFlightApply::fromJson(*inFlight);
    }
    profile.pendingAdoption = json::optionalBool(value, "pendingAdoption").value_or(false);
    if (const json::Value* urls = json::optionalArray(value, "rejectedURLs")) {
        profile.rejectedURLs = readStrings(*urls, "rejected URL");
    }
    if (const json::Value* removals = json::optionalArray(value, "approvedRemovals")) {
        profile.approvedRemovals = readStrings(*removals, "approved removal");
    }
    if (const json::Value* parked = json::optionalObject(value, "parkedLinks")) {
        profile.parkedLinks = readMap(*parked, "parked links", readLinks);
    }
    profile.inherited = json::optionalBool(value, "inherited").value_or(false);
    if (auto lastSync = json::optionalString(value, "lastSync")) profile.lastSync = readDate(*lastSync);
    profile.reference = json::optionalString(value, "reference");
    if (const json::Value* structure = json::optionalObject(value, "structure")) {
        profile.structure = readMap(*structure, "structure",
                                    [](const json::Value& ids) { return readStrings(ids, "structure"); });
    }
    profile.twoWay = json::optionalBool(value, "twoWay").value_or(false);
    return profile;
}

json::Ordered SyncState::Profile::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["links"] = writeLinks(links);
    if (targets) object["targets"] = targets->toJson();
    if (inFlight) object["inFlight"] = inFlight->toJson();
    object["pendingAdoption"] = pendingAdoption;
    object["rejectedURLs"] = rejectedURLs;
    object["approvedRemovals"] = approvedRemovals;
    object["parkedLinks"] = writeMap(parkedLinks, writeLinks);
    object["inherited"] = inherited;
    if (lastSync) object["lastSync"] = dates::iso8601(*lastSync);
    putOptional(object, "reference", reference);
    if (structure) object["structure"] = writeMap(*structure, [](const auto& ids) { return json::Ordered(ids); });
    object["twoWay"] = twoWay;
    return object;
}

SyncState SyncState::fromJson(const json::Value& value) {
    json::expectObject(value, "state");
    SyncState state;
    state.profiles = readMap(json::requiredObject(value, "profiles"), "profiles",
                             [](const json::Value& profile) { return Profile::fromJson(profile); });
    std::int64_t version = json::requiredInteger(value, "version");
    // Out-of-range versions saturate; anything but 1 is refused by the store anyway.
    state.version = version > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : version < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                : static_cast<int>(version);
    return state;
}

json::Ordered SyncState::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["version"] = version;
    object["profiles"] = writeMap(profiles, [](const Profile& profile) { return profile.toJson(); });
    return object;
}

}  // namespace quendral
