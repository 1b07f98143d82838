#include "core/platform/SystemFacts.h"
