#include "core/platform/Console.h"
