/*
 * Prints toward-reference outcomes, and drives a reference browser profile and its target
 * profiles, which share one state file and one backup folder. A run syncs a target from the
 * reference browser's current tree, using that target's two-way flag. A push runs toward the
 * reference, with a fresh client over the target's browser and another over the reference's
 * browser, so what it writes lands in the reference that later runs read. Every operation moves
 * `now` on by a minute and builds a fresh runner. A copied world deep-copies every browser and the
 * state file, so its operations leave the original untouched.
 */
#include "tests/support/two_way_world.h"

#include <ostream>
#include <stdexcept>

#include "core/model/sync_state_store.h"

namespace quendral {

void PrintTo(const TowardReferenceOutcome& outcome, std::ostream* out) {
    // Checks the alternatives in turn; an outcome that is none of the four listed prints as
    // referenceHasTwoCopies.
    if (const auto* applied = outcome.as<TowardReferenceOutcome::Applied>()) {
        const SyncSummary& summary = applied->summary;
        *out << "applied {" << summary.added << ", " << summary.updated << ", " << summary.moved << ", "
             << summary.removed << "}";
    } else if (const auto* waiting = outcome.as<TowardReferenceOutcome::NeedsConfirmation>()) {
        *out << "needsConfirmation " << ConfirmationRequest::reasonName(waiting->request.reason);
    } else if (outcome.as<TowardReferenceOutcome::Unchanged>()) {
        *out << "unchanged";
    } else if (outcome.as<TowardReferenceOutcome::WaitsForSync>()) {
        *out << "waitsForSync";
    } else {
        *out << "referenceHasTwoCopies";
    }
}

}  // namespace quendral

namespace quendral::testing {

TwoWayWorld::TwoWayWorld(const ChromeBookmarks& referenceTree)
    : reference_(std::make_unique<FakeBrowser>(referenceTree, testCanonicalURL)) {}

// Clients are not copied: each operation makes its own.
TwoWayWorld::TwoWayWorld(const TwoWayWorld& start)
    : limits(start.limits),
      batchLimits(start.batchLimits),
      thisMac(start.thisMac),
      now(start.now),
      reference_(std::make_unique<FakeBrowser>(*start.reference_)) {
    // Each target gets a browser of its own, copied from the original's, so runs in the copy never
    // reach the original world's browsers.
    for (const auto& [id, target] : start.targets_) {
        targets_.emplace(id, Target{std::make_unique<FakeBrowser>(*target.browser), target.twoWay});
    }
    if (std::filesystem::exists(start.stateFile())) std::filesystem::copy_file(start.stateFile(), stateFile());
}

void TwoWayWorld::addTarget(const std::string& id, const ChromeBookmarks& tree, bool twoWay) {
    // Adding an existing ID replaces its browser and its two-way flag.
    targets_.insert_or_assign(id, Target{std::make_unique<FakeBrowser>(tree, testCanonicalURL), twoWay});
}

FakeBrowser& TwoWayWorld::browser(const std::string& id) const {
    // Checked first, so referenceID always names the reference browser here; any other unknown ID
    // throws.
    if (id == referenceID) return *reference_;
    auto found = targets_.find(id);
    if (found == targets_.end()) throw std::invalid_argument("no profile " + id);
    return *found->second.browser;
}

// Unlike SyncWorld, no chromeOnly setting is given, so the runner keeps that field's default.
SyncRunner TwoWayWorld::runner() const {
    return SyncRunner{.stateStore = SyncStateStore(stateFile()),
                      .backupStore = BackupStore(backupFolder()),
                      .planner = SafariToChromePlanner(limits),
                      .batchLimits = batchLimits,
                      .thisMac = thisMac};
}

// value() fails the call when the reference tree cannot be taken as a reference.
SafariBookmarks TwoWayWorld::reference() const { return SafariBookmarks::fromReference(reference_->tree()).value(); }

SyncResult TwoWayWorld::run(const std::string& target, const SyncConsent& consent, const Setup& setup) {
    now += std::chrono::minutes(1);
    // Read once before the run, so the run sees the reference as it stands at this moment.
    SafariBookmarks safari = reference();
    SyncRunner fresh = runner();
    targetClient_ = std::make_unique<FakeProfileClient>(browser(target));
    // A run has no reference client, so lastReferenceClient() is null afterwards and setup gets
    // nullptr.
    referenceClient_.reset();
    if (setup) setup(fresh, *targetClient_, nullptr);
    // An unknown target has already thrown in browser(); referenceID passes that check but has no
    // entry, so at() throws here.
    return fresh.run(target, safari, SyncReference::profile(referenceID), *targetClient_, consent,
                     targets_.at(target).twoWay, now);
}

TowardReferenceOutcome TwoWayWorld::push(const std::string& target, const SyncConsent& consent, const Setup& setup) {
    now += std::chrono::minutes(1);
    SyncRunner fresh = runner();
    targetClient_ = std::make_unique<FakeProfileClient>(browser(target));
    // Over the world's own reference browser, so a push's changes are there for the next run's
    // reference().
    referenceClient_ = std::make_unique<FakeProfileClient>(*reference_);
    if (setup) setup(fresh, *targetClient_, referenceClient_.get());
    return fresh.runTowardReference(target, *targetClient_, referenceID, *referenceClient_, consent, now);
}

// Confirms without removing copies.
SyncResult TwoWayWorld::runConfirmed(const std::string& target) {
    SyncResult result = run(target);
    const auto* waiting = result.outcome.as<SyncOutcome::NeedsConfirmation>();
    if (!waiting) return result;
    return run(target, SyncConsent::confirming(waiting->request, false));
}

// As runConfirmed, with the push's own confirmation request.
TowardReferenceOutcome TwoWayWorld::pushConfirmed(const std::string& target) {
    TowardReferenceOutcome outcome = push(target);
    const auto* waiting = outcome.as<TowardReferenceOutcome::NeedsConfirmation>();
    if (!waiting) return outcome;
    return push(target, SyncConsent::confirming(waiting->request, false));
}

SyncState TwoWayWorld::state() const { return SyncStateStore(stateFile()).load(); }

// A profile the state has never stored gives nullopt.
std::optional<SyncState::Profile> TwoWayWorld::stored(const std::string& profile) const {
    SyncState loaded = state();
    auto found = loaded.profiles.find(profile);
    if (found == loaded.profiles.end()) return std::nullopt;
    return found->second;
}

// Backups of every profile share one folder; this lists only those of `profile`.
std::vector<std::filesystem::path> TwoWayWorld::backups(const std::string& profile) const {
    return BackupStore(backupFolder()).backups(profile);
}

}  // namespace quendral::testing
