/*
 * Reads the state file's JSON on demand into a SyncState without building a general tree. Each
 * object kind has a key enum and a KnownName table, and forEachMember passes each listed member to
 * a switch that reads it straight into a typed value. Nested objects repeat the pattern one depth
 * deeper, starting from depth 1 for the top object. Throwing Decline anywhere abandons the whole
 * read, and read then gives nothing.
 */
#include "core/model/fast_state_reader.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/support/dates.h"
#include "core/support/json_on_demand.h"

namespace quendral {
namespace {

using namespace json::onDemand;

// Every member of an object through `read`, at `depth` (the object's own);
// names equal under canonical equivalence are the general reader's to settle.
template <typename Read>
auto members(od::value& value, int depth, Read read) -> TextMap<decltype(read(value, depth))> {
    // The map's value type follows whatever `read` returns, so this one helper serves links,
    // parked links, profiles and structure.
    return memberMap<TextMap<decltype(read(value, depth))>>(value, depth, read);
}

std::vector<std::string> strings(od::value& value, int depth) {
    // Each element is read with `string`; the element depth is ignored because a string holds no
    // nesting.
    return elements(value, depth, [](od::value& item, int) { return string(item); });
}

enum class LinkKey { chromeID, safariTitle, safariURL, chromeTitle, chromeURL, chromeDateAdded };

constexpr KnownName<LinkKey> linkNames[] = {
    {"chromeID", LinkKey::chromeID},       {"safariTitle", LinkKey::safariTitle},
    {"safariURL", LinkKey::safariURL},     {"chromeTitle", LinkKey::chromeTitle},
    {"chromeURL", LinkKey::chromeURL},     {"chromeDateAdded", LinkKey::chromeDateAdded}};

// A string as optionalString reads it, but viewed in the parser's bytes: a
// link's texts go straight into its compact texts.
std::optional<std::string_view> optionalText(od::value& value) {
    // A null member reads as nothing, just as an absent member leaves the optional empty.
    if (isNull(value)) return std::nullopt;
    return json::onDemand::text(value);
}

// The texts stay views into the parser's bytes until the record is built from them.
LinkRecord readLink(od::value& value, int depth) {
    std::optional<std::string_view> chromeID, safariTitle, safariURL, chromeTitle, chromeURL;
    std::optional<double> chromeDateAdded;
    forEachMember(value, depth, linkNames, [&](LinkKey key, od::value& v) {
        switch (key) {
            case LinkKey::chromeID: chromeID = optionalText(v); break;
            case LinkKey::safariTitle: safariTitle = optionalText(v); break;
            case LinkKey::safariURL: safariURL = optionalText(v); break;
            case LinkKey::chromeTitle: chromeTitle = optionalText(v); break;
            case LinkKey::chromeURL: chromeURL = optionalText(v); break;
            case LinkKey::chromeDateAdded: chromeDateAdded = optionalNumber(v); break;
        }
    });
    // chromeID, safariTitle and chromeTitle go through required, while the two URLs and
    // chromeDateAdded go in as read, so a link can still be built when they are missing.
    return {required(chromeID), required(safariTitle), safariURL, required(chromeTitle), chromeURL, chromeDateAdded};
}

TextMap<LinkRecord> readLinks(od::value& value, int depth) {
    return members(value, depth, readLink);
}

enum class TargetKey { bookmarksBar, other, syncsWithAccount };

constexpr KnownName<TargetKey> targetNames[] = {{"bookmarksBar", TargetKey::bookmarksBar},
                                                {"other", TargetKey::other},
                                                {"syncsWithAccount", TargetKey::syncsWithAccount}};

// Unlike a link's texts, the target folder ids are read as owned strings through optionalString.
TargetFolders readTargets(od::value& value, int depth) {
    std::optional<std::string> bar, other;
    std::optional<bool> syncs;
    forEachMember(value, depth, targetNames, [&](TargetKey key, od::value& v) {
        switch (key) {
            case TargetKey::bookmarksBar: bar = optionalString(v); break;
            case TargetKey::other: other = optionalString(v); break;
            case TargetKey::syncsWithAccount: syncs = optionalBool(v); break;
        }
    });
    // All three target members go through required; syncsWithAccount is a bool, not text.
    return {required(std::move(bar)), required(std::move(other)), required(syncs)};
}

enum class ProfileKey {
    links, targets, inFlight, pendingAdoption, rejectedURLs, approvedRemovals, parkedLinks, inherited, lastSync,
    reference, structure, twoWay
};

// Each ProfileKey has exactly one entry here; a key left out of this table would never reach the
// switch.
constexpr KnownName<ProfileKey> profileNames[] = {
    {"links", ProfileKey::links},
    {"targets", ProfileKey::targets},
    {"inFlight", ProfileKey::inFlight},
    {"pendingAdoption", ProfileKey::pendingAdoption},
    {"rejectedURLs", ProfileKey::rejectedURLs},
    {"approvedRemovals", ProfileKey::approvedRemovals},
    {"parkedLinks", ProfileKey::parkedLinks},
    {"inherited", ProfileKey::inherited},
    {"lastSync", ProfileKey::lastSync},
    {"reference", ProfileKey::reference},
    {"structure", ProfileKey::structure},
    {"twoWay", ProfileKey::twoWay}};

SyncState::Profile readProfile(od::value& value, int depth) {
    SyncState::Profile profile;
    forEachMember(value, depth, profileNames, [&](ProfileKey key, od::value& v) {
        // The null check runs before the switch, so a null member of any kind, inFlight and
        // lastSync included, leaves the profile's default in place.
        if (isNull(v)) return;  // absent and null read the same
        switch (key) {
            case ProfileKey::links: profile.links = readLinks(v, depth + 1); break;
            case ProfileKey::targets: profile.targets = readTargets(v, depth + 1); break;
            // A non-null inFlight declines the whole file, whatever its content.
            case ProfileKey::inFlight: throw Decline{};
            case ProfileKey::pendingAdoption: profile.pendingAdoption = take(v.get_bool()); break;
            case ProfileKey::rejectedURLs: profile.rejectedURLs = strings(v, depth + 1); break;
            case ProfileKey::approvedRemovals: profile.approvedRemovals = strings(v, depth + 1); break;
            case ProfileKey::parkedLinks: profile.parkedLinks = members(v, depth + 1, readLinks); break;
            case ProfileKey::inherited: profile.inherited = take(v.get_bool()); break;
            case ProfileKey::lastSync: {
                // The text must parse as ISO 8601; anything else declines the read.
                auto date = dates::parseISO8601(json::onDemand::text(v));
                if (!date) throw Decline{};
                profile.lastSync = *date;
                break;
            }
            case ProfileKey::reference: profile.reference = string(v); break;
            // structure maps each name to a list of strings.
            case ProfileKey::structure: profile.structure = members(v, depth + 1, strings); break;
            case ProfileKey::twoWay: profile.twoWay = take(v.get_bool()); break;
        }
    });
    return profile;
}

enum class StateKey { profiles, version };

constexpr KnownName<StateKey> stateNames[] = {{"profiles", StateKey::profiles}, {"version", StateKey::version}};

SyncState readState(od::object& object) {
    // The top object is depth 1; every nested container counts from here.
    constexpr int depth = 1;
    SyncState state;
    std::optional<std::int64_t> version;
    bool hasProfiles = false;
    forEachMember(object, depth, stateNames, [&](StateKey key, od::value& v) {
        switch (key) {
            case StateKey::profiles:
                // A null profiles member leaves hasProfiles false, so the read declines below
                // exactly as if the member were missing.
                if (isNull(v)) return;
                state.profiles = members(v, depth + 1, readProfile);
                hasProfiles = true;
                break;
            case StateKey::version: version = optionalInteger(v); break;
        }
    });
    // Both members are required: profiles without an integer version, or a version with null
    // profiles, gives nothing. For example, a version of 3000000000 saturates to 2147483647, and
    // -3000000000 saturates to -2147483648.
    if (!hasProfiles || !version) throw Decline{};
    // Out-of-range versions saturate, as the general reader's.
    state.version = *version > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : *version < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                 : static_cast<int>(*version);
    return state;
}

}  // namespace

// Parses `bytes` as a single object and hands it to readState, with `allocated` passed through to
// readObject.
std::optional<SyncState> FastStateReader::read(std::string_view bytes, std::size_t allocated) {
    return json::onDemand::readObject(bytes, allocated, readState);
}

}  // namespace quendral
