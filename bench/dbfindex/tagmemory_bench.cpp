// Time and peak memory of one seek in a large tag and of a walk through it,
// at two table sizes, each set against a plain scan of the same table in the
// same run. The tag is a product order (ten-byte codes, a few hundred
// records per code, as a movements table has), so a walk steps over runs of
// equal keys that span many pages.
//
// Memory is the rise of the process's peak resident size over what it held
// before the case (the peak is reset through /proc/self/clear_refs before
// each case), in MiB. Counters:
//   peak_MiB      that rise
//   time_vs_scan  the case's time per iteration over the scan's
//   peak_vs_scan  the case's rise over the scan's (the scan keeps one block
//                 of records, so this stays near 1 when the case's memory
//                 does not follow the table's size)
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "platform/dbf/cdx.h"
#include "platform/dbf/table.h"
#include "bench/dbfindex/dbfheader.h"

namespace {

constexpr int kCodeLen = 10;
constexpr std::uint32_t kRowsPerCode = 400;

// A line of /proc/self/status, in KiB ("VmRSS", "VmHWM").
double statusKiB(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::stod(line.substr(n + 1));
    return 0;
}

// Measures the rise of the peak resident size over a stretch of work.
struct PeakRise {
    double base = 0;
    PeakRise() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // peak := current
        base = statusKiB("VmRSS");
    }
    double mib() const { return (statusKiB("VmHWM") - base) / 1024.0; }
};

// The table of one size: CODE C(10), DAY C(8), AMOUNT N(12,2), NOTE C(100),
// with a production index of one tag on CODE.
struct Data {
    std::string dir;
    std::string dbf;
    std::uint32_t rows = 0;

    explicit Data(std::uint32_t n) : rows(n) {
        dir = (std::filesystem::temp_directory_path() /
               ("tagmemory-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n)))
                  .string();
        std::filesystem::create_directories(dir);
        dbf = dir + "/MOVES.DBF";
        int recLen = 0;
        const std::string h = bench::dbfHeader(
            n, {{"CODE", 'C', kCodeLen, 0}, {"DAY", 'C', 8, 0}, {"AMOUNT", 'N', 12, 2}, {"NOTE", 'C', 100, 0}}, recLen);
        std::ofstream f(dbf, std::ios::binary | std::ios::trunc);
        f.write(h.data(), static_cast<std::streamsize>(h.size()));
        std::mt19937 rng(42);
        const std::uint32_t codes = std::max<std::uint32_t>(1, n / kRowsPerCode);
        std::string rec(static_cast<std::size_t>(recLen), ' ');
        for (std::uint32_t r = 0; r < n; ++r) {
            char b[32];
            std::snprintf(b, sizeof b, "P%09u", static_cast<unsigned>(rng() % codes));
            std::memcpy(&rec[1], b, kCodeLen);
            std::snprintf(b, sizeof b, "2024%02u%02u", 1 + r % 12, 1 + r % 28);
            std::memcpy(&rec[1 + kCodeLen], b, 8);
            std::snprintf(b, sizeof b, "%12.2f", static_cast<double>(r % 100000) / 7.0);
            std::memcpy(&rec[1 + kCodeLen + 8], b, 12);
            f.write(rec.data(), recLen);
        }
        f.put(0x1A);
        f.close();
        auto t = open();
        dbf::indexOnTag(*t, "CODE", "CODE");
    }
    ~Data() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::unique_ptr<dbf::Table> open() const {
        dbf::OpenOptions o;
        o.shared = false;
        o.driver = "DBFCDX";
        return dbf::Table::open(dbf, o);
    }
};

Data& data(std::uint32_t rows) {
    static std::map<std::uint32_t, std::unique_ptr<Data>> all;
    auto& d = all[rows];
    if (!d) d = std::make_unique<Data>(rows);
    return *d;
}

// The scan's figures per size, for the ratios of the cases after it.
struct Figures {
    double seconds = 0;  // per iteration
    double peak = 0;     // MiB
};
std::map<std::uint32_t, Figures>& scans() {
    static std::map<std::uint32_t, Figures> s;
    return s;
}

void report(benchmark::State& state, std::uint32_t rows, double seconds, double peak) {
    state.counters["peak_MiB"] = peak;
    const Figures& scan = scans()[rows];
    if (scan.seconds > 0) state.counters["time_vs_scan"] = seconds / scan.seconds;
    if (scan.peak > 0) state.counters["peak_vs_scan"] = peak / scan.peak;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A plain scan in record order: open, read every record's amount.
void BM_Scan(benchmark::State& state) {
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    Data& d = data(rows);
    PeakRise rise;
    double sum = 0;
    const double start = now();
    for (auto _ : state) {
        auto t = d.open();
        auto amount = t->field("AMOUNT");
        for (t->goTop(); !t->eof(); t->skip()) sum += amount.num();
    }
    benchmark::DoNotOptimize(sum);
    const double seconds = (now() - start) / static_cast<double>(state.iterations());
    scans()[rows] = {seconds, std::max(rise.mib(), 1.0 / 1024)};
    report(state, rows, seconds, rise.mib());
}

// One seek in the tag after the open, and the record it finds.
void BM_SeekOnce(benchmark::State& state) {
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    Data& d = data(rows);
    const std::uint32_t codes = std::max<std::uint32_t>(1, rows / kRowsPerCode);
    char key[16];
    std::snprintf(key, sizeof key, "P%09u", static_cast<unsigned>(codes / 2));
    PeakRise rise;
    std::size_t found = 0;
    const double start = now();
    for (auto _ : state) {
        auto t = d.open();
        t->setOrder(1);
        found += t->seek(xb::Value::text(key)) ? 1 : 0;
        benchmark::DoNotOptimize(t->field("AMOUNT").num());
    }
    if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("the seek missed");
    report(state, rows, (now() - start) / static_cast<double>(state.iterations()), rise.mib());
}

// A walk through the whole tag after the open, reading every record.
void BM_WalkTag(benchmark::State& state) {
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    Data& d = data(rows);
    PeakRise rise;
    double sum = 0;
    std::uint64_t seen = 0;
    const double start = now();
    for (auto _ : state) {
        auto t = d.open();
        t->setOrder(1);
        auto amount = t->field("AMOUNT");
        for (t->goTop(); !t->eof(); t->skip()) {
            sum += amount.num();
            ++seen;
        }
    }
    benchmark::DoNotOptimize(sum);
    if (seen != std::uint64_t(rows) * state.iterations()) state.SkipWithError("the walk missed records");
    report(state, rows, (now() - start) / static_cast<double>(state.iterations()), rise.mib());
}

// Each size: the scan first (the ratios need it), then the cases.
constexpr std::uint32_t kSmall = 100000;
constexpr std::uint32_t kLarge = 2000000;

BENCHMARK(BM_Scan)->Arg(kSmall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SeekOnce)->Arg(kSmall)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();
BENCHMARK(BM_WalkTag)->Arg(kSmall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Scan)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SeekOnce)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();
BENCHMARK(BM_WalkTag)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

struct Setup {
    Setup() { dbf::installIndexDrivers(); }
} setup;

}  // namespace

BENCHMARK_MAIN();
