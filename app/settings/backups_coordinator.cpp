#include "app/settings/backups_coordinator.h"
