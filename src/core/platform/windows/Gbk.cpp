#include "core/platform/Gbk.h"
