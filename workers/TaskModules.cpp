#include "workers/TaskModules.h"

#include "workers/DataModuleBackup.h"
#include "workers/DataModuleSQL.h"
#include "workers/DataModuleZalaczniki.h"

namespace orvix {

void RegisterTaskModules() {
    RegisterDataModuleSQL();
    RegisterDataModuleBackup();
    RegisterDataModuleZalaczniki();
}

}  // namespace orvix
