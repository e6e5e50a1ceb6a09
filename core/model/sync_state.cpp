/*
 * Reads and writes sync state as JSON: profiles keyed by name, each with links, parked links,
 * target folders, an optional in-flight apply and flags. There are two writers. toJson builds
 * json::Ordered trees in the code's key order, with maps in their own canonical order. encoded()
 * and encode() go through streamState, which writes straight to a PrettyStream with every object's
 * keys in byte order, fixed keys as literals and map keys sorted by inByteOrder. Readers accept a
 * missing optional field and use the default value, but a present field of the wrong type throws.
 * LinkRecord and PendingCreation give equal titles and URLs the same CompactText.
 */
#include "core/model/sync_state.h"

#include <algorithm>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

// Fails unless the value is an object. decltype(read(object)) only names read's result type; read
// runs once per member value, never on the object itself.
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
    // Entries go straight into the underlying container: emplace_back skips the key lookup that
    // operator[] does, relying on the map's keys already being distinct.
    auto& entries = object.get_ref<json::Ordered::object_t&>();
    entries.reserve(map.size());
    // The keys are unique already: appended without the object's search for
    // an equal key, which would make writing a large map quadratic.
    for (const auto& [key, value] : map) entries.json::Ordered::object_t::Container::emplace_back(key, write(value));
    return object;
}

// Every element must be a string; the first one that is not throws, naming what.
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

template <typename Text>
void putOptional(json::Ordered& object, const char* key, const std::optional<Text>& value) {
    // Absent values leave the key out. Text can be anything that converts to std::string_view,
    // such as CompactText or std::string.
    if (value) object[key] = std::string(std::string_view(*value));
}

Date readDate(const std::string& text) {
    // An unparsable date throws invalidValue with the text, which fails the whole read.
    auto date = dates::parseISO8601(text);
    if (!date) {
        throw json::JsonReadError(json::JsonReadError::Kind::invalidValue, "not an ISO 8601 date: " + text);
    }
    return *date;
}

// ---- Writing straight from the values, keys in byte order -----------------------

template <typename Value>
using Entry = const typename TextMap<Value>::value_type*;

// A map's entries in the byte order of their keys, the order of a sorted
// object; the map's own order is that of the canonical forms.
template <typename Value>
std::vector<Entry<Value>> inByteOrder(const TextMap<Value>& map) {
    // Pointers into the map avoid copying values; they stay valid only while the map is not
    // changed.
    std::vector<Entry<Value>> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    auto byKey = [](Entry<Value> a, Entry<Value> b) { return a->first < b->first; };
    // Sorting is skipped when the map's canonical order already matches byte order.
    if (!std::is_sorted(entries.begin(), entries.end(), byKey)) std::sort(entries.begin(), entries.end(), byKey);
    return entries;
}

template <typename Value, typename Write>
void streamMap(json::PrettyStream& out, const TextMap<Value>& map, Write write) {
    out.beginObject();
    // Byte order makes the output independent of how the map orders its keys.
    for (Entry<Value> entry : inByteOrder(map)) {
        out.key(entry->first);
        write(out, entry->second);
    }
    out.endObject();
}

void streamStrings(json::PrettyStream& out, const std::vector<std::string>& strings) {
    out.beginArray();
    for (const std::string& text : strings) out.string(text);
    out.endArray();
}

template <typename Text>
void streamOptional(json::PrettyStream& out, const char* key, const std::optional<Text>& value) {
    if (!value) return;
    out.key(key);
    out.string(std::string_view(*value));
}

void streamLink(json::PrettyStream& out, const LinkRecord& link) {
    out.beginObject();
    // Keys are written in byte order, so chromeDateAdded comes first and is left out when absent.
    if (link.chromeDateAdded) {
        out.key("chromeDateAdded");
        out.number(*link.chromeDateAdded);
    }
    out.key("chromeID");
    out.string(link.chromeID.view());
    out.key("chromeTitle");
    out.string(link.chromeTitle.view());
    streamOptional(out, "chromeURL", link.chromeURL);
    out.key("safariTitle");
    out.string(link.safariTitle.view());
    streamOptional(out, "safariURL", link.safariURL);
    out.endObject();
}

void streamLinks(json::PrettyStream& out, const TextMap<LinkRecord>& links) {
    streamMap(out, links, streamLink);
}

void streamPending(json::PrettyStream& out, const PendingCreation& creation) {
    out.beginObject();
    out.key("parent");
    out.beginObject();
    // The parent becomes {"created" or "existing": {"_0": value}}, a one-key object that names the
    // case.
    out.key(creation.parent.isCreated() ? "created" : "existing");
    out.beginObject();
    out.key("_0");
    out.string(creation.parent.value);
    out.endObject();
    out.endObject();
    out.key("safariID");
    out.string(creation.safariID);
    out.key("safariTitle");
    out.string(creation.safariTitle);
    streamOptional(out, "safariURL", creation.safariURL);
    out.key("sentTitle");
    out.string(creation.sentTitle);
    streamOptional(out, "sentURL", creation.sentURL);
    out.endObject();
}

void streamInFlight(json::PrettyStream& out, const InFlightApply& apply) {
    out.beginObject();
    out.key("lastKnownID");
    out.integer(apply.lastKnownID);
    out.key("pending");
    streamMap(out, apply.pending, streamPending);
    out.key("positions");
    // Positions are written as plain integers keyed by id.
    streamMap(out, apply.positions, [](json::PrettyStream& stream, std::int64_t position) { stream.integer(position); });
    out.key("requestID");
    out.string(apply.requestID);
    out.endObject();
}

void streamProfile(json::PrettyStream& out, const SyncState::Profile& profile) {
    out.beginObject();
    out.key("approvedRemovals");
    streamStrings(out, profile.approvedRemovals);
    // Optional members are left out entirely, and fixed keys stay in byte order between them.
    if (profile.inFlight) {
        out.key("inFlight");
        streamInFlight(out, *profile.inFlight);
    }
    out.key("inherited");
    out.boolean(profile.inherited);
    if (profile.lastSync) {
        out.key("lastSync");
        out.string(dates::iso8601(*profile.lastSync));
    }
    out.key("links");
    streamLinks(out, profile.links);
    out.key("parkedLinks");
    streamMap(out, profile.parkedLinks, streamLinks);
    out.key("pendingAdoption");
    out.boolean(profile.pendingAdoption);
    streamOptional(out, "reference", profile.reference);
    out.key("rejectedURLs");
    streamStrings(out, profile.rejectedURLs);
    if (profile.structure) {
        out.key("structure");
        streamMap(out, *profile.structure, streamStrings);
    }
    if (profile.targets) {
        out.key("targets");
        out.beginObject();
        out.key("bookmarksBar");
        out.string(profile.targets->bookmarksBar);
        out.key("other");
        out.string(profile.targets->other);
        out.key("syncsWithAccount");
        out.boolean(profile.targets->syncsWithAccount);
        out.endObject();
    }
    out.key("twoWay");
    out.boolean(profile.twoWay);
    out.endObject();
}

}  // namespace

LinkRecord::LinkRecord(CompactText chromeID, CompactText safariTitle, std::optional<CompactText> safariURL,
                       CompactText chromeTitle, std::optional<CompactText> chromeURL,
                       std::optional<double> chromeDateAdded)
    : chromeID(std::move(chromeID)),
      safariTitle(std::move(safariTitle)),
      safariURL(std::move(safariURL)),
      chromeTitle(std::move(chromeTitle)),
      chromeURL(std::move(chromeURL)),
      chromeDateAdded(chromeDateAdded) {
    // Texts read or built through this constructor go through the same sharing step as
    // setChromeTexts.
    shareEqualTexts();
}

void LinkRecord::setChromeTexts(std::string_view title, std::optional<std::string_view> url) {
    // An equal title is assigned from safariTitle rather than built again; the content is the same
    // either way.
    chromeTitle = title == safariTitle.view() ? safariTitle : CompactText(title);
    if (!url) {
        chromeURL.reset();
    } else {
        // The URL is shared only when a Safari URL exists and matches; a null url clears
        // chromeURL.
        chromeURL = safariURL && *url == safariURL->view() ? *safariURL : CompactText(*url);
    }
}

void LinkRecord::shareEqualTexts() {
    // Assigns the Safari text when the values are equal; the content stays the same.
    if (chromeTitle == safariTitle.view()) chromeTitle = safariTitle;
    if (chromeURL && safariURL && *chromeURL == safariURL->view()) chromeURL = safariURL;
}

LinkRecord LinkRecord::fromJson(const json::Value& value) {
    json::expectObject(value, "link");
    // The arguments follow the constructor's parameter order, not the JSON key order;
    // chromeDateAdded is optional.
    return {json::requiredString(value, "chromeID"),    json::requiredString(value, "safariTitle"),
            json::optionalString(value, "safariURL"),   json::requiredString(value, "chromeTitle"),
            json::optionalString(value, "chromeURL"),   json::optionalNumber(value, "chromeDateAdded")};
}

json::Ordered LinkRecord::toJson() const {
    json::Ordered object = json::Ordered::object();
    // The insertion order here differs from streamLink's byte order, so the two writers produce
    // different key orders.
    object["chromeID"] = chromeID.str();
    object["safariTitle"] = safariTitle.str();
    putOptional(object, "safariURL", safariURL);
    object["chromeTitle"] = chromeTitle.str();
    putOptional(object, "chromeURL", chromeURL);
    if (chromeDateAdded) object["chromeDateAdded"] = *chromeDateAdded;
    return object;
}

void LinkRecord::write(json::PrettyStream& out) const {
    streamLink(out, *this);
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

void PendingCreation::shareEqualTexts() {
    if (sentTitle == safariTitle.view()) sentTitle = safariTitle;
    if (sentURL && safariURL && *sentURL == safariURL->view()) sentURL = safariURL;
}

PendingCreation PendingCreation::fromJson(const json::Value& value) {
    json::expectObject(value, "pending creation");
    PendingCreation creation{json::requiredString(value, "safariID"),
                             json::requiredString(value, "safariTitle"),
                             json::optionalString(value, "safariURL"),
                             ChromeNodeRef::fromJson(json::requiredObject(value, "parent")),
                             json::requiredString(value, "sentTitle"),
                             json::optionalString(value, "sentURL")};
    // Shares equal sent and Safari texts, as LinkRecord's constructor does.
    creation.shareEqualTexts();
    return creation;
}

json::Ordered PendingCreation::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["safariID"] = safariID;
    object["safariTitle"] = safariTitle.str();
    putOptional(object, "safariURL", safariURL);
    object["parent"] = parent.toJson();
    object["sentTitle"] = sentTitle.str();
    putOptional(object, "sentURL", sentURL);
    return object;
}

InFlightApply InFlightApply::fromJson(const json::Value& value) {
    json::expectObject(value, "in-flight apply");
    InFlightApply apply;
    apply.requestID = json::requiredString(value, "requestID");
    // pending is required; positions and lastKnownID are optional and keep InFlightApply's
    // defaults when missing.
    apply.pending = readMap(json::requiredObject(value, "pending"), "pending",
                            [](const json::Value& item) { return PendingCreation::fromJson(item); });
    if (const json::Value* positions = json::optionalObject(value, "positions")) {
        apply.positions = readMap(*positions, "positions",
                                  [](const json::Value& item) { return json::asInteger(item, "position"); });
    }
    if (auto lastKnownID = json::optionalInteger(value, "lastKnownID")) apply.lastKnownID = *lastKnownID;
    return apply;
}

void InFlightApply::write(json::PrettyStream& out) const {
    streamInFlight(out, *this);
}

json::Ordered InFlightApply::toJson() const {
    json::Ordered object = json::Ordered::object();
    object["requestID"] = requestID;
    object["pending"] = writeMap(pending, [](const PendingCreation& item) { return item.toJson(); });
    // positions is always written here, even when empty.
    object["positions"] = writeMap(positions, [](std::int64_t position) { return json::Ordered(position); });
    object["lastKnownID"] = lastKnownID;
    return object;
}

SyncReference SyncState::Profile::syncReference() const {
    // A missing reference, an unparsable one (e.g. "profile:") and "safari" all give Safari; only
    // a valid profile reference is returned.
    if (!reference) return SyncReference::safari();
    auto parsed = SyncReference::fromRawValue(*reference);
    return parsed && !parsed->isSafari() ? *parsed : SyncReference::safari();
}

SyncState::Profile SyncState::Profile::fromJson(const json::Value& value) {
    json::expectObject(value, "profile");
    Profile profile;
    // Every profile field is optional; missing flags read as false and missing collections stay
    // empty.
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
        // Each parked-links value is itself a links map, read with readLinks.
        profile.parkedLinks = readMap(*parked, "parked links", readLinks);
    }
    profile.inherited = json::optionalBool(value, "inherited").value_or(false);
    // When lastSync is present it must be ISO 8601, or the whole read fails.
    if (auto lastSync = json::optionalString(value, "lastSync")) profile.lastSync = readDate(*lastSync);
    // The reference is kept as raw text, unchecked here; syncReference() interprets it.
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
    // Profiles are written in the map's canonical order, unlike streamState's byte order.
    object["profiles"] = writeMap(profiles, [](const Profile& profile) { return profile.toJson(); });
    return object;
}

namespace {

void streamState(json::PrettyStream& out, const SyncState& state) {
    out.beginObject();
    out.key("profiles");
    // "profiles" comes before "version", matching byte order.
    streamMap(out, state.profiles, streamProfile);
    out.key("version");
    out.integer(state.version);
    out.endObject();
}

}  // namespace

std::string SyncState::encoded() const {
    // Builds the whole text in memory and returns it with take().
    json::PrettyStream out(true);
    streamState(out, *this);
    return out.take();
}

void SyncState::encode(const std::function<void(std::string_view)>& sink) const {
    // Sends the output through sink in pieces; finish() follows the last value.
    json::PrettyStream out(true, sink);
    streamState(out, *this);
    out.finish();
}

}  // namespace quendral
