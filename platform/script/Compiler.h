// Compiles script text into the node tree of a Program.
#pragma once

#include <string_view>

#include "platform/script/Nodes.h"

namespace orvix::script {

struct CompileError {
    std::string message;
    int line = 0, col = 0;
};

// Returns null and fills err on failure. Script globals get slots after the registered ones.
std::unique_ptr<Program> CompileProgram(Engine::Impl& impl, std::string_view text, CompileError& err);

}  // namespace orvix::script
