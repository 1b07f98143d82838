#include "core/platform/Files.h"
