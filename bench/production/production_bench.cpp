// Whole workbooks of the embroidery workshop on a demo company: the
// programme list, the production-order lines, the machine log, the job
// status per quotation and the embroiderers' pay, each run by the real
// reportes headless (its main road: the working year typed where the dialog
// has dates, the workbook written, quit). Beside the seconds per run,
// `ratio_to_scan` gives the run's time over the time of a plain scan of
// PROMAQ (the machine work log, every record, two fields read) measured
// first in the same process, so that figures compare across machines;
// `child_peak_kb` is the run's peak resident memory.
//
// REPORTES_BENCH_SCALE sets the demo's size (default 4); REPORTES_BENCH_DIR
// the folder of the generated company (default: the system's temporary
// folder). The company is generated once and reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "tools/demo/demo.h"

namespace fs = std::filesystem;

namespace {

int scale() {
    const char* e = std::getenv("REPORTES_BENCH_SCALE");
    const int n = e ? std::atoi(e) : 4;
    return n > 0 ? n : 4;
}

// The demo company, written once per scale.
const fs::path& drive() {
    static const fs::path root = [] {
        const char* e = std::getenv("REPORTES_BENCH_DIR");
        const fs::path base = e && *e ? fs::path(e) : fs::temp_directory_path();
        const fs::path r = base / ("production_bench_demo_" + std::to_string(scale()));
        if (!fs::exists(r / "VURUZORE" / "exe" / "VURUZORE.Ini")) {
            fs::remove_all(r);
            demo::Options o;
            o.root = r.string();
            o.scale = scale();
            demo::generate(o);
        }
        return r;
    }();
    return root;
}

double scanSeconds = 0;  // the plain scan's time per pass

void PlainScanOfMachineLog(benchmark::State& state) {
    dbf::path::setDriveRoot(drive().string());
    auto t = dbf::Table::open(dbf::path::resolve("\\VURUZORE\\PROMAQ.dbf"), {.shared = true, .readOnly = true});
    dbf::Field canund = t->field("MAQ_CANUND"), fecha = t->field("MAQ_FECHA");
    std::uint64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (t->goTop(); !t->eof(); t->skip()) {
            sum += canund.num() + static_cast<double>(fecha.day());
            ++records;
        }
        benchmark::DoNotOptimize(sum);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    scanSeconds = seconds / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
}

// One run of reportes with the entry and the main road's script.
void Entry(benchmark::State& state, const char* entry, const char* button, bool dates) {
    const fs::path out = drive() / "bench-out" / entry;
    fs::create_directories(out);
    {
        std::ofstream s(out / "script.txt");
        if (dates) s << "type cRgo_I1 01/01/2025\ntype cRgo_F1 31/12/2025\n";
        s << "press " << button << "\npress &Salir\n";
    }
    double seconds = 0;
    long peak = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(out.c_str()) != 0) _exit(127);
            setenv("REPORTES_KIT", "headless", 1);
            setenv("REPORTES_DRIVE", drive().c_str(), 1);
            setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
            setenv("REPORTES_OUT", out.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string arg = std::string(entry) + "()";
            execl(REPORTES_BIN, REPORTES_BIN, arg.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, ru.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("reportes did not end with exit code 0");
            break;
        }
    }
    const double perRun = seconds / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["ratio_to_scan"] = scanSeconds > 0 ? perRun / scanSeconds : 0;
    state.counters["child_peak_kb"] = static_cast<double>(peak);
}

BENCHMARK(PlainScanOfMachineLog)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Entry, INFPROG, "INFPROG", "&Salida a Excel", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFORXPM, "INFORXPM", "&Salida a Excel", false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFMAQ, "INFMAQ", "&Salida a Excel", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFCOTIP, "INFCOTIP", "&Aceptar", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Entry, INFPRODB, "INFPRODB", "&Salida a Excel", true)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
