#include "core/platform/Time.h"
