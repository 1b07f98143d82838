#include "core/platform/Threads.h"
