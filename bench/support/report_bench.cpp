/*
 * Supports the whole-report benchmarks by generating a demo company once, timing plain table scans
 * as the baseline, and running the reportes binary headless with a script. Each entry's run folder
 * is `<drive>/bench-out/<entry>`. runFolder writes script.txt there, runOnce starts the child in
 * that folder and points it at the script, and printedPages later reads transcript.txt from the
 * same folder, so it must follow the runs. runs adds up each child run's wall time, CPU time and
 * peak anonymous memory into Runs, optionally with a paused scan per iteration. The runEntry
 * overloads turn those sums into benchmark counters.
 */
#include "bench/support/report_bench.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "bench/support/anon_memory.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "tools/demo/demo.h"

namespace fs = std::filesystem;

namespace report_bench {

// atoi gives 0 for text that is not a number, so an unset, zero, negative or non-numeric value
// falls back to `byDefault`; "10" gives 10.
int scale(int byDefault) {
    const char* e = std::getenv("REPORTES_BENCH_SCALE");
    const int n = e ? std::atoi(e) : byDefault;
    return n > 0 ? n : byDefault;
}

fs::path benchDir() {
    const char* e = std::getenv("REPORTES_BENCH_DIR");
    // An empty variable counts as unset.
    return e && *e ? fs::path(e) : fs::temp_directory_path();
}

fs::path demoCompany(const std::string& area, int size) {
    const fs::path r = benchDir() / (area + "_bench_demo_" + std::to_string(size));
    // The ini file marks a complete company; without it, remove_all clears any partial folder
    // before regenerating.
    if (!fs::exists(r / "VURUZORE" / "exe" / "VURUZORE.Ini")) {
        fs::remove_all(r);
        // The generator runs in a forked child so its memory stays out of this process; the parent
        // only waits for its exit status.
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                demo::Options o;
                o.root = r.string();
                o.scale = size;
                demo::generate(o);
            } catch (...) {
                // _exit skips the parent's atexit handlers and stdio flushing in the child; any
                // exception becomes exit code 1.
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal death or any nonzero code throws.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the demo company could not be written in " + r.string());
    }
    return r;
}

fs::path demoCompany(const std::string& area) { return demoCompany(area, scale()); }

// Fields are bound once before the loop. `records` grows over every iteration, so items processed
// is the total read, and only the scan loop is timed, so the result is the mean seconds per pass.
double plainScan(benchmark::State& state, const fs::path& drive, const std::string& table,
                 const char* numberField, const char* dateField) {
    dbf::path::setDriveRoot(drive.string());
    auto t = dbf::Table::open(dbf::path::resolve(table), {.shared = true, .readOnly = true});
    dbf::Field number = t->field(numberField), date = t->field(dateField);
    std::uint64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (t->goTop(); !t->eof(); t->skip()) {
            // Summing the values and passing the sum to DoNotOptimize keeps the field reads from
            // being optimised away.
            sum += number.num() + static_cast<double>(date.day());
            ++records;
        }
        benchmark::DoNotOptimize(sum);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
    return seconds / static_cast<double>(state.iterations());
}

// Unlike plainScan, the timed span includes opening the table.
double scanOnce(const fs::path& file, const char* number1, const char* number2, const char* text,
                const char* date) {
    const auto t0 = std::chrono::steady_clock::now();
    auto t = dbf::Table::open(file.string(), {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    dbf::Field a = t->field(number1), b = t->field(number2), c = t->field(text), d = t->field(date);
    double sum = 0;
    for (t->goTop(); !t->eof(); t->skip())
        sum += a.num() + b.num() + static_cast<double>(c.str().size()) + d.value().day();
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Numeric fields add their value, others their raw byte length; the span includes setting the
// drive root and opening.
double scanFields(const fs::path& drive, const std::string& table, const std::vector<const char*>& fields) {
    const auto t0 = std::chrono::steady_clock::now();
    dbf::path::setDriveRoot(drive.string());
    auto t = dbf::Table::open(dbf::path::resolve(table), {.shared = true, .readOnly = true});
    std::vector<dbf::Field> bound;
    for (const char* f : fields) bound.push_back(t->field(f));
    double sink = 0;
    for (t->goTop(); !t->eof(); t->skip())
        for (const auto& f : bound) sink += f.info().isNumeric() ? f.num() : static_cast<double>(f.raw().size());
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The script is rewritten on every call, so the folder always holds the latest one.
fs::path runFolder(const fs::path& drive, const std::string& name, const std::string& script) {
    const fs::path out = drive / "bench-out" / name;
    fs::create_directories(out);
    std::ofstream(out / "script.txt") << script;
    return out;
}

std::string reportesBinary() {
    const char* e = std::getenv("REPORTES_BENCH_BIN");
    // REPORTES_BIN is a build-time definition.
    return e && *e ? e : REPORTES_BIN;
}

double ownCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace {

// Seconds and microseconds are summed separately first: 1 s 600000 µs + 0 s 700000 µs gives 1 +
// 1.3 = 2.3.
double cpuSeconds(const timeval& u, const timeval& s) {
    return static_cast<double>(u.tv_sec + s.tv_sec) + static_cast<double>(u.tv_usec + s.tv_usec) / 1e6;
}

}  // namespace

// The child runs `<entry>()` (for example "INFBACK()") as its only argument, with its working
// directory and variables set for a headless run; 127 marks a failed chdir or exec.
Run runOnce(const std::string& bin, const fs::path& drive, const fs::path& out, const char* entry) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(out.c_str()) != 0) _exit(127);
        setenv("REPORTES_KIT", "headless", 1);
        setenv("REPORTES_DRIVE", drive.c_str(), 1);
        setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
        setenv("REPORTES_OUT", out.c_str(), 1);
        // Qt's offscreen platform lets the child run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string arg = std::string(entry) + "()";
        execl(bin.c_str(), bin.c_str(), arg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    Run r;
    for (;;) {
        const pid_t w = wait4(pid, &status, WNOHANG, &ru);
        // With WNOHANG, wait4 returns 0 while the child runs; the loop ends once it is reaped
        // (which fills `ru` with its CPU use) or on an error other than EINTR.
        if (w == pid || (w < 0 && errno != EINTR)) break;
        // Memory is sampled about every millisecond, so a peak shorter than that can be missed.
        r.anonKb = std::max(r.anonKb, bench_memory::rssAnonKb(pid));
        usleep(1000);
    }
    r.cpu = cpuSeconds(ru.ru_utime, ru.ru_stime);
    // seconds stays -1 unless the exit was clean, which runs treats as failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// One folder per entry is reused across iterations. A failed run still adds its memory before
// stopping the benchmark. The scan runs with timing paused, and its CPU time comes from ownCpu
// differences.
Runs runs(benchmark::State& state, const fs::path& drive, const char* entry, const std::string& script,
          const std::function<double()>& scan) {
    const fs::path out = runFolder(drive, entry, script);
    const std::string bin = reportesBinary();
    Runs r;
    for (auto _ : state) {
        const Run one = runOnce(bin, drive, out, entry);
        r.anonPeakKb = std::max(r.anonPeakKb, one.anonKb);
        if (one.seconds < 0) {
            state.SkipWithError("reportes did not end with exit code 0");
            break;
        }
        state.SetIterationTime(one.seconds);
        r.seconds += one.seconds;
        r.cpu += one.cpu;
        if (scan) {
            state.PauseTiming();
            const double cpu0 = ownCpu();
            r.scanned += scan();
            r.scanCpu += ownCpu() - cpu0;
            state.ResumeTiming();
        }
    }
    return r;
}

double runEntry(benchmark::State& state, const fs::path& drive, const char* entry, const std::string& script,
                double scanSeconds) {
    const Runs r = runs(state, drive, entry, script);
    // The max with 1 avoids dividing by zero when no iteration ran.
    const double perRun = r.seconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    // For example, 0.6 s per run over a 0.2 s scan gives 3.
    state.counters["ratio_to_scan"] = scanSeconds > 0 ? perRun / scanSeconds : 0;
    state.counters["child_anon_kb"] = static_cast<double>(r.anonPeakKb);
    return perRun;
}

void runEntry(benchmark::State& state, const fs::path& drive, const char* entry, const std::string& script,
              const std::function<double()>& scan) {
    const Runs r = runs(state, drive, entry, script, scan);
    // Both ratios use totals over all iterations, not per-run means.
    state.counters["ratio_to_scan"] = r.scanned > 0 ? r.seconds / r.scanned : 0;
    state.counters["cpu_ratio_to_scan"] = r.scanCpu > 0 ? r.cpu / r.scanCpu : 0;
    state.counters["child_anon_kb"] = static_cast<double>(r.anonPeakKb);
}

// Sums the number after "]: " on each line starting with "print job ["; "print job [X]: 12 page(s)
// -> ..." adds 12. A missing file reads as 0.
int printedPages(const fs::path& drive, const char* entry) {
    std::ifstream in(drive / "bench-out" / entry / "transcript.txt");
    int pages = 0;
    // "print job [<title>]: <n> page(s) -> ..."
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 is a prefix test.
        if (line.rfind("print job [", 0) != 0) continue;
        const std::size_t at = line.find("]: ");
        if (at != std::string::npos) pages += std::atoi(line.c_str() + at + 3);
    }
    return pages;
}

}  // namespace report_bench
