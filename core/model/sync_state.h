#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/chrome_node_ref.h"
#include "core/model/sync_reference.h"
#include "core/support/compact_text.h"
#include "core/support/dates.h"
#include "core/support/json_fwd.h"
#include "core/support/text_key.h"

namespace quendral {

// Maps keyed by ids and client references: canonically equivalent keys are one key.
template <typename Value>
using TextMap = std::map<std::string, Value, CanonicalLess>;

// One reference item linked to one browser node, with what both looked like
// when the link was last confirmed. A state holds one per bookmark, so the
// texts are compact, and the browser's texts share the reference's when they
// are the same bytes (as they mostly are).
struct LinkRecord {
    CompactText chromeID;
    CompactText safariTitle;
    std::optional<CompactText> safariURL;  // absent for a folder
    CompactText chromeTitle;
    std::optional<CompactText> chromeURL;  // absent for a folder
    std::optional<double> chromeDateAdded;  // milliseconds since 1970

    LinkRecord() = default;
    LinkRecord(CompactText chromeID, CompactText safariTitle, std::optional<CompactText> safariURL,
               CompactText chromeTitle, std::optional<CompactText> chromeURL,
               std::optional<double> chromeDateAdded = std::nullopt);

    // The browser's texts held once with the reference's where they are the
    // same bytes; the constructor does it, code that sets texts one by one
    // calls it after.
    void shareEqualTexts();
    // Sets the browser's texts, sharing the reference's where they are the
    // same bytes without making a copy first.
    void setChromeTexts(std::string_view title, std::optional<std::string_view> url);

    friend bool operator==(const LinkRecord&, const LinkRecord&) = default;

    static LinkRecord fromJson(const json::Value& value);
    json::Ordered toJson() const;
    // The same object with its keys sorted, straight into the stream.
    void write(json::PrettyStream& out) const;
};

// The two roots of a profile that syncs write to.
struct TargetFolders {
    std::string bookmarksBar;
    std::string other;
    bool syncsWithAccount = false;

    friend bool operator==(const TargetFolders&, const TargetFolders&) = default;

    static TargetFolders fromJson(const json::Value& value);
    json::Ordered toJson() const;
};

// One reference item that a create operation of an apply request is to make.
// Its texts are copied into every record of the batch and every link made
// from it: compact, so that each copy shares them, and what was sent the same
// block as the reference's text where the two are alike.
struct PendingCreation {
    std::string safariID;
    CompactText safariTitle;
    std::optional<CompactText> safariURL;
    ChromeNodeRef parent;
    CompactText sentTitle;
    std::optional<CompactText> sentURL;

    // What was sent held once with the reference's texts where they are the same bytes.
    void shareEqualTexts();

    friend bool operator==(const PendingCreation&, const PendingCreation&) = default;

    static PendingCreation fromJson(const json::Value& value);
    json::Ordered toJson() const;
};

// An apply request that was sent and whose outcome is not recorded yet.
struct InFlightApply {
    std::string requestID;
    TextMap<PendingCreation> pending;       // by client reference
    TextMap<std::int64_t> positions;        // client reference -> index of its create in the batch
    std::int64_t lastKnownID = std::numeric_limits<std::int64_t>::max();

    friend bool operator==(const InFlightApply&, const InFlightApply&) = default;

    static InFlightApply fromJson(const json::Value& value);
    json::Ordered toJson() const;
    // The same object with its keys sorted, straight into the stream.
    void write(json::PrettyStream& out) const;
};

// What is remembered between syncs, per browser profile (state.json).
struct SyncState {
    static constexpr int currentVersion = 1;

    struct Profile {
        TextMap<LinkRecord> links;  // reference item id -> link
        std::optional<TargetFolders> targets;
        std::optional<InFlightApply> inFlight;
        bool pendingAdoption = false;
        std::vector<std::string> rejectedURLs;
        std::vector<std::string> approvedRemovals;
        TextMap<TextMap<LinkRecord>> parkedLinks;  // "local" or "account" -> links
        bool inherited = false;
        std::optional<Date> lastSync;
        std::optional<std::string> reference;  // raw value of a SyncReference
        std::optional<TextMap<std::vector<std::string>>> structure;
        bool twoWay = false;

        // The reference this entry was built against; Safari unless `reference`
        // is a valid profile reference.
        SyncReference syncReference() const;

        friend bool operator==(const Profile&, const Profile&) = default;

        // Absent keys take their defaults.
        static Profile fromJson(const json::Value& value);
        json::Ordered toJson() const;
    };

    int version = currentVersion;
    TextMap<Profile> profiles;  // by profile id

    SyncState() = default;
    explicit SyncState(TextMap<Profile> profiles) : profiles(std::move(profiles)) {}

    friend bool operator==(const SyncState&, const SyncState&) = default;

    // "profiles" and "version" required; the version is read, not checked.
    static SyncState fromJson(const json::Value& value);
    json::Ordered toJson() const;
    // The text of state.json: toJson written pretty-printed, with sorted keys
    // and "/" escaped, but straight from the values, for a file that grows
    // with every bookmark.
    std::string encoded() const;
    // The same text handed to `sink` in pieces as it is made, so that the
    // file can take it without the whole text standing in memory.
    void encode(const std::function<void(std::string_view)>& sink) const;
};

}  // namespace quendral
