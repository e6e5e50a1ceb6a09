/*
 * Defines the abstract sync tree source's destructor outside the class.
 */
#include "app/menu/sync_tree_model.h"

namespace quendral {

SyncTreeSource::~SyncTreeSource() = default;

}  // namespace quendral
