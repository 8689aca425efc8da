// A database executor for the mailbox core: one thread with its own connection to the CRM
// database runs the queued jobs in order, with every parameter bound by name.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ai/mailbox/AIMailbox.h"

namespace orvix {

class TAIMbxFbExecutor : public TAIMbxDbExecutor {
public:
    // `database_name` and the DPB lines as platform/db takes them.
    TAIMbxFbExecutor(std::string database_name, std::vector<std::string> params);
    ~TAIMbxFbExecutor() override;
    void Queue(std::shared_ptr<TAIMbxJob> job) override;

private:
    void Run();

    std::string database_name_;
    std::vector<std::string> params_;
    std::mutex lock_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<TAIMbxJob>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvix
