#include "core/platform/Devices.h"
