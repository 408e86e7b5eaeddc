// A tag over a million keys: the build (from the table's records, and from
// keys alone), a million random exact seeks, and a full skip through the
// order set against a sequential scan of the table. Peak memory is reported
// as the process's maximum resident size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "bench/dbfindex/dbfheader.h"

namespace {

constexpr std::uint32_t kRows = 1000000;
constexpr int kCodeLen = 10;

double peakMiB() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The table: CODE C(10) random (with shared prefixes), AMOUNT N(12,2).
struct Data {
    std::string dir;
    std::string dbf;
    std::vector<std::string> codes;

    Data() {
        dir = (std::filesystem::temp_directory_path() / ("dbfindex-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        dbf = dir + "/BENCH.DBF";
        std::mt19937 rng(42);
        codes.resize(kRows);
        for (auto& c : codes) {
            char b[16];
            std::snprintf(b, sizeof b, "%02u%08u", static_cast<unsigned>(rng() % 40), static_cast<unsigned>(rng() % 100000000));
            c.assign(b, kCodeLen);
        }
        // Written byte by byte: a dBase III header, two fields, the records.
        int recLen = 0;
        const std::string h = bench::dbfHeader(
            kRows, {{"CODE", 'C', kCodeLen, 0}, {"AMOUNT", 'N', 12, 2}}, recLen);
        std::ofstream f(dbf, std::ios::binary | std::ios::trunc);
        f.write(h.data(), static_cast<std::streamsize>(h.size()));
        std::string rec(static_cast<std::size_t>(recLen), ' ');
        for (std::uint32_t r = 0; r < kRows; ++r) {
            std::memcpy(&rec[1], codes[r].data(), kCodeLen);
            char amt[16];
            std::snprintf(amt, sizeof amt, "%12.2f", (static_cast<double>(r % 100000) - 50000) / 7.0);
            std::memcpy(&rec[1 + kCodeLen], amt, 12);
            f.write(rec.data(), recLen);
        }
        f.put(0x1A);
    }
    ~Data() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Data& data() {
    static Data d;
    return d;
}

std::unique_ptr<dbf::Table> openTable() {
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = "DBFCDX";
    return dbf::Table::open(data().dbf, o);
}

// INDEX ON CODE TAG over the table: every key through the compiled key
// expression, sorted, written bottom-up.
void BM_BuildTagFromTable(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        std::filesystem::remove(d.dir + "/BENCH.cdx");
        auto t = openTable();
        dbf::indexOnTag(*t, "CODE", "CODE");
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_BuildTagFromTable)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The index's own share: keys given directly (no record reads).
void BM_BuildTagFromKeys(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        auto f = dbf::CdxFile::create(d.dir + "/KEYS.CDX");
        dbf::KeyBinding b;
        b.key = [&d](std::uint32_t r) {
            return r == 0 ? xb::Value::text(std::string(kCodeLen, ' ')) : xb::Value::text(d.codes[r - 1]);
        };
        b.recordCount = [] { return kRows; };
        f->addTag("CODE", "CODE", {}, b);
    }
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_BuildTagFromKeys)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A million random exact seeks through the table (the order's first use
// reads the file).
void BM_RandomSeeks(benchmark::State& state) {
    Data& d = data();
    auto t = openTable();
    if (t->orderCount() == 0) dbf::indexOnTag(*t, "CODE", "CODE");
    t->setOrder(1);
    std::mt19937 rng(7);
    std::vector<xb::Value> keys;
    keys.reserve(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) keys.push_back(xb::Value::text(d.codes[rng() % kRows]));
    std::size_t found = 0;
    for (auto _ : state) {
        for (const xb::Value& k : keys) found += t->seek(k) ? 1 : 0;
    }
    if (found != static_cast<std::size_t>(kRows) * static_cast<std::size_t>(state.iterations())) state.SkipWithError("a seek missed");
    state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_RandomSeeks)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The order alone (no record read): seeks and a walk through every key.
void BM_RandomSeeksOrderOnly(benchmark::State& state) {
    Data& d = data();
    auto t = openTable();
    if (t->orderCount() == 0) dbf::indexOnTag(*t, "CODE", "CODE");
    dbf::Order& o = t->order(1);
    std::mt19937 rng(7);
    std::vector<xb::Value> keys;
    keys.reserve(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) keys.push_back(xb::Value::text(d.codes[rng() % kRows]));
    std::size_t found = 0;
    for (auto _ : state) {
        for (const xb::Value& k : keys) found += o.seek(k).found ? 1 : 0;
    }
    if (found != static_cast<std::size_t>(kRows) * static_cast<std::size_t>(state.iterations())) state.SkipWithError("a seek missed");
    state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomSeeksOrderOnly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SkipOrderOnly(benchmark::State& state) {
    auto t = openTable();
    if (t->orderCount() == 0) dbf::indexOnTag(*t, "CODE", "CODE");
    dbf::Order& o = t->order(1);
    o.keyCount();
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (std::uint32_t r = o.first(); r; r = o.next()) sum += r;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkipOrderOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The first use of a tag after the open: its keys read from the file.
void BM_FirstUseReadsTag(benchmark::State& state) {
    {
        auto t = openTable();
        if (t->orderCount() == 0) dbf::indexOnTag(*t, "CODE", "CODE");
    }
    std::uint32_t keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = openTable();
        state.ResumeTiming();
        keys = t->order(1).keyCount();
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    if (keys != kRows) state.SkipWithError("keys missing");
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstUseReadsTag)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Skip through the whole order, reading the code of every record (the tag's
// keys already read: its first use is measured above).
void BM_SkipInOrder(benchmark::State& state) {
    auto t = openTable();
    if (t->orderCount() == 0) dbf::indexOnTag(*t, "CODE", "CODE");
    t->setOrder(1);
    t->order(1).keyCount();
    auto code = t->field("CODE");
    std::size_t n = 0;
    for (auto _ : state) {
        for (t->goTop(); !t->eof(); t->skip()) n += code.raw()[0] == '0';
    }
    benchmark::DoNotOptimize(n);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkipInOrder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same scan in record order, for comparison.
void BM_SequentialScan(benchmark::State& state) {
    auto t = openTable();
    t->setOrder(0);
    auto code = t->field("CODE");
    std::size_t n = 0;
    for (auto _ : state) {
        for (t->goTop(); !t->eof(); t->skip()) n += code.raw()[0] == '0';
    }
    benchmark::DoNotOptimize(n);
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequentialScan)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct Setup {
    Setup() { dbf::installIndexDrivers(); }
} setup;

}  // namespace

BENCHMARK_MAIN();
