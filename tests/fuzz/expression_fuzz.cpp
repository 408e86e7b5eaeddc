// Fuzz target: the expression compiler on arbitrary text. Every text is
// parsed and dumped; one that compiles is evaluated against an in-memory
// stand-in for the work areas (two areas, a few fields, one row each), and
// run through TYPE() and BLOQ(). FERASE is replaced by a harmless function
// so that no text can remove a file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/date.h"
#include "tests/xbase/fake_workspace.h"

namespace {

xbtest::FakeWorkspace& workspace() {
    static xbtest::FakeWorkspace* ws = [] {
        auto* w = new xbtest::FakeWorkspace;
        int fac = w->open("FAC", {"FAC_NETO", "FAC_FECHA", "FAC_TIPO", "FAC_OK"});
        w->append(fac, {xb::Value::number(1234.5, 12, 2), xb::Value::date(xb::date::fromYmd(2021, 3, 4)),
                        xb::Value::text("FC"), xb::Value::logical(true)});
        int cli = w->open("CLI", {"CLI_CODIGO", "CLI_NOMBRE"});
        w->append(cli, {xb::Value::text("C001  "), xb::Value::text("PEREZ LUIS")});
        w->select(fac);
        xb::functions().add("FERASE", [](std::span<const xb::Value>) { return xb::Value::number(-1); });
        return w;
    }();
    return *ws;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;  // a filter text is never near a megabyte
    std::string_view text(reinterpret_cast<const char*>(data), size);
    xbtest::FakeWorkspace& ws = workspace();
    xb::rt().reset();
    xb::rt().setDataSource(&ws);
    ws.select(1);
    try {
        auto tree = xb::parse(text);
        (void)xb::dump(*tree);
    } catch (const xb::Error&) {
    }
    try {
        xb::Expression e = xb::Expression::compile(text);
        (void)e.eval();
        (void)e.eval();  // bound once, evaluated again
    } catch (const xb::Error&) {
    }
    try {
        (void)xb::TYPE(text);
    } catch (const xb::Error&) {
    }
    try {
        xb::BlockPtr b = xb::BLOQ(text);
        (void)xb::EVAL(b);
    } catch (const xb::Error&) {
    }
    xb::rt().reset();
    return 0;
}
