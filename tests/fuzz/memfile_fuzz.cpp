// Fuzz target: a memory-variable file read (and restored into the run).
#include <cstddef>
#include <cstdint>

#include "platform/mem/memfile.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch() + "/crystal.mem";
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        auto vars = mem::read(path);
        for (const auto& v : vars) (void)mem::matches(v.name, "CRGO*");
        mem::restore(path);
    } catch (const xb::Error&) {
        // refused with an error naming the file: the expected outcome
    }
    xb::rt().reset();
    return 0;
}
