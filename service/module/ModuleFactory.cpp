/*
 * Keeps one maker function per task type and calls it to create that type's module; registering a
 * type again replaces its maker, and a type without one gives a null pointer.
 */
#include "service/module/ModuleFactory.h"

#include <map>
#include <mutex>

#include "service/module/BaseUnit.h"

namespace orvix {

namespace {

struct ModuleTable {
    std::mutex mutex;
    std::map<TaskType, TaskModuleMaker> makers;
};

ModuleTable& Table() {
    static ModuleTable* table = new ModuleTable;  // workers may still create modules during exit
    return *table;
}

}  // namespace

void RegisterTaskModule(TaskType task_type, TaskModuleMaker maker) {
    std::lock_guard lock(Table().mutex);
    Table().makers[task_type] = std::move(maker);
}

void UnregisterTaskModule(TaskType task_type) {
    std::lock_guard lock(Table().mutex);
    Table().makers.erase(task_type);
}

std::unique_ptr<TdmBase> CreateTaskModule(TaskType task_type, const TModuleArgs& args) {
    TaskModuleMaker maker;
    {
        std::lock_guard lock(Table().mutex);
        auto it = Table().makers.find(task_type);
        if (it == Table().makers.end()) return nullptr;
        // Copied so that the maker runs with the mutex released: it may then use this table
        // itself, and unregistering the type meanwhile does not destroy it.
        maker = it->second;
    }
    return maker(args);
}

}  // namespace orvix
