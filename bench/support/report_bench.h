// What the whole-report benchmarks of the report areas share: the demo
// company they run on, the plain scan of one table that their times are
// measured against, and one run of the real reportes headless with a script.
//
// REPORTES_BENCH_SCALE sets the demo's size (default 4); REPORTES_BENCH_DIR
// the folder of the generated company (default: the system's temporary
// folder). The company is generated once and reused.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace report_bench {

// The demo's size: REPORTES_BENCH_SCALE, else `byDefault`.
int scale(int byDefault = 4);

// The folder of the generated companies: REPORTES_BENCH_DIR, default the
// system's temporary folder.
std::filesystem::path benchDir();

// The drive root of the demo company of `area` ("documents") at `size`:
// written under <dir>/<area>_bench_demo_<size> unless it is there already,
// by a child process, so that the generator's memory is neither this
// process's nor counted in the peak of the runs it starts.
std::filesystem::path demoCompany(const std::string& area, int size);

// The same at scale().
std::filesystem::path demoCompany(const std::string& area);

// Reads every record of `table` (a Windows path under `drive`, opened shared
// and read-only) per pass, two fields of each: a number and a date. Returns
// the seconds of one pass; items processed are the records read.
double plainScan(benchmark::State& state, const std::filesystem::path& drive, const std::string& table,
                 const char* numberField, const char* dateField);

// The seconds of one pass over every record of the table file `file`
// (opened shared and read-only with the NTX driver), four fields read a
// record: two numbers, a text and a date.
double scanOnce(const std::filesystem::path& file, const char* number1, const char* number2, const char* text,
                const char* date);

// The seconds of one pass over every record of `table` (a Windows path
// under `drive`, opened shared and read-only), each of `fields` read a
// record: the number of a numeric field, the bytes of any other.
double scanFields(const std::filesystem::path& drive, const std::string& table,
                  const std::vector<const char*>& fields);

// The reportes the benchmarks run: REPORTES_BENCH_BIN when set (an earlier
// build, compared in the same conditions), else the one built with them.
std::string reportesBinary();

// The folder `name` of runs under `drive` ("<drive>/bench-out/<name>"),
// made when missing, with `script` written in it as script.txt.
std::filesystem::path runFolder(const std::filesystem::path& drive, const std::string& name,
                                const std::string& script);

// One run of the reportes `bin` with `entry` on `drive`, headless, from the
// run folder `out` and playing its script.txt.
struct Run {
    double seconds = -1;  // wall; negative when it did not end with exit code 0
    double cpu = 0;       // user and system
    long anonKb = 0;      // peak anonymous memory, sampled every millisecond
};
Run runOnce(const std::string& bin, const std::filesystem::path& drive, const std::filesystem::path& out,
            const char* entry);

// This process's CPU seconds so far (user and system).
double ownCpu();

// What the runs of one entry came to: the seconds of the runs and of the
// plain scans beside them, and the largest peak anonymous memory of a run
// (anon_memory.h: the program's own memory, not the file pages it maps).
// CPU seconds too (the run's user and system time, the scans' of this
// process): on a machine shared with other work the ratio of CPU times
// varies much less than that of wall times.
struct Runs {
    double seconds = 0, scanned = 0;
    double cpu = 0, scanCpu = 0;
    long anonPeakKb = 0;
};

// Runs reportes with `entry` ("INFBACK") on `drive`, headless, playing
// `script`, once per iteration, from a folder of its own under the drive;
// `scan` (when given; the seconds of one plain scan of the driving table)
// after each run with the clock stopped. REPORTES_BENCH_BIN names another
// reportes to run (an earlier build, compared in the same conditions). Each
// run's time is also given as
// the iteration's manual time. A run that does not end with exit code 0
// stops the benchmark with an error.
Runs runs(benchmark::State& state, const std::filesystem::path& drive, const char* entry,
          const std::string& script, const std::function<double()>& scan = nullptr);

// The runs with the counters `ratio_to_scan`, the seconds per run over
// `scanSeconds`, and `child_anon_kb`, the runs' peak anonymous memory.
// Returns the seconds per run.
double runEntry(benchmark::State& state, const std::filesystem::path& drive, const char* entry,
                const std::string& script, double scanSeconds);

// As above, with `scan` run after each run with the clock stopped:
// `ratio_to_scan` is then the runs' time over the scans' in the same
// iterations, and `cpu_ratio_to_scan` their CPU times'.
void runEntry(benchmark::State& state, const std::filesystem::path& drive, const char* entry,
              const std::string& script, const std::function<double()>& scan);

// The pages of the print jobs of the last run of `entry` on `drive` (from
// its transcript); 0 when it printed none.
int printedPages(const std::filesystem::path& drive, const char* entry);

}  // namespace report_bench
