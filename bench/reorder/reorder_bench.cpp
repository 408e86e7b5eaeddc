// The reorder worksheet, the reorder by customer, the management list and
// the stock provision on the demo company at a large scale: each case runs
// the real `reportes` headless as a child process (the workbook button
// only) and reports its wall time and peak memory (from wait4), and, in the
// same run, a plain scan of QZMOVI reading the fields the fill reads;
// `vs_scan` is the report's time as a multiple of that scan.
//
// Counters: wall_s, scan_s, vs_scan, peak_mb (the child's peak resident
// memory), files_mb (the table and index files the case reads and writes,
// which the engine maps) and beyond_mb = peak_mb - files_mb.
//
// REPORTES_BENCH_SCALES: the demo scales, comma-separated (default
// "100,400"); REPORTES_BENCH_DIR: where the stores are written (default the
// system's temporary folder); a store is generated once and reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/table.h"
#include "tools/demo/demo.h"

namespace fs = std::filesystem;

namespace {

std::string benchDir() {
    const char* e = std::getenv("REPORTES_BENCH_DIR");
    return e && *e ? e : fs::temp_directory_path().string();
}

std::vector<int> scales() {
    const char* e = std::getenv("REPORTES_BENCH_SCALES");
    std::stringstream in(e && *e ? e : "100,400");
    std::vector<int> out;
    for (std::string s; std::getline(in, s, ',');)
        if (std::atoi(s.c_str()) > 0) out.push_back(std::atoi(s.c_str()));
    return out;
}

// The demo store of a scale, generated once.
fs::path store(int scale) {
    const fs::path root = fs::path(benchDir()) / ("reportes-reorder-" + std::to_string(scale));
    if (!fs::exists(root / "done")) {
        fs::remove_all(root);
        demo::Options o;
        o.root = root.string();
        o.scale = scale;
        demo::generate(o);
        std::ofstream(root / "done") << "ok\n";
    }
    return root;
}

struct Case {
    const char* entry;
    std::vector<std::string> script;
    const char* driving;                 // table scanned plainly
    std::vector<const char*> fields;     // the fields the report reads of it
    std::vector<const char*> files;      // table and index files read and written
};

const std::vector<const char*> kLineFields = {"MOV_MODULO", "MOV_CODIGO", "MOV_FECHA", "MOV_CANUND",
                                              "MOV_ES",     "MOV_ORIGEN", "MOV_ASOTIP", "MOV_ASODOC"};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"INFREO3", {"type cRgo_C2 2025", "press &Aceptar", "press &Salir"}, "QZMOVI", kLineFields,
         {"QZMOVI", "QZMOVIP", "QZMOVIO", "QZINV", "KVRTEM/TABLAR3"}},
        {"INFREONV", {"type cRgo_C2 2025", "cancel", "press &Aceptar", "press &Salir"}, "QZMOVI", kLineFields,
         {"QZMOVI", "QZCLI", "QZINV", "KVRTEM/TABREO"}},
        {"INFGEREN",
         {"type cRgo_I3 01/01/2025", "type cRgo_F3 31/12/2025", "press &Aceptar", "press &Salir"}, "QZMOVI",
         kLineFields, {"QZMOVI", "QZINV", "KVRTEM/TABLAGTE1"}},
        {"INFPROV",
         {"type cRgo_I1 01/01/2025", "type cRgo_F1 31/12/2025", "press &Salida a Excel", "press &Salir"},
         "QZMOVI", kLineFields, {"QZMOVI", "QZINV", "TABLA3"}},
    };
    return c;
}

// The size of the files a case names (any extension, any letter case; the
// per-user work tables end with the user code).
double filesMb(const fs::path& root, const Case& c) {
    std::uintmax_t bytes = 0;
    for (const char* f : c.files) {
        const fs::path p = root / "VURUZORE" / f;
        const std::string stem = p.filename().string();
        for (const auto& e : fs::directory_iterator(p.parent_path())) {
            // The stem, the user code's two digits for a work table, an
            // extension.
            const std::string name = e.path().filename().string();
            if (name.rfind(stem, 0) != 0) continue;
            std::size_t i = stem.size();
            while (i < name.size() && i < stem.size() + 2 && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
            if (i < name.size() && name[i] == '.') bytes += e.file_size();
        }
    }
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One run of the report as a child; returns wall seconds and peak KB.
std::pair<double, long> runReport(const fs::path& root, const Case& c, const fs::path& out) {
    fs::create_directories(out);
    {
        std::ofstream s(out / "script.txt");
        for (const auto& l : c.script) s << l << "\n";
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(out.c_str()) != 0) _exit(127);
        setenv("REPORTES_DRIVE", root.c_str(), 1);
        setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
        setenv("REPORTES_OUT", out.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string arg = std::string(c.entry) + "()";
        execl(REPORTES_BIN, "reportes", arg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
    return {wall, ru.ru_maxrss};
}

// The plain scan: the driving table read once, its fields through bound
// handles.
double plainScan(const fs::path& root, const Case& c) {
    const auto t0 = std::chrono::steady_clock::now();
    auto t = dbf::Table::open((root / "VURUZORE" / (std::string(c.driving) + ".dbf")).string(),
                              {.shared = true, .readOnly = true});
    std::vector<dbf::Field> fields;
    for (const char* f : c.fields) fields.push_back(t->field(f));
    double sink = 0;
    for (t->goTop(); !t->eof(); t->skip())
        for (const auto& f : fields) sink += f.info().isNumeric() ? f.num() : static_cast<double>(f.raw().size());
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void bench(benchmark::State& state, const Case& c, int scale) {
    const fs::path root = store(scale);
    const fs::path out = root / "out" / c.entry;
    double wall = 0, scan = 0;
    long peak = 0;
    for (auto _ : state) {
        auto [w, p] = runReport(root, c, out);
        if (w < 0) {
            state.SkipWithError("reportes failed (see error.log in the case's out folder)");
            return;
        }
        wall = w;
        peak = p;
        scan = plainScan(root, c);
    }
    const double files = filesMb(root, c);
    state.counters["wall_s"] = wall;
    state.counters["scan_s"] = scan;
    state.counters["vs_scan"] = scan > 0 ? wall / scan : 0;
    state.counters["peak_mb"] = static_cast<double>(peak) / 1024.0;
    state.counters["files_mb"] = files;
    state.counters["beyond_mb"] = static_cast<double>(peak) / 1024.0 - files;
}

const bool registered = [] {
    for (int scale : scales())
        for (const Case& c : cases())
            benchmark::RegisterBenchmark((std::string(c.entry) + "/scale:" + std::to_string(scale)).c_str(),
                                         [&c, scale](benchmark::State& s) { bench(s, c, scale); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
