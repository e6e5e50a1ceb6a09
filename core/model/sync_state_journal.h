#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/sync_state.h"

namespace quendral {

// What a run's batches change in the state between two whole saves of
// state.json, appended to a file beside it ("state.json.journal"), so that
// recording a batch costs what the batch changes rather than the whole state.
// One line per entry: a checksum of the line's JSON, a space, the JSON. The
// first line names the state.json the entries extend (its size and
// checksum); beside any other state.json the journal is stale and counts for
// nothing, so a file written whole without it can never have it replayed
// over it.
struct SyncStateJournal {
    // Which state.json the entries extend.
    struct Base {
        std::uint64_t size = 0;
        std::uint64_t checksum = 0;

        static Base of(std::string_view bytes);
        friend bool operator==(const Base&, const Base&) = default;
    };

    // One profile's change: its in-flight record afterwards (absent when
    // none), the links it touched (absent: removed), the URLs refused so far.
    struct Entry {
        std::string profileID;
        std::optional<InFlightApply> inFlight;
        TextMap<std::optional<LinkRecord>> links;
        std::vector<std::string> rejectedURLs;

        friend bool operator==(const Entry&, const Entry&) = default;

        // False, leaving the state as it was, when the state has no such profile.
        bool applyTo(SyncState& state) const;
    };

    // Why a replay left entries out; those it applied before stand.
    struct Dropped {
        enum class Reason {
            stale,    // it extends another state file: none of it counts
            damaged,  // a line that does not read: torn, damaged, too long, or for a profile the file lacks
        };
        Reason reason = Reason::stale;
        // damaged: the first entry left out, counted from 1; 0 for the base line.
        std::size_t entry = 0;

        friend bool operator==(const Dropped&, const Dropped&) = default;
    };

    // What a replay did.
    struct Replay {
        std::size_t applied = 0;
        std::optional<Dropped> dropped;  // none when every line it holds was applied

        friend bool operator==(const Replay&, const Replay&) = default;
    };

    // A change as it is written: a view of what the profile holds, so that
    // recording a batch copies none of it. An entry is written as one.
    struct Change {
        std::string_view profileID;
        const InFlightApply* inFlight = nullptr;
        // The links touched, each once and in key order: its record, or null when removed.
        std::vector<std::pair<std::string_view, const LinkRecord*>> links;
        const std::vector<std::string>* rejectedURLs = nullptr;

        Change(std::string_view profileID, const std::optional<InFlightApply>& inFlight,
               const std::vector<std::string>& rejectedURLs);
        Change(const Entry& entry);  // NOLINT: converting on purpose
    };

    // How much longer than the bytes before it (the state file and the
    // journal up to it) an entry may be. An entry holds one batch's records:
    // before the request leaves, the creations it carries; after the reply,
    // the links it made or changed, with the browser's texts from the reply
    // (at most 64 MiB, the most the browser may send) beside the reference's
    // from the request (at most 1 MiB, the most the browser takes). What else
    // an entry holds (the profile's refused URLs, the links a removal ends)
    // the bytes before it hold already. Twice the largest reply leaves room.
    static constexpr std::size_t defaultEntryAllowance = std::size_t{128} << 20;

    std::filesystem::path url;
    // A longer line is no entry: replay stops there as at a damaged one,
    // without reading on for its end.
    std::size_t entryAllowance = defaultEntryAllowance;

    // The journal of a state file: its name with ".journal" appended, beside it.
    static SyncStateJournal beside(const std::filesystem::path& stateFile);

    // The base named by the journal's first line; none without a journal or
    // with a first line that does not read.
    std::optional<Base> base() const;
    // Appends one entry and, when `synced`, syncs the journal to disk before
    // returning. A journal over another base is started afresh. Throws
    // files::FileError, after taking back what it wrote.
    void append(const Base& base, const Change& change, bool synced = true) const;
    // Applies to `state` the entries written over the state file `stateBytes`,
    // in order, up to the first that does not read: a torn last entry (the
    // application stopped while writing it) or a damaged one (its checksum or
    // its content wrong, or longer than entryAllowance allows), whose change
    // and every one after it are left out. Returns how many it applied, and
    // why it left any out. A missing or empty journal applies nothing and
    // drops nothing; a stale one applies nothing and is read no further than
    // its first line; entries are read one at a time. A journal that cannot
    // be read throws files::FileError.
    Replay replay(std::string_view stateBytes, SyncState& state) const;
    // Throws files::FileError, except for a journal that is not there.
    void remove() const;
};

}  // namespace quendral
