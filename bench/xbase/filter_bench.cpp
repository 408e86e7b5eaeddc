// A compiled five-condition record filter of the shape the reports build,
// evaluated over 1,000,000 in-memory fixed-width records (a stand-in for the
// table engine's record buffer); reports evaluations per second.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/datasource.h"

namespace {

// Each iteration evaluates the filter once per record, so items processed is iterations times this
// count.
constexpr std::size_t kRecords = 1000000;

// The globals declared in the benchmark give each cRgo_* variable here its value.
const char* kFilter =
    ".t. .and.DTOS(FAC->FAC_FECHA) >= DTOS(cRgo_I1) .and. DTOS(FAC->FAC_FECHA) <= DTOS(cRgo_F1)"
    " .and. ALLTRIM(FAC->FAC_CODVEN)==ALLTRIM(cRgo_C2)"
    " .and. FAC->FAC_TIPO $'FC,DB,CR' "
    " .and. FAC->FAC_ESTADO <> 'A'";

// The documents table as the engine holds it: fixed-width records (text
// fields as bytes, dates as day numbers), one current record.
struct Record {
    // Text fields are fixed width with no terminator; field indexes follow kNames, not this member
    // order.
    char tipo[2];
    char numero[8];
    char codcli[8];
    char codven[4];
    char estado[1];
    xb::DayNumber fecha;
    double neto;
};

// Serves area 1 (alias FAC in either case) from `rows[current]`; other areas report no fields.
class RecordTable final : public xb::DataSource {
public:
    std::vector<Record> rows;
    // The filter reads whichever record `current` names, so it must be set before each test.
    std::size_t current = 0;

    int selectedArea() const override { return selected_; }
    int areaOf(std::string_view alias) const override { return alias == "FAC" || alias == "fac" ? 1 : 0; }
    void select(int area) override { selected_ = area; }
    // The name is upper-cased and compared with kNames, so "fac_fecha" gives 3.
    int fieldIndex(int area, std::string_view name) const override {
        if (area != 1) return -1;
        for (int i = 0; i < 7; ++i)
            if (equalNoCase(name, kNames[i])) return i;
        return -1;
    }
    int fieldCount(int area) const override { return area == 1 ? 7 : -1; }
    // The area argument is ignored; indexes 3 and 6 are not text and return false.
    bool fieldText(int, int index, std::string_view& out) const override {
        const Record& r = rows[current];
        switch (index) {
        case 0: out = std::string_view(r.tipo, 2); return true;
        case 1: out = std::string_view(r.numero, 8); return true;
        case 2: out = std::string_view(r.codcli, 8); return true;
        case 4: out = std::string_view(r.codven, 4); return true;
        case 5: out = std::string_view(r.estado, 1); return true;
        default: return false;
        }
    }
    // Index 3 is the date and 6 a number (width 14, 2 decimals); an unknown index leaves `out`
    // unchanged.
    void readField(int area, int index, xb::Value& out) const override {
        const Record& r = rows[current];
        std::string_view sv;
        if (index == 3) out.setDate(r.fecha);
        else if (index == 6) out.setNumber(r.neto, 14, 2);
        else if (fieldText(area, index, sv)) out.setText(sv);
    }
    xb::Value getField(int area, int index) const override {
        xb::Value v;
        readField(area, index, v);
        return v;
    }
    // Writes are ignored; the records are read-only here.
    void putField(int, int, const xb::Value&) override {}
    std::uint64_t generation() const override { return 1; }

private:
    static constexpr const char* kNames[7] = {"FAC_TIPO", "FAC_NUMERO", "FAC_CODCLI", "FAC_FECHA",
                                              "FAC_CODVEN", "FAC_ESTADO", "FAC_NETO"};
    // Only `a` is upper-cased, so `b` must already be upper case, as kNames is.
    static bool equalNoCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
        return true;
    }
    int selected_ = 1;
};

struct Store {
    RecordTable table;
    // The fields cycle independently. Record 10 gets tipo "CR", vendor "V3  ", estado 'C' and date
    // 2023-01-11, which fails the date range starting 2023-03-01. Dates repeat every 730 days.
    Store() {
        static const char* const tipos[] = {"FC", "DB", "CR", "NE"};
        static const char estados[] = {'P', 'C', 'A'};
        xb::DayNumber first = xb::date::fromYmd(2023, 1, 1);
        table.rows.resize(kRecords);
        for (std::size_t i = 0; i < kRecords; ++i) {
            Record& r = table.rows[i];
            char buf[32];
            std::memcpy(r.tipo, tipos[i % 4], 2);
            std::snprintf(buf, sizeof buf, "%08zu", i % 100000000);
            std::memcpy(r.numero, buf, 8);
            std::snprintf(buf, sizeof buf, "%08zu", i % 5000);
            std::memcpy(r.codcli, buf, 8);
            // The vendor number is left-justified in three columns, so i%7 == 3 gives "V3  ",
            // which ALLTRIM matches against "V3  " from CRGO_C2.
            std::snprintf(buf, sizeof buf, "V%-3zu", i % 7);
            std::memcpy(r.codven, buf, 4);
            r.estado[0] = estados[i % 3];
            r.fecha = first + static_cast<xb::DayNumber>(i % 730);
            r.neto = static_cast<double>(i % 1000);
        }
    }
};

Store& store() {
    // A function-local static builds the million records once, outside every timed loop, even when
    // the benchmark body runs several times.
    static Store s;
    return s;
}

void BM_CompiledFilter(benchmark::State& state) {
    Store& s = store();
    xb::rt().setDataSource(&s.table);
    xb::rt().declareGlobal("CRGO_I1", xb::Value::date(xb::date::fromYmd(2023, 3, 1)));
    xb::rt().declareGlobal("CRGO_F1", xb::Value::date(xb::date::fromYmd(2024, 9, 30)));
    xb::rt().declareGlobal("CRGO_C2", xb::Value::text("V3  "));
    xb::rt().declareGlobal("CRGO_I2", xb::Value::text("00001"));
    xb::BlockPtr filter = xb::BLOQ(kFilter);
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (std::size_t r = 0; r < kRecords; ++r) {
            s.table.current = r;
            // The test result adds 0 or 1; `matched` is reset each iteration, so the counter
            // reports one pass.
            matched += filter->test();
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRecords));
    state.counters["matched"] = static_cast<double>(matched);
    // kIsIterationInvariantRate multiplies by iterations and divides by elapsed time, giving
    // records evaluated per second.
    state.counters["evals_per_s"] =
        benchmark::Counter(static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompiledFilter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
