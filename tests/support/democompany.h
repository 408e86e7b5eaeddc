// A demo company written once for a test suite, in a folder of the test
// process's own (cases of a suite may run side by side, each in a process
// of its own): the suites that copy it per case and run reportes on it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "launcher/install.h"
#include "tests/support/files.h"

namespace testdemo {

struct DemoCompany {
    std::filesystem::path runs;  // the suite's folder (<runsDir>/<pid>)
    std::filesystem::path demo;  // the company's drive root
    bool made = false;           // demo-store wrote it
    int year = 0;                // the working date's year

    // Writes the company under `runsDir` with `demoStore` (its output in
    // demo.log beside it) and installs the print engine there.
    void make(const std::filesystem::path& runsDir, const std::string& demoStore) {
        runs = runsDir / std::to_string(::getpid());
        std::filesystem::remove_all(runs);
        std::filesystem::create_directories(runs);
        demo = runs / "demo";
        const std::string cmd = "'" + demoStore + "' '" + demo.string() + "' --seed 1 --scale 1 --quiet > '" +
                                (runs / "demo.log").string() + "' 2>&1";
        made = std::system(cmd.c_str()) == 0;
        if (!made) return;
        launcher::installPrintEngine(demo.string(), launcher::builtSources());
        std::smatch m;
        const std::string ini = testfiles::slurp(demo / "VURUZORE" / "exe" / "VURUZORE.Ini");
        if (std::regex_search(ini, m, std::regex(R"(FECHA=\d\d/\d\d/(\d{4}))"))) year = std::stoi(m[1]);
    }

    // The folder removed when every test of the run passed (kept to look at
    // otherwise).
    void removeUnlessFailed() const {
        std::error_code ec;
        if (!::testing::UnitTest::GetInstance()->failed_test_count()) std::filesystem::remove_all(runs, ec);
    }

    std::string log() const { return testfiles::slurp(runs / "demo.log"); }
};

}  // namespace testdemo
