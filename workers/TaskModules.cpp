#include "workers/TaskModules.h"

#include "workers/DataModuleSQL.h"

namespace orvix {

void RegisterTaskModules() { RegisterDataModuleSQL(); }

}  // namespace orvix
