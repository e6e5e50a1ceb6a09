#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/running/sync_runner.h"
#include "tests/support/fake_profile_client.h"

namespace quendral::testing {

// One point where the application could die or lose its connection while it
// writes: before a request, after the browser ran it but before the reply, in
// the middle of a batch, before or after a save, in the middle of a save that
// appends to the state's journal.
struct Stop {
    enum class At { nothing, beforeRequest, afterRequest, midBatch, beforeSave, afterSave, midAppend };
    // What of an appended entry reaches the disk: its first half, all but its last byte.
    enum class Tear { half, allButLastByte };
    At at = At::nothing;
    int index = 0;  // of the request, the apply request or the save, counted over every hooked operation
    FakeProfileClient::Cut cut{};
    Tear tear = Tear::half;

    std::string name() const;
};

// Counts the events of the runners and clients it is hooked to, in the order
// they happen, and throws Interrupted at the one its stop names.
class Stopper {
public:
    // `profileID`: whose in-flight record counts as recorded.
    explicit Stopper(Stop stop, std::string profileID) : stop_(stop), profileID_(std::move(profileID)) {}

    // Where one operation started: its first request, apply request and save
    // (all 0 when value-initialised).
    struct Start {
        int request;
        int apply;
        int save;
    };

    // Hooks the runner of one operation (which marks where it starts), then
    // each of its clients.
    void hook(SyncRunner& runner);
    void hook(FakeProfileClient& client);

    bool fired() const { return fired_; }
    // Whether an in-flight record reached the file before the stop.
    bool inFlightSavedBeforeStop() const { return inFlightSaved_; }
    int requests() const { return requests_; }
    int saves() const { return saves_; }
    const std::vector<std::size_t>& applySizes() const { return applySizes_; }
    const std::vector<FakeProfileClient::Kind>& kinds() const { return kinds_; }
    const std::vector<Start>& starts() const { return starts_; }

    // Every stop of what this stopper counted from `from` on: before and
    // after each request and each save, both tears of each appending save,
    // and each apply cut after every operation but its last, with its result
    // kept, lost, or kept without the last operation. `lostResults`: only the stops that lose a batch's
    // result (after an apply ran, cuts whose result is lost or incomplete).
    std::vector<Stop> everyStop(Start from = {}, bool lostResults = false) const;

private:
    bool armed(Stop::At at, int index);

    Stop stop_;
    std::string profileID_;
    bool fired_ = false;
    bool inFlightSaved_ = false;
    int requests_ = 0;
    int afterIndex_ = 0;
    int saves_ = 0;
    std::uintmax_t journalBefore_ = 0;
    std::vector<bool> appended_;  // by save: whether it appended to the journal
    std::vector<std::size_t> applySizes_;
    std::vector<FakeProfileClient::Kind> kinds_;
    std::vector<Start> starts_;
};

}  // namespace quendral::testing
