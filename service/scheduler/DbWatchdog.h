// The watchdog lives with the task modules, which bound their own writes with it.
#pragma once

#include "service/module/DbWatchdog.h"
