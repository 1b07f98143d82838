#include "core/platform/Display.h"
