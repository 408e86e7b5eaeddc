// Fuzz target: the settings file reader and writer on an arbitrary file:
// keys read as text and typed, a key written, and read back.
#include <cstddef>
#include <cstdint>

#include "core/settings.h"
#include "platform/xbase/error.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch() + "/VURUZORE.Ini";
    fuzz::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        core::Settings s(path);
        (void)s.readString("VURUZORE", "FECHA", "01/01/2000");
        (void)s.readString("General", "Empresa", "");
        (void)s.readString("", "", " x ");
        (void)s.Get("VURUZORE", "Año", xb::Value::number(2020, 4, 0));
        (void)s.Get("Impresion", "Vista", xb::Value::logical(true));
        (void)s.Get("Impresion", "Puerto", xb::Value::text("LPT1"));
        s.writeString("VURUZORE", "FECHA", "15/06/2021");
        // A key written is read back as written.
        if (s.writeString("Nueva", "Clave", "valor") && s.readString("Nueva", "Clave", "") != "valor")
            __builtin_trap();
    } catch (const core::SettingsError&) {
    } catch (const xb::Error&) {
    }
    return 0;
}
