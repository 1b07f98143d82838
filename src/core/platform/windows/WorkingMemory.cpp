#include "core/platform/WorkingMemory.h"
