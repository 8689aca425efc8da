// A program a test starts in the background, its standard output and errors in a file: its pid
// for signals and /proc, a bounded wait for its end, and a kill when the test leaves it running.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace orvix::test {

class SpawnedProgram {
public:
    // argv[0] is a path; env entries ("NAME=value") are set over the test's own environment, and
    // an entry "NAME" alone removes that variable.
    SpawnedProgram(const std::vector<std::string>& argv, const std::filesystem::path& output,
                   const std::vector<std::string>& env = {});
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Running() const { return pid_ != 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int sig) const;
    // The exit code, 128 + the signal of a killed program, -1 when it has not ended in time.
    int Wait(int timeout_ms = orvix::testing::kWaitMs);
    std::string Output() const;
    // Processor time (user and system, every thread) the program has used: so far while it runs,
    // in all once it has ended. A loaded machine stretches the wall clock, not this.
    int64_t CpuMs() const;

private:
    pid_t pid_ = 0;
    std::filesystem::path output_;
    int64_t ended_cpu_ms_ = 0;
};

// The first process below `pid` (children, their children, ...) whose command name is `comm`; 0
// when there is none.
pid_t FindDescendant(pid_t pid, const std::string& comm);

// bubblewrap's arguments for a read-only view of the machine without its /tmp: each folder of the
// root bound on its own (links made as links), so that the mounts the test peers make and drop under
// /tmp meanwhile (the containers' shared memory) cannot fail the view's setup. The caller adds /tmp
// (a tmpfs) and binds the folders under it that the program needs.
std::vector<std::string> BwrapRootWithoutTmp();

}  // namespace orvix::test
