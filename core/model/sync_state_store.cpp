/*
 * Loads and saves the sync state as state.json plus the journal beside it. load reads the file
 * whole, decodes it, then replays over it the journal entries written against exactly those bytes.
 * save streams the encoded state into an atomic writer while computing the size and checksum of
 * what it wrote, which is the Base a later saveChange must pass so its entries count over this
 * file. File errors from either path become SyncStateError.
 */
#include "core/model/sync_state_store.h"

#include <cerrno>

#include "core/model/bridge.h"
#include "core/model/fast_state_reader.h"
#include "core/support/atomic_file.h"
#include "core/support/checksum.h"
#include "core/support/json_reader.h"

namespace quendral {
namespace {

constexpr const char* unknownFormat = "unknown format";

SyncState read(const std::string& bytes) {
    // The fast reader's result is used when it yields one; otherwise the general JSON parse reads
    // the same bytes.
    if (auto state = FastStateReader::read(bytes, bytes.capacity())) return std::move(*state);
    return SyncState::fromJson(json::parse(bytes));
}

SyncState decode(const std::string& bytes) {
    try {
        SyncState state = read(bytes);
        // A state of any other version ends like bytes that fail to parse: unreadable with
        // "unknown format", the parser's own message dropped.
        if (state.version == SyncState::currentVersion) return state;
    } catch (const json::JsonReadError&) {
    } catch (const nlohmann::json::exception&) {
    }
    throw SyncStateError(SyncStateError::Kind::unreadable, unknownFormat);
}

}  // namespace

SyncStateError::SyncStateError(Kind kind, std::string text, std::optional<std::filesystem::path> journal)
    : std::runtime_error((kind == Kind::unreadable ? "sync state unreadable: " : "sync state not saved: ") +
                         (journal ? journal->string() + ": " : std::string()) + text),
      kind(kind),
      text(std::move(text)),
      journal(std::move(journal)) {}

std::filesystem::path SyncStateStore::defaultURL(const UserPaths& paths) {
    return Bridge::supportDirectory(paths) / "state.json";
}

SyncState SyncStateStore::load() const {
    std::string bytes;
    try {
        bytes = files::readFile(url);
    } catch (const files::FileError& error) {
        // The first sync on a computer starts here; nothing is created.
        if (error.code == ENOENT) return SyncState();
        throw SyncStateError(SyncStateError::Kind::unreadable, error.description());
    }
    SyncState state = decode(bytes);
    SyncStateJournal journal = this->journal();
    SyncStateJournal::Replay replayed;
    try {
        // The replay is matched against the exact bytes just read, so a journal written over any
        // other state.json applies nothing; only a journal that cannot be opened or read fails the
        // load, naming the journal.
        replayed = journal.replay(bytes, state);
    } catch (const files::FileError& error) {
        throw SyncStateError(SyncStateError::Kind::unreadable, error.description(), journal.url);
    }
    // Dropped entries do not fail the load: the state with the entries applied before them is
    // returned.
    if (replayed.dropped && journalDropped) journalDropped(*replayed.dropped);
    return state;
}

SyncStateJournal::Base SyncStateStore::save(const SyncState& state) const {
    if (beforeSave) beforeSave(state);
    SyncStateJournal::Base written;
    try {
        files::AtomicFileWriter file(url);
        Checksum checksum;
        // Size and checksum are taken over the same pieces the file receives, so the returned Base
        // equals Base::of over the committed file.
        state.encode([&](std::string_view piece) {
            file.write(piece);
            checksum.add(piece);
            written.size += piece.size();
        });
        written.checksum = checksum.value();
        SyncStateJournal journal = this->journal();
        // A journal over these very bytes would count again should it outlive
        // the rename below; it goes first, which loses nothing, as the file
        // being replaced holds the same.
        if (journal.base() == written) {
            journal.remove();
            files::syncFolder(url.parent_path());
        }
        file.commit();
        if (afterReplace) afterReplace(state);
        // Should this removal fail, the new file is already in place and the leftover journal,
        // naming other bytes, replays as stale.
        journal.remove();
    } catch (const files::FileError& error) {
        std::filesystem::path journal = this->journal().url;
        // The journal is named only when the failing path is the journal's; a failure on
        // state.json leaves it unset.
        throw SyncStateError(SyncStateError::Kind::writeFailed, error.description(),
                             error.path == journal ? std::optional(journal) : std::nullopt);
    }
    if (afterSave) afterSave(state);
    return written;
}

void SyncStateStore::saveChange(const SyncStateJournal::Base& base, const SyncState& state,
                                const SyncStateJournal::Change& change, bool synced) const {
    if (beforeSave) beforeSave(state);
    try {
        journal().append(base, change, synced);
    } catch (const files::FileError& error) {
        throw SyncStateError(SyncStateError::Kind::writeFailed, error.description(), journal().url);
    }
    if (afterSave) afterSave(state);
}

}  // namespace quendral
