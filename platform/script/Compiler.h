// Compiles script text into the node tree of a Program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Nodes.h"

namespace orvix::script {

struct CompileError {
    std::string message;
    int line = 0, col = 0;
};

// Returns null and fills err on failure. Script globals get slots after the registered ones.
std::unique_ptr<Program> CompileProgram(Engine::Impl& impl, std::string_view text, CompileError& err);
// The same, with host expressions compiled as functions in the scope of the script's globals;
// expr_errors[i] gets the message of an expression that does not compile (its slot stays null).
std::unique_ptr<Program> CompileProgram(Engine::Impl& impl, std::string_view text,
                                        const std::vector<std::string>& expressions,
                                        std::vector<std::string>& expr_errors, CompileError& err);

}  // namespace orvix::script
