#include "workers/TaskModules.h"

#include "workers/DataModuleBackup.h"
#include "workers/DataModuleEksport.h"
#include "workers/DataModuleImport.h"
#include "workers/DataModuleMailer.h"
#include "workers/DataModulePascalScript.h"
#include "workers/DataModuleResponder.h"
#include "workers/DataModuleSQL.h"
#include "workers/DataModuleWydrukiNarzedzia.h"
#include "workers/DataModuleZalaczniki.h"
#include "workers/ProgramTasks.h"

namespace orvix {

void RegisterTaskModules() {
    RegisterDataModuleSQL();
    RegisterProgramTasks();
    RegisterDataModuleEksport();
    RegisterDataModuleImport();
    RegisterDataModulePascalScript();
    RegisterDataModuleWydrukiNarzedzia();
    RegisterDataModuleMailer();
    RegisterDataModuleBackup();
    RegisterDataModuleZalaczniki();
    RegisterDataModuleResponder();
}

}  // namespace orvix
