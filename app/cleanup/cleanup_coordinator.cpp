// The port has no code of its own; its meta-object is built with this source.
#include "app/cleanup/cleanup_coordinator.h"
