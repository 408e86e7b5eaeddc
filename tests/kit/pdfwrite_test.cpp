// Writing a long print job as a PDF: every page reaches the file, and the
// writer's per-page buffers are reused from page to page instead of being
// handed back to the system and faulted in again for each page (counted in
// the process's page faults while the job is written).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kit/printjob.h"

namespace {

namespace fs = std::filesystem;

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// A listing of `pages` pages of 60 lines of 130 characters.
kit::PrintJob listing(int pages) {
    kit::PrintJob job;
    job.title = "Listado Largo";
    job.landscape = true;
    const kit::Font font{"MS MINCHO", -8, false, false};
    for (int p = 0; p < pages; ++p) {
        kit::PrintJob::Page page;
        for (int l = 0; l < 60; ++l) {
            char line[160];
            std::snprintf(line, sizeof line, "%06d %-40s %12.2f %12.2f %12.2f %-30s", p * 60 + l, "CLIENTE DE PRUEBA C.A.",
                          1000.5 * l, 160.08 * l, 1160.58 * l, "FACTURA");
            page.items.push_back({0.0, 12.0 * l, line, font});
        }
        job.pages.push_back(std::move(page));
    }
    return job;
}

TEST(PdfWrite, ALongJobReusesItsPageBuffers) {
    const fs::path dir = fs::temp_directory_path() / ("pdfwrite_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A first job: the writer's fonts and the heap are set up.
    std::string err;
    ASSERT_TRUE(kit::detail::writePdf(listing(5), (dir / "warm.pdf").string(), &err)) << err;

    constexpr int kPages = 300;
    const kit::PrintJob job = listing(kPages);
    const long before = minorFaults();
    ASSERT_TRUE(kit::detail::writePdf(job, (dir / "long.pdf").string(), &err)) << err;
    const long faults = minorFaults() - before;
    // Handed back and faulted in anew, the buffers cost dozens of faults a
    // page; reused, about one.
    EXPECT_LT(faults, 10 * kPages) << faults << " page faults while writing " << kPages << " pages";

    // Every page is in the file (pdfinfo is a test checker).
    if (std::system("command -v pdfinfo >/dev/null") == 0) {
        const std::string cmd = "pdfinfo '" + (dir / "long.pdf").string() + "' > '" + (dir / "info.txt").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(dir / "info.txt");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = all.find("Pages:");
        ASSERT_NE(at, std::string::npos) << all;
        EXPECT_EQ(std::atoi(all.c_str() + at + 6), kPages) << all;
    }
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
