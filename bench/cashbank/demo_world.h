// What the cash, bank and payroll benchmarks share: the demo company's size
// and folder, the peak memory figure, and the run time set up on it as the
// start-up does, with a headless kit session (workbooks are "opened" into
// its transcript).
//
// REPORTES_BENCH_SCALE sets the demo company's size (default 40);
// REPORTES_BENCH_DIR the folder it is written to (default: the system's
// temporary folder).
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/startup.h"
#include "platform/dbf/path.h"
#include "platform/kit/kit.h"
#include "tools/demo/demo.h"

namespace cashbank_bench {

inline int scale() {
    const char* e = std::getenv("REPORTES_BENCH_SCALE");
    const int n = e ? std::atoi(e) : 40;
    return n > 0 ? n : 40;
}

// The process's peak resident memory in kB.
inline double peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss);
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
        out = root / "out";
        fs::create_directories(out);
        fs::current_path(out);
        std::ofstream(out / "script.txt").close();
        ::setenv("REPORTES_SCRIPT", (out / "script.txt").c_str(), 1);
        ::setenv("REPORTES_OUT", out.c_str(), 1);
        int argc = 1;
        static char name[] = "cashbank_bench";
        static char* argv[] = {name, nullptr};
        session = std::make_unique<kit::Session>(argc, argv, kit::BackendKind::Headless);
        dbf::path::setDriveRoot(root.string());
        core::MAIN("NIL");
    }
    explicit DemoWorld(const std::string& folder) : DemoWorld(folder, [](const std::filesystem::path&) {}) {}
};

}  // namespace cashbank_bench
