/*
 * Defines MenuSource's destructor out of line.
 */
#include "app/menu/menu_model.h"

namespace quendral {

MenuSource::~MenuSource() = default;

}  // namespace quendral
