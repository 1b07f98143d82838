#include "core/platform/PhysicalMemory.h"
