// Fuzz target: a DBF file (and, after the split marker, its memo file)
// opened and scanned: every record forward and backward, every field read
// in every form, memos included.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/dbf/table.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

void readFields(dbf::Table& t) {
    for (int i = 0; i < t.fieldCount(); ++i) {
        dbf::Field f = t.field(i);
        (void)f.raw();
        try {
            (void)f.value();
            (void)f.num();
            (void)f.day();
            (void)f.log();
            if (f.info().type == 'C' || f.info().isMemo()) (void)f.str();
        } catch (const xb::Error&) {
            // a damaged memo or value: reported, the scan goes on
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [dbfBytes, memoBytes] = fuzz::split(data, size);
    const std::string dbfPath = fuzz::scratch() + "/t.dbf";
    fuzz::writeFile(dbfPath, dbfBytes);
    for (const char* ext : {"/t.fpt", "/t.dbt"}) {
        std::string p = fuzz::scratch() + ext;
        if (memoBytes.empty()) std::filesystem::remove(p);
        else fuzz::writeFile(p, memoBytes);
    }
    try {
        auto t = dbf::Table::open(dbfPath, {true, true, "DBFNTX"});
        std::uint32_t n = t->recCount();
        std::uint32_t steps = 0;
        for (t->goTop(); !t->eof() && steps <= n + 1; t->skip(), ++steps) readFields(*t);
        steps = 0;
        for (t->goBottom(); !t->bof() && steps <= n + 1; t->skip(-1), ++steps) readFields(*t);
        for (std::uint32_t r : {0u, 1u, n / 2, n, n + 1, n + 2}) {
            t->goTo(r);
            readFields(*t);
        }
        (void)t->count();
    } catch (const xb::Error&) {
        // refused with an error naming the file: the expected outcome
    }
    return 0;
}
