/*
 * Defines the setup source's out-of-line destructor.
 */
#include "app/setup/setup_model.h"

namespace quendral {

SetupSource::~SetupSource() = default;

}  // namespace quendral
