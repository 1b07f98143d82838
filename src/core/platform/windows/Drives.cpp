#include "core/platform/Drives.h"
