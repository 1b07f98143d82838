#include "core/platform/Memory.h"
