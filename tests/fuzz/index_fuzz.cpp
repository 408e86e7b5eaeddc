// Fuzz target: an index file (CDX, or NTX when built with FUZZ_NTX) opened
// over a small valid table; every order walked forward and backward through
// the order and through the table, and sought with keys of every type.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

#ifdef FUZZ_NTX
constexpr const char* kIndexName = "/i.ntx";
#else
constexpr const char* kIndexName = "/i.cdx";
#endif

// Bound on the steps of one walk: far more than the table's keys.
constexpr int kMaxSteps = 200;

void walk(dbf::Order& o) {
    int n = 0;
    for (std::uint32_t r = o.first(); r && n < kMaxSteps; r = o.next()) ++n;
    n = 0;
    for (std::uint32_t r = o.last(); r && n < kMaxSteps; r = o.prev()) ++n;
    (void)o.position();
    (void)o.keyCount();
    std::uint32_t run[8];
    (void)o.upcomingRun(1, run, 8);
    (void)o.upcomingRun(-1, run, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string tablePath = [] {
        // Nobody else writes these files: a disagreement is refused at
        // once instead of being looked at again for seconds, and every
        // order is checked whole before it is walked.
        dbf::settings().staleWait = std::chrono::milliseconds(0);
        dbf::installIndexDrivers();
        std::string p = fuzz::scratch() + "/t.dbf";
        fuzz::makeIndexTable(p);
        return p;
    }();
    const std::string indexPath = fuzz::scratch() + kIndexName;
    fuzz::writeFile(indexPath, std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        auto t = dbf::Table::open(tablePath, {true, true, "DBFNTX"});
#ifdef FUZZ_NTX
        dbf::openNtxIndex(*t, indexPath);
#else
        dbf::openIndex(*t, indexPath);
#endif
        const xb::Value keys[] = {xb::Value::text("A"), xb::Value::text("B10"), xb::Value::text(""),
                                  xb::Value::text("ZZZZZZZZZZ"), xb::Value::number(12.25, 10, 2),
                                  xb::Value::number(-1e300), xb::Value::date(xb::date::fromYmd(2020, 1, 7)),
                                  xb::Value::emptyDate(), xb::Value::logical(true)};
        for (int i = 1; i <= t->orderCount(); ++i) {
            try {
                dbf::Order& o = t->order(i);
                walk(o);
                t->setOrder(i);
                int n = 0;
                for (t->goTop(); !t->eof() && n < kMaxSteps; t->skip()) ++n;
                n = 0;
                for (t->goBottom(); !t->bof() && n < kMaxSteps; t->skip(-1)) ++n;
                for (const xb::Value& k : keys) {
                    try {
                        t->seek(k);
                        t->seek(k, true);
                        t->seek(k, false, true);
                        (void)o.seek(k);
                        (void)o.seekLast(k);
                        (void)o.cursorMatches(k);
                    } catch (const xb::Error&) {
                        // a key of another type: refused with an error
                    }
                }
                for (std::uint32_t r : {1u, 5u, 12u}) {
                    t->goTo(r);
                    o.sync(r);
                    (void)o.position();
                }
            } catch (const xb::Error&) {
                // a damaged tag: refused, the other tags still get walked
            }
        }
    } catch (const xb::Error&) {
        // refused with an error naming the file: the expected outcome
    }
    return 0;
}
