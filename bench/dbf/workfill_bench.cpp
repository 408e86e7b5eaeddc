// What filling a work table costs: the appends and field writes of a
// report that builds a work table of about 150,000 rows (INFEDOCL's
// statement table: nine fields, one tag on CODCLI+DTOS(FECHA_FAC)), each
// case set against the plain fill of the same rows without an index,
// measured in the same run.
//
// Cases (Arg: the rows; REPORTES_BENCH_ROWS sets them, default 150000):
//   BM_FillPlain       exclusive open, no index: append and nine FIELDPUTs a row
//   BM_FillThenIndex   the plain fill, then INDEX ON over the filled table
//   BM_FillIndexed     the same rows into a table opened exclusive with its
//                      tag, kept up at every row (a work table's fill)
//   BM_FillShared      the indexed fill in a shared open under the file lock
//                      (a work table other programs may read)
// Counters:
//   anon_MiB        the rise of anonymous memory (RssAnon) over the fill
//   rows_per_s      rows filled a second
//   time_vs_plain   the case's time per fill over the plain fill's
//   anon_vs_build   the case's rise over that of the fill with INDEX ON
//                   after it, whose rise is the tag's keys (what keeping the
//                   tag up at every row, and being ready to take the rows
//                   back should the index not take them, hold beyond that)
// The take-back keeps nothing per row appended in a row, so the indexed
// fill's figures over the plain one's are those of the keys' upkeep.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>

#include "bench/support/anon_memory.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/table.h"
#include "platform/xbase/date.h"

namespace {

namespace fs = std::filesystem;
using xb::Value;

std::int64_t rows() {
    const char* e = std::getenv("REPORTES_BENCH_ROWS");
    const long n = e ? std::atol(e) : 0;
    return n > 0 ? n : 150000;
}

const dbf::Structure kStructure = {
    {"NUMERO_FAC", 'C', 8, 0}, {"FECHA_PAG", 'D', 8, 0},  {"FECHA_FAC", 'D', 8, 0},
    {"CODCLI", 'C', 8, 0},     {"NUMERO_PAG", 'C', 8, 0}, {"TIPO_DOCUM", 'C', 2, 0},
    {"MONTO", 'N', 12, 2},     {"SLD_ANTER", 'N', 12, 2}, {"TIPO_PAGO", 'C', 9, 0}};
const char* const kKey = "CODCLI+DTOS(FECHA_FAC)";

enum class Kind { Plain, Indexed, ThenIndex, Shared };

// A fresh folder per fill, gone after it.
struct Scratch {
    fs::path dir;
    explicit Scratch(int n) {
        dir = fs::temp_directory_path() /
              ("workfill-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The table made empty (with its tag for the indexed cases); the fill is
// what is timed.
std::string prepare(const Scratch& s, Kind kind) {
    dbf::installIndexDrivers();  // the production index opens with the table
    const std::string table = (s.dir / "EDCTA.DBF").string();
    dbf::Table::create(table, kStructure);
    if (kind == Kind::Indexed || kind == Kind::Shared) {
        auto t = dbf::Table::open(table, {.shared = false});
        dbf::indexOnTag(*t, kKey, "EDO1");
        t->commit();
    }
    return table;
}

// One fill of `n` rows; customers and dates spread as a statement's are.
void fill(const std::string& table, Kind kind, std::int64_t n) {
    dbf::OpenOptions o;
    o.shared = kind == Kind::Shared;
    auto t = dbf::Table::open(table, o);
    if (kind == Kind::Shared && !t->lockFile()) throw std::runtime_error("file lock refused");
    if ((kind == Kind::Indexed || kind == Kind::Shared) && t->orderCount() != 1)
        throw std::runtime_error("the production index did not open");
    const xb::DayNumber day0 = xb::date::fromYmd(2025, 1, 1);
    char text[16];
    for (std::int64_t i = 0; i < n; ++i) {
        if (!t->append()) throw std::runtime_error("append refused");
        std::snprintf(text, sizeof text, "%08lld", static_cast<long long>(i));
        t->put(0, Value::text(text));
        t->put(1, Value::date(day0 + static_cast<int>(i % 365)));
        t->put(2, Value::date(day0 + static_cast<int>((i * 7) % 365)));
        std::snprintf(text, sizeof text, "C%07lld", static_cast<long long>((i * 7919) % 900));
        t->put(3, Value::text(text));
        t->put(4, Value::text(text));
        t->put(5, Value::text(i % 3 ? "FC" : "CR"));
        t->put(6, Value::number(static_cast<double>(i % 100000) / 7.0, 12, 2));
        t->put(7, Value::number(static_cast<double>(i % 5000), 12, 2));
        t->put(8, Value::text("PAGO/FC"));
    }
    if (kind == Kind::ThenIndex) dbf::indexOnTag(*t, kKey, "EDO1");
    t->commit();
}

struct Figures {
    double seconds = 0;
    double anon = 0;
};
// The reference figures of the run, by rows: the plain fill's, the fill
// with INDEX ON after it.
std::map<std::int64_t, Figures>& figures(Kind kind) {
    static std::map<Kind, std::map<std::int64_t, Figures>> f;
    return f[kind];
}

void run(benchmark::State& state, Kind kind) {
    const std::int64_t n = state.range(0);
    double seconds = 0, anon = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scratch s(round++);
        const std::string table = prepare(s, kind);
        malloc_trim(0);
        bench_memory::SelfAnonPeak peak;
        const long base = bench_memory::rssAnonKb();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        fill(table, kind, n);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        anon = std::max(anon, static_cast<double>(peak.peakKb() - base) / 1024.0);
        state.ResumeTiming();
    }
    seconds /= static_cast<double>(state.iterations());
    state.counters["anon_MiB"] = anon;
    state.counters["rows_per_s"] = static_cast<double>(n) / seconds;
    figures(kind)[n] = {seconds, anon};
    if (kind == Kind::Plain) return;
    const Figures plain = figures(Kind::Plain)[n], build = figures(Kind::ThenIndex)[n];
    if (plain.seconds > 0) state.counters["time_vs_plain"] = seconds / plain.seconds;
    if (build.anon > 0) state.counters["anon_vs_build"] = anon / build.anon;
}

void BM_FillPlain(benchmark::State& s) { run(s, Kind::Plain); }
void BM_FillThenIndex(benchmark::State& s) { run(s, Kind::ThenIndex); }
void BM_FillIndexed(benchmark::State& s) { run(s, Kind::Indexed); }
void BM_FillShared(benchmark::State& s) { run(s, Kind::Shared); }

}  // namespace

BENCHMARK(BM_FillPlain)->Arg(rows())->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FillThenIndex)->Arg(rows())->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FillIndexed)->Arg(rows())->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FillShared)->Arg(rows())->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
