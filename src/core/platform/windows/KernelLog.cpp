#include "core/platform/KernelLog.h"
