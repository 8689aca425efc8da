// Script text is untrusted input: compiling any bytes must end in success or a compile error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/script/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::script::Engine engine;
    engine.Compile(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
