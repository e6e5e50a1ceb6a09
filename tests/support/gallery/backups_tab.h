#pragma once

#include <string>

#include "core/model/backup_store.h"
#include "tests/support/gallery/gallery_scene.h"

namespace quendral::testing {

// A profile's automatic backups over four days from 2025-03-10, every other
// one with the reference's copy, and a pinned snapshot, the newest.
void writeSampleBackups(const BackupStore& store, const std::string& profileID);

// The Backups tab at its width over a temporary backups folder: a target and
// a reference profile to choose from, the target's automatic backups (some
// with the reference's copy) under a pinned snapshot, which is the newest and
// selected.
enum class BackupsScene {
    listed,
    notConnected,       // after "Restore in the profile…" with the profile's browser closed
    unfinishedRestore,  // after a restore that stopped halfway
    pausedByRestore,    // at a start after a restore that was cut short
    empty,              // a Safari reference without targets
};
SceneView backupsTab(BackupsScene scene = BackupsScene::listed);

}  // namespace quendral::testing
