// The rows of the code pick-list over a customer catalogue of 100,000 rows
// and of 40, in the name order of its production index: what the list asks
// for when it opens (the first shown rows and the scroll bar's place), when
// its bar is dragged (a share of the order), at a page down, and at a key of
// the incremental search. None of it reads the order or the table whole, so
// the times of the two sizes stay close.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/picklist.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/table.h"

namespace {

constexpr int kShownRows = 9;  // rows the list shows

struct Catalogue {
    std::string dir;
    std::string path;

    explicit Catalogue(int rows) {
        dir = (std::filesystem::temp_directory_path() /
               ("picklist-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rows)))
                  .string();
        std::filesystem::create_directories(dir);
        dbf::installIndexDrivers();
        path = dir + "/QZCLI.DBF";
        dbf::Table::create(path, {{"CLI_CODIGO", 'C', 8, 0}, {"CLI_NOMBRE", 'C', 40, 0}});
        auto t = dbf::Table::open(path, {.shared = false});
        std::mt19937 rng(7);
        const char* words[] = {"ABASTO", "BODEGA", "CARNICERIA", "FARMACIA", "LICORERIA", "PANADERIA", "ZAPATERIA"};
        for (int i = 0; i < rows; ++i) {
            char code[16], name[64];
            std::snprintf(code, sizeof code, "%08d", i + 1);
            std::snprintf(name, sizeof name, "%s %06u", words[rng() % 7], static_cast<unsigned>(rng() % 1000000));
            t->append();
            t->put("CLI_CODIGO", xb::Value::text(code));
            t->put("CLI_NOMBRE", xb::Value::text(name));
        }
        t->commit();
        dbf::indexOnTag(*t, "CLI_CODIGO", "QZCLI1", {});
        dbf::indexOnTag(*t, "CLI_NOMBRE", "QZCLI2", {});
    }
    ~Catalogue() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Catalogue& catalogue(int rows) {
    static std::unique_ptr<Catalogue> big, small;
    auto& c = rows > 1000 ? big : small;
    if (!c) c = std::make_unique<Catalogue>(rows);
    return *c;
}

// The shown rows as the list reads them, and the bar's place.
double fill(core::TableRows& rows) {
    for (int i = 0; i < kShownRows - 1 && rows.skip(1) == 1; ++i) benchmark::DoNotOptimize(rows.columns());
    rows.skip(-(kShownRows - 1));
    return rows.share();
}

struct Open {
    std::unique_ptr<dbf::Table> t;
    std::unique_ptr<core::TableRows> rows;
    explicit Open(int n) {
        t = dbf::Table::open(catalogue(n).path, {.shared = true});
        t->setOrder(2);
        rows = std::make_unique<core::TableRows>(*t, std::vector<core::PickColumn>{{"Codigo ", "CLI_CODIGO"},
                                                                                   {"Nombre", "CLI_NOMBRE"}});
    }
};

void BM_OpenList(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    catalogue(n);
    for (auto _ : st) {
        Open o(n);
        o.rows->goTop();
        benchmark::DoNotOptimize(fill(*o.rows));
    }
}

void BM_DragScrollBar(benchmark::State& st) {
    Open o(static_cast<int>(st.range(0)));
    std::mt19937 rng(3);
    for (auto _ : st) {
        o.rows->goShare((rng() % 1001) / 1000.0);
        benchmark::DoNotOptimize(fill(*o.rows));
    }
}

void BM_PageDown(benchmark::State& st) {
    Open o(static_cast<int>(st.range(0)));
    o.rows->goTop();
    for (auto _ : st) {
        if (o.rows->skip(10) < 10) o.rows->goTop();
        benchmark::DoNotOptimize(fill(*o.rows));
    }
}

void BM_SearchKey(benchmark::State& st) {
    Open o(static_cast<int>(st.range(0)));
    const char* texts[] = {"P", "PA", "PAN", "Z", "ZA", "B", "BO"};
    int i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(o.rows->seek(texts[i++ % 7]));
        benchmark::DoNotOptimize(fill(*o.rows));
    }
}

}  // namespace

BENCHMARK(BM_OpenList)->Arg(40)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragScrollBar)->Arg(40)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Arg(40)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKey)->Arg(40)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
