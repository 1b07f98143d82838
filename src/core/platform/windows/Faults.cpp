#include "core/platform/Faults.h"
