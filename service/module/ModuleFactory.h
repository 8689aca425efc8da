// Which task module serves which task type. Task modules register a maker for their TYP;
// the worker thread creates the module of its task through CreateTaskModule.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"
#include "service/module/TaskTypes.h"

namespace orvix {

class TdmBase;
class thWokerBase;
class TClock;

// The scheduler's list of user tables, "id=NAME" per line; each worker gets a snapshot.
using TTableList = std::vector<AnsiString>;

// What a task module is created with (owner none).
struct TModuleArgs {
    TConfig config;
    int options = 0;        // the task's OPCJE
    int notifications = 0;  // POWIADAMIANIE
    AnsiString parameters;  // the task's PARAMETRY text
    thWokerBase* worker = nullptr;
    std::shared_ptr<const TTableList> tables;
    std::shared_ptr<TClock> clock;  // empty: the system clock
};

using TaskModuleMaker = std::function<std::unique_ptr<TdmBase>(const TModuleArgs& args)>;

// Replaces an earlier maker of the same type. Thread-safe.
void RegisterTaskModule(TaskType task_type, TaskModuleMaker maker);
void UnregisterTaskModule(TaskType task_type);
// The module of that type; nullptr when no module serves it.
std::unique_ptr<TdmBase> CreateTaskModule(TaskType task_type, const TModuleArgs& args);

}  // namespace orvix
