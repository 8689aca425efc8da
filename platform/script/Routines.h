// Every routine a script can call, with its parameters' names: the functions (the run-time
// library's and the hosts', owner empty) and the methods and constructors of every class, the
// engine's own classes too. For checks that run over all of them (those that take a file's name).
#pragma once

#include <string>
#include <vector>

#include "platform/script/Engine.h"

namespace orvix::script {

struct RoutineParams {
    std::string owner;
    std::string name;
    std::vector<std::string> params;
};
std::vector<RoutineParams> DescribeRoutines(Engine& engine);

}  // namespace orvix::script
