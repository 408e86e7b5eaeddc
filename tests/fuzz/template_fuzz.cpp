// Fuzz target: the print engine's template parser on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/printengine/template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        pe::Template t = pe::parseTemplate(text, "FUZZ.RPT");
        (void)t.band(pe::BandKind::Detail);
        (void)t.formula("X");
    } catch (const pe::TemplateError&) {
    }
    return 0;
}
