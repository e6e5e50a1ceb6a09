#include "core/model/sync_state_store.h"

#include <cerrno>

#include "core/model/bridge.h"
#include "core/model/fast_state_reader.h"
#include "core/support/atomic_file.h"
#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

constexpr const char* unknownFormat = "unknown format";

SyncState read(const std::string& bytes) {
    if (auto state = FastStateReader::read(bytes, bytes.capacity())) return std::move(*state);
    return SyncState::fromJson(json::parse(bytes));
}

SyncState decode(const std::string& bytes) {
    try {
        SyncState state = read(bytes);
        if (state.version == SyncState::currentVersion) return state;
    } catch (const json::JsonReadError&) {
    } catch (const nlohmann::json::exception&) {
    }
    throw SyncStateError(SyncStateError::Kind::unreadable, unknownFormat);
}

}  // namespace

SyncStateError::SyncStateError(Kind kind, std::string text)
    : std::runtime_error((kind == Kind::unreadable ? "sync state unreadable: " : "sync state not saved: ") + text),
      kind(kind),
      text(std::move(text)) {}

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
    return decode(bytes);
}

void SyncStateStore::save(const SyncState& state) const {
    if (beforeSave) beforeSave(state);
    try {
        files::createDirectories(url.parent_path());
        files::writeAtomically(url, state.encoded());
    } catch (const files::FileError& error) {
        throw SyncStateError(SyncStateError::Kind::writeFailed, error.description());
    }
    if (afterSave) afterSave(state);
}

}  // namespace quendral
