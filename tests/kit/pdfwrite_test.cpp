// A long print job: its pages are put away as they are recorded and read
// back whole, so that the program's heap does not grow with the page count;
// written as a PDF, every page reaches the file, and the writer's per-page
// buffers are reused from page to page instead of being handed back to the
// system and faulted in again for each page (counted in the process's page
// faults while the job is written).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kit/printjob.h"
#include "platform/xbase/codepage.h"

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

long heapInUse() { return static_cast<long>(mallinfo2().uordblks); }

TEST(PrintJobPages, ReadBackAsRecordedWithTheOpenPageAndFonts) {
    const kit::Font mono{"MS MINCHO", -8, false, false}, bold{"Arial", -12, true, true};
    kit::PrintJob job;
    job.pages.add({1.5, 2.0, "sin p\xe1gina abierta", bold});  // a Say outside a page starts one
    job.pages.begin();                                           // puts the first away
    job.pages.add({0.0, 0.0, std::string("con\0nulo", 8), mono});
    job.pages.add({10.0, 20.0, "", bold});
    job.pages.close();
    job.pages.close();  // nothing more
    job.pages.begin();  // an empty page
    job.pages.add({3.0, 4.0, "abierta", mono});
    ASSERT_EQ(job.pages.size(), 3u);
    ASSERT_TRUE(job.pages.isOpen());

    kit::PrintJob moved = std::move(job);
    ASSERT_EQ(moved.pages.size(), 3u);
    const auto first = moved.pages[0], second = moved.pages[1], open = moved.pages[2];
    ASSERT_EQ(first.items.size(), 1u);
    EXPECT_EQ(first.items[0].text, "sin p\xe1gina abierta");
    EXPECT_EQ(first.items[0].x, 1.5);
    EXPECT_EQ(first.items[0].font.face, "Arial");
    EXPECT_TRUE(first.items[0].font.bold && first.items[0].font.underline);
    ASSERT_EQ(second.items.size(), 2u);
    EXPECT_EQ(second.items[0].text, std::string("con\0nulo", 8));
    EXPECT_EQ(second.items[0].font.height, -8);
    EXPECT_EQ(second.items[1].y, 20.0);
    EXPECT_EQ(second.items[1].font.height, -12);
    ASSERT_EQ(open.items.size(), 1u);
    EXPECT_EQ(open.items[0].text, "abierta");
    EXPECT_THROW(moved.pages[3], kit::KitError);

    moved.pages.close();
    EXPECT_EQ(moved.pages.size(), 3u);
    EXPECT_EQ(moved.pages[2].items.at(0).text, "abierta");
    EXPECT_NE(kit::detail::textDump(moved).find("--- page 3 ---\nabierta"), std::string::npos);
}

TEST(PrintJobPages, TheHeapDoesNotGrowWithThePages) {
    // 2,000 pages of 60 lines: about 20 MB held as recorded items.
    const long before = heapInUse();
    const kit::PrintJob job = listing(2000);
    const long grown = heapInUse() - before;
    EXPECT_LT(grown, 1L << 20) << grown << " bytes of heap held by a recorded job of 2,000 pages";
    const auto last = job.pages[1999];
    ASSERT_EQ(last.items.size(), 60u);
    EXPECT_EQ(last.items[59].text.substr(0, 6), "119999");
}

// The top of a page (3 by 1.5 inches) painted as the job paints it, and
// item by item with the font of each item on the job's own device scaled to
// `dpi` (every device is painted in the job's faces), on white.
QImage painted(const kit::PrintJob& job, double dpi, bool itemByItem) {
    QImage img(static_cast<int>(3 * dpi), static_cast<int>(1.5 * dpi), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    if (!itemByItem) {
        kit::detail::renderPage(p, job, 0, dpi, true);
        return img;
    }
    const double s = dpi / kit::Printer::kDpi, off = kit::PrintJob::kMarginIn * dpi;
    p.setPen(Qt::black);
    p.translate(off, off);
    p.scale(s, s);
    for (const auto& it : job.pages[0].items) {
        const QFont f = kit::detail::printFont(it.font, kit::Printer::kDpi);
        p.setFont(f);
        p.drawText(QPointF(it.x, it.y + QFontMetricsF(f).ascent()),
                   QString::fromStdString(xb::cp::cp1252ToUtf8(it.text)));
    }
    return img;
}

TEST(PrintJobPages, ARowSaidFieldByFieldPaintsAsItsFieldsWould) {
    // Listing rows said field by field in the listings' fixed-pitch face,
    // on its character grid and off it, with accents, blanks, an underlined
    // head and a proportional title; fields do not overlap.
    const kit::Font mono{"MS MINCHO", -9, false, false}, bold{"MS MINCHO", -9, true, false},
        under{"MS MINCHO", -9, false, true}, sans{"Arial", -12, false, false};
    for (double dpi : {150.0, double(kit::Printer::kDpi)}) {
        // The face's own pitch on the job's device.
        const double pitch =
            QFontMetricsF(kit::detail::printFont(mono, kit::Printer::kDpi)).horizontalAdvance(' ');
        kit::PrintJob job;
        job.pages.add({0, 0, "LIBRO DE VENTAS  Per\xedodo", sans});
        job.pages.add({0, 100, " Nro  Fecha       Cliente", under});
        for (int row = 0; row < 4; ++row) {
            const double y = 200 + 75.0 * row;
            job.pages.add({0, y, "  " + std::to_string(row + 1), mono});
            job.pages.add({pitch * 5, y, "00031905", mono});
            job.pages.add({pitch * 14, y, "Papeler\xeda", row % 2 ? bold : mono});
            job.pages.add({pitch * 24, y, "   ", mono});  // blanks only
            job.pages.add({pitch * 28, y, "  1.325,51", mono});
            job.pages.add({pitch * 39.5, y, "16%", mono});  // half a cell off the grid
            job.pages.add({pitch * 44, y, "\xf1and\xfa \xc1rea", mono});
        }
        job.pages.close();
        const QImage asJob = painted(job, dpi, false), byItem = painted(job, dpi, true);
        long differ = 0, ink = 0;
        for (int y = 0; y < asJob.height(); ++y)
            for (int x = 0; x < asJob.width(); ++x) {
                differ += asJob.pixel(x, y) != byItem.pixel(x, y);
                ink += qGray(byItem.pixel(x, y)) < 128;
            }
        EXPECT_GT(ink, 1000) << "nothing painted at " << dpi << " dpi";
        EXPECT_EQ(differ, 0) << differ << " pixels differ at " << dpi << " dpi";
    }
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
