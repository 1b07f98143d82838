#include "core/platform/Topology.h"
