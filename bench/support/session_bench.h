// What the in-process report benchmarks share (the accounts, cash and bank
// and payroll programs): the demo company's size and folder, the peak memory
// figure, the run time set up on the company as the start-up does with a
// headless kit session (workbooks are "opened" into its transcript), and the
// timing of a report step against a plain scan of its driving table.
// A process holds one session, so each program sets up one DemoWorld.
//
// REPORTES_BENCH_SCALE sets the demo company's size (default 40);
// REPORTES_BENCH_DIR the folder it is written to (default: the system's
// temporary folder).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/anon_memory.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/startup.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "tools/demo/demo.h"

namespace session_bench {

inline int scale() {
    const char* e = std::getenv("REPORTES_BENCH_SCALE");
    const int n = e ? std::atoi(e) : 40;
    return n > 0 ? n : 40;
}

// The process's peak anonymous memory in kB (anon_memory.h), sampled from
// the first call on (DemoWorld makes it once its demo company is written).
inline double peakKb() {
    static bench_memory::SelfAnonPeak peak;
    return static_cast<double>(peak.peakKb());
}

// The demo company written once under `<bench dir>/<folder>_<scale>`;
// `afterDemo` runs on its root before the session starts; then the session
// and MAIN without an entry (globals, settings, company).
struct DemoWorld {
    std::filesystem::path root, out;
    std::unique_ptr<kit::Session> session;

    template <class AfterDemo>
    DemoWorld(const std::string& folder, AfterDemo afterDemo) {
        namespace fs = std::filesystem;
        const char* d = std::getenv("REPORTES_BENCH_DIR");
        const fs::path base = d && *d ? d : fs::temp_directory_path();
        root = base / (folder + "_" + std::to_string(scale()));
        fs::remove_all(root);
        demo::Options o;
        o.root = root.string();
        o.scale = scale();
        demo::generate(o);
        afterDemo(root);
        peakKb();  // sampling starts: the generator's memory is not the run's
        out = root / "out";
        fs::create_directories(out);
        fs::current_path(out);
        std::ofstream(out / "script.txt").close();
        ::setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
        ::setenv("REPORTES_OUT", out.c_str(), 1);
        int argc = 1;
        static char name[] = "report_bench";
        static char* argv[] = {name, nullptr};
        session = std::make_unique<kit::Session>(argc, argv, kit::BackendKind::Headless);
        dbf::path::setDriveRoot(root.string());
        core::MAIN("NIL");
    }
    explicit DemoWorld(const std::string& folder) : DemoWorld(folder, [](const std::filesystem::path&) {}) {}
};

// Seconds of a plain scan of the company table `table` reading two fields
// per record (a number and any other), opened as the reports open it.
inline double plainScan(const char* table, const char* f1, const char* f2) {
    const auto t0 = std::chrono::steady_clock::now();
    dbf::Table& t = core::useTable("SCAN", core::BD(table), 0);
    dbf::Field a = t.field(f1), b = t.field(f2);
    double sum = 0;
    std::size_t n = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        sum += a.num();
        n += b.str().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(n);
    dbf::workspace().close("SCAN");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `step` once per iteration, the plain scan of `table` before each with
// the clock stopped. Counters: `ratio_to_scan`, the step's time over the
// scan's; `peak_kb`, the process's peak anonymous memory.
template <class Step>
void timed(benchmark::State& state, const char* table, const char* f1, const char* f2, Step step) {
    double scan = 0, run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scan += plainScan(table, f1, f2);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        step();
        run += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ratio_to_scan"] = scan > 0 ? run / scan : 0;
    state.counters["peak_kb"] = peakKb();
}

}  // namespace session_bench
