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
#include <QPrinter>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kit/printjob.h"
#include "platform/xbase/codepage.h"
#include "tests/support/smalldisk.h"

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

// The rows of page 1 of the job's text dump.
std::vector<std::string> dumpRows(const kit::PrintJob& job) {
    std::vector<std::string> rows;
    std::istringstream in(kit::detail::textDumpPage(job, 0));
    std::string line;
    std::getline(in, line);  // "--- page 1 ---"
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

TEST(TextDump, EveryCharacterThePagePrintsIsInTheDump) {
    // Says on one row at grid columns, in order; the row of the dump. Says
    // that fall on blanks only keep their cells; one whose characters would
    // fall on printed ones moves right, a blank after them.
    struct Say {
        int col;
        std::string text;
    };
    struct Case {
        std::vector<Say> says;
        std::string row;
    } cases[] = {
        {{{0, "ABC"}, {3, "DEF"}, {8, "GH"}}, "ABCDEF  GH"},
        {{{2, "  1.325,51"}, {0, "Nro"}}, "Nro 1.325,51"},
        // A head in a face narrower than the grid: its two columns overlap.
        {{{50, "NRO COMPROBANTE"}, {62, "FECHA"}}, std::string(50, ' ') + "NRO COMPROBANTE FECHA"},
        // The blanks that lead a line leave the mark said before it.
        {{{0, "."}, {0, "    Totales:   1.00"}}, ".   Totales:   1.00"},
        {{{0, "abc"}, {0, "  "}, {1, " "}}, "abc"},
        // Said twice over (a darker head): once.
        {{{3, "TOTAL"}, {3, "TOTAL"}}, "   TOTAL"},
        // Moved, and what it then falls on moves too.
        {{{0, "AAAA"}, {2, "BB"}, {4, "CC"}}, "AAAA BB CC"},
        {{{4, "XY"}, {0, "ABCDEFG"}}, "    XY ABCDEFG"},
        {{{0, "A"}, {2, "B"}, {1, " C D"}}, "A B C D"},
    };
    const kit::Font mono{"MS MINCHO", -8, false, false};
    for (const auto& c : cases) {
        kit::PrintJob job;
        const double cw = static_cast<double>(job.horzRes()) / job.cols;
        const double lh = static_cast<double>(job.vertRes()) / job.lines;
        job.pages.add({0, 0, "top", mono});
        for (const auto& say : c.says) job.pages.add({cw * say.col, lh * 2 + 1, say.text, mono});
        job.pages.close();
        const auto rows = dumpRows(job);
        ASSERT_EQ(rows.size(), 3u) << c.row;
        EXPECT_EQ(rows[0], "top");
        EXPECT_EQ(rows[2], c.row);
    }
}

// The descriptor of the job's temporary page file: the lowest free one when
// its first page is put away.
int nextDescriptor() {
    const int fd = ::dup(0);
    ::close(fd);
    return fd;
}

bool isPageFile(int fd) {
    char target[512] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return ::readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "(deleted)");
}

TEST(PrintJobPages, ADamagedPageFileIsAKitError) {
    // The page on file: its item count (4 bytes), then per item x, y (8
    // bytes each), the font's number and the text's length (4 bytes each)
    // and the text. Two items of 3 bytes: 58 bytes.
    struct Damage {
        std::size_t at;
        std::vector<unsigned char> bytes;
    } damages[] = {
        {0, {0xff, 0xff, 0xff, 0xff}},  // four thousand million items
        {0, {0x00, 0x00, 0x00, 0x10}},  // more items than the page holds
        {0, {0x03, 0x00, 0x00, 0x00}},
        {0, {0x01, 0x00, 0x00, 0x00}},  // bytes left after the last item
        {20, {0x07, 0x00, 0x00, 0x00}},  // a font the job does not have
        {24, {0xff, 0xff, 0xff, 0x7f}},  // a text past the page's end
        {24, {0x01, 0x00, 0x00, 0x00}},
    };
    const kit::Font mono{"MS MINCHO", -8, false, false};
    for (const auto& d : damages) {
        const int fd = nextDescriptor();
        kit::PrintJob job;
        job.pages.add({0, 0, "uno", mono});
        job.pages.add({0, 100, "dos", mono});
        job.pages.close();
        ASSERT_TRUE(isPageFile(fd));
        ASSERT_EQ(job.pages[0].items.size(), 2u);
        ASSERT_EQ(::pwrite(fd, d.bytes.data(), d.bytes.size(), static_cast<off_t>(d.at)),
                  static_cast<ssize_t>(d.bytes.size()));
        EXPECT_THROW(job.pages[0], kit::KitError) << "damage at " << d.at;
        EXPECT_THROW(kit::detail::textDump(job), kit::KitError) << "damage at " << d.at;
    }
}

TEST(PrintJobPages, SaysAtHostilePlacesAreLeftOffThePage) {
    // A row of the listings' face begun at the left edge, then says of the
    // same row far to its right (a run of blanks as long as the distance
    // would need petabytes), past any number, and not numbers at all.
    const kit::Font mono{"MS MINCHO", -8, false, false};
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    kit::PrintJob job;
    job.pages.add({0, 0, "IZQUIERDA", mono});
    for (double x : {1e17, 3e19, 1e300, -1e300, inf, -inf, nan}) job.pages.add({x, 0, "LEJOS", mono});
    for (double y : {1e17, -1e19, inf, nan}) job.pages.add({0, y, "LEJOS", mono});
    job.pages.add({nan, nan, "LEJOS", mono});
    job.pages.close();
    // The job's pitch is not narrowed to bring them in.
    EXPECT_EQ(kit::detail::horizontalFit(job), 1.0);
    EXPECT_EQ(kit::detail::textDump(job), "--- page 1 ---\nIZQUIERDA\n");
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    kit::detail::renderPage(p, job, 0, 72, false);
    p.end();
    long ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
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

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PDF onto a nearly full disk, written by the headless jobs and the
// preview's "P&DF" (writePdf) and by Qt's print dialog printing to a file
// (printPages): refused in the person's words naming the file, the earlier
// file byte for byte as it was, no temporary file left.
TEST(PdfWrite, AFullDiskLeavesTheEarlierFileAndSaysWhy) {
    const fs::path dir = fs::temp_directory_path() / ("pdffull_" + std::to_string(::getpid()));
    testdisk::SmallDisk disk(dir);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const fs::path target = dir / "Listado_Largo_001.pdf";
    std::string err;
    ASSERT_TRUE(kit::detail::writePdf(listing(2), target.string(), &err)) << err;
    const std::string earlier = slurp(target);
    ASSERT_GT(earlier.size(), 1000u);
    disk.fillLeaving(8 * 1024);
    const kit::PrintJob job = listing(40);

    struct Case {
        const char* writer;
        std::function<std::string()> write;  // the words of the failure, "" when written
    };
    const Case cases[] = {
        {"writePdf", [&] {
             std::string e;
             // Its words are code page 1252, as the preview's box takes them.
             return kit::detail::writePdf(job, target.string(), &e) ? std::string() : xb::cp::cp1252ToUtf8(e);
         }},
        {"print dialog to a file", [&] {
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(QString::fromStdString(target.string()));
             kit::detail::JobPages pages(job);
             const kit::detail::PrintOutcome o = kit::detail::printPages(printer, pages, job.title, 1);
             return o.kind == kit::detail::PrintOutcome::Printed ? std::string()
                                                                 : kit::detail::printOutcomeText(o);
         }},
    };
    for (const Case& c : cases) {
        const std::string said = c.write();
        for (const std::string part :
             {"No se pudo grabar el archivo PDF Listado_Largo_001.pdf en la carpeta " + dir.string() +
                  ": no queda espacio en el disco (quedan ",
              std::string(" KB libres en esa carpeta); el archivo que ya había con ese nombre quedó como estaba: "
                          "libere espacio en el disco y vuelva a ")})
            EXPECT_NE(said.find(part), std::string::npos) << c.writer << ": " << said;
        EXPECT_EQ(slurp(target), earlier) << c.writer;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{".filler", "Listado_Largo_001.pdf"})) << c.writer;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
