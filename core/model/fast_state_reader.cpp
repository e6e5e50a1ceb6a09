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
    enter(depth);
    TextMap<decltype(read(value, depth))> map;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::string name(keyText(field));
        if (!map.emplace(std::move(name), read(field.value(), depth + 1)).second) throw Decline{};
    }
    return map;
}

std::vector<std::string> strings(od::value& value, int depth) {
    enter(depth);
    std::vector<std::string> result;
    for (auto element : take(value.get_array())) {
        od::value item = take(std::move(element));
        result.push_back(string(item));
    }
    return result;
}

std::string requiredString(const std::optional<std::string>& value) {
    if (!value) throw Decline{};
    return *value;
}

enum class LinkKey { chromeID, safariTitle, safariURL, chromeTitle, chromeURL, chromeDateAdded };

LinkRecord readLink(od::value& value, int depth) {
    enter(depth);
    SeenKeys seen;
    std::optional<std::string> chromeID, safariTitle, safariURL, chromeTitle, chromeURL;
    std::optional<double> chromeDateAdded;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::string_view key = keyText(field);
        od::value& v = field.value();
        auto read = [&](LinkKey which, std::optional<std::string>& into) {
            seen.mark(which);
            into = optionalString(v);
        };
        if (key == "chromeID") {
            read(LinkKey::chromeID, chromeID);
        } else if (key == "safariTitle") {
            read(LinkKey::safariTitle, safariTitle);
        } else if (key == "safariURL") {
            read(LinkKey::safariURL, safariURL);
        } else if (key == "chromeTitle") {
            read(LinkKey::chromeTitle, chromeTitle);
        } else if (key == "chromeURL") {
            read(LinkKey::chromeURL, chromeURL);
        } else if (key == "chromeDateAdded") {
            seen.mark(LinkKey::chromeDateAdded);
            chromeDateAdded = optionalNumber(v);
        } else {
            skip(v, depth + 1);
        }
    }
    return {requiredString(chromeID), requiredString(safariTitle), safariURL,
            requiredString(chromeTitle), chromeURL, chromeDateAdded};
}

TextMap<LinkRecord> readLinks(od::value& value, int depth) {
    return members(value, depth, readLink);
}

enum class TargetKey { bookmarksBar, other, syncsWithAccount };

TargetFolders readTargets(od::value& value, int depth) {
    enter(depth);
    SeenKeys seen;
    std::optional<std::string> bar, other;
    std::optional<bool> syncs;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::string_view key = keyText(field);
        od::value& v = field.value();
        if (key == "bookmarksBar") {
            seen.mark(TargetKey::bookmarksBar);
            bar = optionalString(v);
        } else if (key == "other") {
            seen.mark(TargetKey::other);
            other = optionalString(v);
        } else if (key == "syncsWithAccount") {
            seen.mark(TargetKey::syncsWithAccount);
            syncs = optionalBool(v);
        } else {
            skip(v, depth + 1);
        }
    }
    if (!syncs) throw Decline{};
    return {requiredString(bar), requiredString(other), *syncs};
}

enum class ProfileKey {
    links, targets, inFlight, pendingAdoption, rejectedURLs, approvedRemovals, parkedLinks, inherited, lastSync,
    reference, structure, twoWay
};

std::optional<ProfileKey> profileKey(std::string_view name) {
    static constexpr std::pair<std::string_view, ProfileKey> keys[] = {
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
    for (const auto& [text, key] : keys) {
        if (text == name) return key;
    }
    return std::nullopt;
}

SyncState::Profile readProfile(od::value& value, int depth) {
    enter(depth);
    SyncState::Profile profile;
    SeenKeys seen;
    for (auto result : take(value.get_object())) {
        od::field field = take(std::move(result));
        std::optional<ProfileKey> key = profileKey(keyText(field));
        od::value& v = field.value();
        if (!key) {
            skip(v, depth + 1);
            continue;
        }
        seen.mark(*key);
        if (isNull(v)) continue;  // absent and null read the same
        switch (*key) {
            case ProfileKey::links: profile.links = readLinks(v, depth + 1); break;
            case ProfileKey::targets: profile.targets = readTargets(v, depth + 1); break;
            case ProfileKey::inFlight: throw Decline{};
            case ProfileKey::pendingAdoption: profile.pendingAdoption = take(v.get_bool()); break;
            case ProfileKey::rejectedURLs: profile.rejectedURLs = strings(v, depth + 1); break;
            case ProfileKey::approvedRemovals: profile.approvedRemovals = strings(v, depth + 1); break;
            case ProfileKey::parkedLinks: profile.parkedLinks = members(v, depth + 1, readLinks); break;
            case ProfileKey::inherited: profile.inherited = take(v.get_bool()); break;
            case ProfileKey::lastSync: {
                auto date = dates::parseISO8601(json::onDemand::text(v));
                if (!date) throw Decline{};
                profile.lastSync = *date;
                break;
            }
            case ProfileKey::reference: profile.reference = string(v); break;
            case ProfileKey::structure: profile.structure = members(v, depth + 1, strings); break;
            case ProfileKey::twoWay: profile.twoWay = take(v.get_bool()); break;
        }
    }
    return profile;
}

SyncState readState(od::object& object) {
    constexpr int depth = 1;
    SyncState state;
    SeenKeys seen;
    std::optional<std::int64_t> version;
    bool hasProfiles = false;
    for (auto result : object) {
        od::field field = take(std::move(result));
        std::string_view key = keyText(field);
        od::value& v = field.value();
        if (key == "profiles") {
            seen.mark(0);
            if (isNull(v)) continue;
            state.profiles = members(v, depth + 1, readProfile);
            hasProfiles = true;
        } else if (key == "version") {
            seen.mark(1);
            version = optionalInteger(v);
        } else {
            skip(v, depth + 1);
        }
    }
    if (!hasProfiles || !version) throw Decline{};
    // Out-of-range versions saturate, as the general reader's.
    state.version = *version > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : *version < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                 : static_cast<int>(*version);
    return state;
}

}  // namespace

std::optional<SyncState> FastStateReader::read(std::string_view bytes, std::size_t allocated) {
    return json::onDemand::readObject(bytes, allocated, readState);
}

}  // namespace quendral
