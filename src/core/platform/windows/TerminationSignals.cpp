#include "core/platform/TerminationSignals.h"
