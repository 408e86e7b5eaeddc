// What one append costs a writer of a shared table whose production index
// holds three tags (a movements table: product code, date and code, amount),
// at 3,400, 64,000 and 1,000,000 records, in one run.
//
// Each case opens the table shared, appends one record with its fields and
// commits it (the first append of the open), then appends and commits
// kAppends more, one at a time, as a program that records lines does.
// Counters:
//   first_ms       the first append of the open, in milliseconds
//   next_ms        each later append, in milliseconds (their mean)
//   next_vs_small  next_ms over the smallest table's next_ms in this run:
//                  near 1 when a writer pays for the keys it writes and not
//                  for the size of the index
//   first_vs_small the same for the first append
// The table and its index are made anew for each size and are put back as
// they were (the appended records taken off) by no one: every iteration
// appends to what the one before left.
#include <benchmark/benchmark.h>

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
constexpr int kAppends = 50;

struct Data {
    std::string dir;
    std::string dbf;
    std::uint32_t rows = 0;

    explicit Data(std::uint32_t n) : rows(n) {
        dir = (std::filesystem::temp_directory_path() /
               ("append-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n)))
                  .string();
        std::filesystem::create_directories(dir);
        dbf = dir + "/MOVES.DBF";
        int recLen = 0;
        const std::string h = bench::dbfHeader(
            n, {{"CODE", 'C', kCodeLen, 0}, {"DAY", 'C', 8, 0}, {"AMOUNT", 'N', 12, 2}, {"NOTE", 'C', 60, 0}}, recLen);
        std::ofstream f(dbf, std::ios::binary | std::ios::trunc);
        f.write(h.data(), static_cast<std::streamsize>(h.size()));
        std::mt19937 rng(7);
        std::string rec(static_cast<std::size_t>(recLen), ' ');
        for (std::uint32_t r = 0; r < n; ++r) {
            char b[32];
            std::snprintf(b, sizeof b, "P%09u", static_cast<unsigned>(rng() % 5000));
            std::memcpy(&rec[1], b, kCodeLen);
            std::snprintf(b, sizeof b, "20%02u%02u%02u", 20 + r % 5, 1 + r % 12, 1 + r % 28);
            std::memcpy(&rec[1 + kCodeLen], b, 8);
            std::snprintf(b, sizeof b, "%12.2f", static_cast<double>(rng() % 1000000) / 7.0);
            std::memcpy(&rec[1 + kCodeLen + 8], b, 12);
            f.write(rec.data(), recLen);
        }
        f.put(0x1A);
        f.close();
        auto t = open(false);
        dbf::indexOnTag(*t, "CODE", "CODE");
        dbf::indexOnTag(*t, "DAY+CODE", "DAYCODE");
        dbf::indexOnTag(*t, "AMOUNT", "AMOUNT");
    }
    ~Data() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::unique_ptr<dbf::Table> open(bool shared) const {
        dbf::OpenOptions o;
        o.shared = shared;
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

struct Figures {
    double first = 0, next = 0;  // seconds
};
Figures& smallest() {
    static Figures f;
    return f;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void appendOne(dbf::Table& t, std::mt19937& rng, std::uint32_t n) {
    if (!t.append()) throw std::runtime_error("append refused");
    char b[32];
    std::snprintf(b, sizeof b, "P%09u", static_cast<unsigned>(rng() % 5000));
    t.put("CODE", xb::Value::text(b));
    std::snprintf(b, sizeof b, "2025%02u%02u", 1 + n % 12, 1 + n % 28);
    t.put("DAY", xb::Value::text(b));
    t.put("AMOUNT", xb::Value::number(static_cast<double>(rng() % 1000000) / 7.0));
    t.commit();
}

void BM_SharedAppend(benchmark::State& state) {
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    Data& d = data(rows);
    std::mt19937 rng(rows);
    double first = 0, next = 0;
    for (auto _ : state) {
        auto t = d.open(true);
        if (t->orderCount() != 3) {
            state.SkipWithError("the production index was not opened");
            return;
        }
        double at = now();
        appendOne(*t, rng, 0);
        first += now() - at;
        at = now();
        for (int i = 1; i <= kAppends; ++i) appendOne(*t, rng, static_cast<std::uint32_t>(i));
        next += (now() - at) / kAppends;
    }
    const double iters = static_cast<double>(state.iterations());
    first /= iters;
    next /= iters;
    if (smallest().next == 0) smallest() = {first, next};
    state.counters["first_ms"] = first * 1e3;
    state.counters["next_ms"] = next * 1e3;
    state.counters["first_vs_small"] = first / smallest().first;
    state.counters["next_vs_small"] = next / smallest().next;
}
BENCHMARK(BM_SharedAppend)
    ->Arg(3400)
    ->Arg(64000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

struct Setup {
    Setup() { dbf::installIndexDrivers(); }
} setup;

}  // namespace

BENCHMARK_MAIN();
