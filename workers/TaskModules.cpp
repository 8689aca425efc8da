#include "workers/TaskModules.h"

#include "workers/DataModuleMailer.h"
#include "workers/DataModuleSQL.h"

namespace orvix {

void RegisterTaskModules() {
    RegisterDataModuleSQL();
    RegisterDataModuleMailer();
}

}  // namespace orvix
