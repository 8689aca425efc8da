// A task module for tests only, registered for a spare TYP. Its PARAMETRY text tells it what
// to do, as "key=value" pieces separated by ';':
//   result=N      the result DoWork returns (default 0)
//   info=, warn=, err=   texts added to the worker's accumulators
//   progress=N    one progress report before the end
//   loop=1        runs until asked to stop, then returns the worker's stop result
//   deaf=1        ignores stop requests until the test releases it (ReleaseDeafModules)
//   block=1       runs a long statement on its connection (ended only by a cancel)
//   throw=TEXT    raises an error from DoWork
//   badconfig=1   its configuration check fails
//   connectfail=N its first N connection attempts fail
#pragma once

#include "service/module/BaseUnit.h"
#include "service/module/TaskTypes.h"

namespace orvix::testing {

// A type no real module serves.
inline constexpr TaskType kProbeType = static_cast<TaskType>(50);

void RegisterProbeModule(TaskType task_type = kProbeType);
void ReleaseDeafModules();
// A new test starts with deaf modules deaf again and no starts counted.
void ResetProbeState();
// Modules of this process that have entered DoWork.
int ProbeStarts();

}  // namespace orvix::testing
