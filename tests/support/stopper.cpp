/*
 * Hooks into a runner's state store and a fake profile client to count requests, applied batches
 * and saves, and throws Interrupted at the single stop chosen in stop_. everyStop lists every
 * point seen since a recorded start, and armed lets the chosen stop fire only once. A midAppend
 * stop truncates the journal to leave a torn entry; a midBatch stop makes the client cut its next
 * apply after some operations.
 */
#include "tests/support/stopper.h"

#include <filesystem>
#include <sstream>

namespace quendral::testing {

std::string Stop::name() const {
    std::ostringstream out;
    // Indexed by Stop::At, so this order must follow the enum's.
    const char* names[] = {"nothing",     "before request", "after request", "in batch",
                           "before save", "after save",     "in save"};
    out << names[static_cast<int>(at)] << " " << index;
    if (at == At::midAppend) out << (tear == Tear::half ? " half written" : " but its last byte");
    if (at == At::midBatch) {
        out << " after " << cut.afterOperations << (cut.resultStored ? " kept" : " unkept")
            << (cut.lastUnrecorded ? " last unnoted" : "");
    }
    return out.str();
}

void Stopper::hook(SyncRunner& runner) {
    // Remembers where this runner's counts begin, so everyStop can list only the points after that
    // start.
    starts_.push_back({requests_, static_cast<int>(applySizes_.size()), saves_});
    std::filesystem::path journal = runner.stateStore.journal().url;
    auto journalSize = [journal] {
        std::error_code absent;
        std::uintmax_t size = std::filesystem::file_size(journal, absent);
        return absent ? 0 : size;
    };
    runner.stateStore.beforeSave = [this, journalSize](const SyncState&) {
        // The size before the save lets afterSave tell whether the save appended and by how much.
        journalBefore_ = journalSize();
        if (armed(Stop::At::beforeSave, saves_)) throw Interrupted();
    };
    runner.stateStore.afterSave = [this, journal, journalSize](const SyncState& state) {
        int index = saves_++;
        std::uintmax_t size = journalSize();
        // Only saves that grew the journal get midAppend stops in everyStop.
        appended_.push_back(size > journalBefore_);
        if (armed(Stop::At::midAppend, index)) {
            // Stopped while the entry was written: only part of it is there.
            std::uintmax_t entry = size - journalBefore_;
            // E.g. a 100-byte entry keeps 50 bytes for half and 99 for all but the last byte.
            std::filesystem::resize_file(journal, journalBefore_ + (stop_.tear == Stop::Tear::half ? entry / 2 : entry - 1));
            throw Interrupted();
        }
        auto profile = state.profiles.find(profileID_);
        // Noted only while no stop has fired.
        if (!fired_ && profile != state.profiles.end() && profile->second.inFlight) inFlightSaved_ = true;
        if (armed(Stop::At::afterSave, index)) throw Interrupted();
    };
}

void Stopper::hook(FakeProfileClient& client) {
    client.beforeRequest = [this, &client](const FakeProfileClient::Request& request) {
        int index = requests_++;
        kinds_.push_back(request.kind);
        if (request.kind == FakeProfileClient::Kind::apply) {
            int apply = static_cast<int>(applySizes_.size());
            applySizes_.push_back(request.operations.size());
            // The cut is set before the request is sent, so the client applies only part of this
            // batch.
            if (armed(Stop::At::midBatch, apply)) client.cutNextApply = stop_.cut;
        }
        if (armed(Stop::At::beforeRequest, index)) throw Interrupted();
        // afterRequest has no index of its own and uses the one stored here.
        afterIndex_ = index;
    };
    client.afterRequest = [this](const FakeProfileClient::Request&) {
        if (armed(Stop::At::afterRequest, afterIndex_)) throw Interrupted();
    };
}

std::vector<Stop> Stopper::everyStop(Start from, bool lostResults) const {
    std::vector<Stop> stops;
    // With lostResults, only points where an apply's result may be lost are listed: after apply
    // requests, and cuts that leave the result unkept or the last operation unnoted; saves are
    // skipped.
    for (int i = from.request; i < requests_; ++i) {
        if (!lostResults) stops.push_back({Stop::At::beforeRequest, i});
        if (!lostResults || kinds_[static_cast<std::size_t>(i)] == FakeProfileClient::Kind::apply) {
            stops.push_back({Stop::At::afterRequest, i});
        }
    }
    for (int i = from.save; i < saves_ && !lostResults; ++i) {
        stops.push_back({Stop::At::beforeSave, i});
        stops.push_back({Stop::At::afterSave, i});
        if (appended_[static_cast<std::size_t>(i)]) {
            for (Stop::Tear tear : {Stop::Tear::half, Stop::Tear::allButLastByte}) {
                stops.push_back({Stop::At::midAppend, i, {}, tear});
            }
        }
    }
    for (auto apply = static_cast<std::size_t>(from.apply); apply < applySizes_.size(); ++apply) {
        // Cuts run from 1 to size-1 operations, so a batch of 3 gives 2 cut points with three
        // variants each, and a batch of 0 or 1 gives none.
        for (int ran = 1; ran < static_cast<int>(applySizes_[apply]); ++ran) {
            for (FakeProfileClient::Cut cut :
                 {FakeProfileClient::Cut{ran, true, false}, FakeProfileClient::Cut{ran, false, false},
                  FakeProfileClient::Cut{ran, true, true}}) {
                if (!lostResults || !cut.resultStored || cut.lastUnrecorded) {
                    stops.push_back({Stop::At::midBatch, static_cast<int>(apply), cut});
                }
            }
        }
    }
    return stops;
}

bool Stopper::armed(Stop::At at, int index) {
    // After the first match, every later call returns false.
    if (fired_ || stop_.at != at || stop_.index != index) return false;
    fired_ = true;
    return true;
}

}  // namespace quendral::testing
