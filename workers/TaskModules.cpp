#include "workers/TaskModules.h"

#include "workers/DataModulePascalScript.h"
#include "workers/DataModuleSQL.h"
#include "workers/DataModuleWydrukiNarzedzia.h"

namespace orvix {

void RegisterTaskModules() {
    RegisterDataModuleSQL();
    RegisterDataModulePascalScript();
    RegisterDataModuleWydrukiNarzedzia();
}

}  // namespace orvix
