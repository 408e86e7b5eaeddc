// Printing on a real print system: a scheduler of the test's own (cupsd with
// a private configuration) whose queues write what they receive to files.
// The pages go out through the code of the preview's "&Imprimir" (the
// printer set up as its print dialog leaves it, then printPages), and the
// test reads what the queue received: page count, paper, text, where each
// character landed. Without a scheduler the test fails with the reason.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPageRanges>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/kit/kit.h"
#include "platform/kit/printjob.h"
#include "tests/support/cupsd.h"
#include "tests/support/pdflayout.h"

namespace {

namespace fs = std::filesystem;
using namespace kit;
using testcups::pdfPages;
using testcups::pdfPageSize;
using testcups::pdfText;

testcups::Scheduler* g_cups = nullptr;

// A listing of `pages` pages on the 66 x 80 grid: "PAGINA n" on the first
// line of each, a detail line that reaches the 80th column.
std::unique_ptr<PrintJob> listing(int pages, int paper = kPaperLetter, bool landscape = false) {
    auto job = std::make_unique<PrintJob>();
    job->title = "Listado de prueba";
    job->paper = paper;
    job->landscape = landscape;
    const double lh = job->vertRes() / 66.0, cw = job->horzRes() / 80.0;
    for (int p = 1; p <= pages; ++p) {
        job->pages.begin();
        job->pages.add({0, 0, "PAGINA " + std::to_string(p), Font{}});
        job->pages.add({0, 2 * lh, "CODIGO     DESCRIPCION", Font{}});
        // The last column of an inventory line: its figure ends at column 80.
        job->pages.add({62 * cw, 2 * lh, "    EXISTENCIA", Font{}});
        job->pages.add({62 * cw, 3 * lh, "      1,234.00", Font{}});
        // Lines in the other faces of the listings; the last one passes the
        // 80th column, so the job is printed at a narrower pitch.
        int row = 5;
        for (const Font& f : {Font{"MS MINCHO", -9, true}, Font{"MS MINCHO", -10}, Font{"MS MINCHO", -8},
                              Font{"COURIER NEW", -9}, Font{"COURIER NEW", -8}, Font{"MS MINCHO", -11}})
            job->pages.add({0, row++ * lh, "0123456789 ABCDEFGHIJ 0123456789 KLMNOPQRST 0123456789 UVWXYZ", f});
        job->pages.add({0, row * lh, "ARTICULO " + std::string(60, '.') + " 12,345.00 EXIST", Font{}});
        job->pages.close();
    }
    return job;
}

QPrinter& printerFor(std::unique_ptr<QPrinter>& holder, const std::string& queue) {
    holder = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(QString::fromStdString(queue)),
                                        QPrinter::HighResolution);
    return *holder;
}

class PrintCups : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_cups, nullptr);
        ASSERT_TRUE(g_cups->ok()) << "the test's own print scheduler did not start: " << g_cups->why();
        g_cups->clearOutput();
    }
    // Prints through the preview's code and waits for the queue.
    detail::PrintOutcome print(QPrinter& printer, const PageSource& pages, int current = 1) {
        const detail::PrintOutcome o = detail::printPages(printer, pages, "Listado de prueba", current);
        EXPECT_TRUE(g_cups->waitIdle()) << g_cups->log();
        return o;
    }
};

TEST_F(PrintCups, TheQueuesAreThere) {
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), "Oficina");
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().contains("Rechaza"));
}

// The pages the person chose in the print dialog are the pages that print:
// a range ("Páginas desde 2 a 3"), one page (5 a 5), the current page, all;
// copies on top; a range outside the job prints nothing and says so.
TEST_F(PrintCups, ThePagesChosenAreThePagesPrinted) {
    struct Case {
        const char* what;
        QPrinter::PrintRange range;
        int from, to, current, copies;
        std::vector<int> printed;  // the pages the queue received, in order
    };
    const std::vector<Case> cases{
        {"all", QPrinter::AllPages, 0, 0, 1, 1, {1, 2, 3, 4, 5}},
        {"from 2 to 3", QPrinter::PageRange, 2, 3, 1, 1, {2, 3}},
        {"from 5 to 5", QPrinter::PageRange, 5, 5, 1, 1, {5}},
        {"the current page", QPrinter::CurrentPage, 0, 0, 4, 1, {4}},
        {"from 2 to 3, two copies", QPrinter::PageRange, 2, 3, 1, 2, {2, 3, 2, 3}},
    };
    const auto job = listing(5);
    const detail::JobPages pages(*job);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_cups->clearOutput();
        std::unique_ptr<QPrinter> holder;
        QPrinter& printer = printerFor(holder, "Oficina");
        detail::preparePrinter(printer, pages, job->title);
        // What the print dialog leaves on the printer.
        printer.setPrintRange(c.range);
        if (c.range == QPrinter::PageRange) printer.setFromTo(c.from, c.to);
        printer.setCopyCount(c.copies);
        const detail::PrintOutcome o = print(printer, pages, c.current);
        EXPECT_EQ(o.kind, detail::PrintOutcome::Printed) << detail::printOutcomeText(o);
        const fs::path out = g_cups->output("Oficina");
        ASSERT_EQ(pdfPages(out), static_cast<int>(c.printed.size())) << g_cups->log();
        for (std::size_t i = 0; i < c.printed.size(); ++i)
            EXPECT_NE(pdfText(out, static_cast<int>(i) + 1).find("PAGINA " + std::to_string(c.printed[i])),
                      std::string::npos)
                << "sheet " << i + 1;
    }

    // Pages 7 to 9 of a job of 5: nothing goes to the printer, and the
    // person is told why.
    g_cups->clearOutput();
    std::unique_ptr<QPrinter> holder;
    QPrinter& printer = printerFor(holder, "Oficina");
    detail::preparePrinter(printer, pages, job->title);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(7, 9);
    const detail::PrintOutcome o = print(printer, pages);
    EXPECT_EQ(o.kind, detail::PrintOutcome::NoPages);
    EXPECT_EQ(detail::printOutcomeText(o),
              "Las páginas indicadas no están en el listado, que tiene 5 página(s): no se imprimió nada.");
    EXPECT_FALSE(fs::exists(g_cups->output("Oficina")));
}

// A listing goes out on the paper of the printer (A4 for "Oficina"), laid
// out for it; the paper chosen in the print dialog wins over the job's, the
// pages fitted to it; a report that fixes its paper (legal) keeps it.
TEST_F(PrintCups, TheListingGoesOutOnThePaperChosen) {
    // A new job takes the default printer's paper and is laid out for it.
    {
        Printer job("Listado", false, false);
        EXPECT_EQ(job.nHorzRes(), static_cast<int>(std::lround((8.27 - 0.5) * Printer::kDpi)));
        EXPECT_EQ(job.nVertRes(), static_cast<int>(std::lround((11.69 - 0.5) * Printer::kDpi)));
    }
    struct Case {
        const char* what;
        const char* queue;
        int jobPaper;
        int dialogPaper;  // 0: as prepared
        const char* size;
    };
    const std::vector<Case> cases{
        {"A4 listing on the A4 queue", "Oficina", kPaperA4, 0, "595 x 842"},
        {"letter listing, A4 chosen in the dialog", "Carta", kPaperLetter, kPaperA4, "595 x 842"},
        {"legal listing stays legal", "Oficina", kPaperLegal, 0, "612 x 1008"},
        {"A4 listing, letter chosen in the dialog", "Oficina", kPaperA4, kPaperLetter, "612 x 792"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_cups->clearOutput();
        const auto job = listing(2, c.jobPaper);
        const detail::JobPages pages(*job);
        std::unique_ptr<QPrinter> holder;
        QPrinter& printer = printerFor(holder, c.queue);
        detail::preparePrinter(printer, pages, job->title);
        if (c.dialogPaper) printer.setPageSize(detail::pageSizeOf(c.dialogPaper));
        const detail::PrintOutcome o = print(printer, pages);
        EXPECT_EQ(o.kind, detail::PrintOutcome::Printed) << detail::printOutcomeText(o);
        const fs::path out = g_cups->output(c.queue);
        EXPECT_EQ(pdfPages(out), 2);
        EXPECT_EQ(pdfPageSize(out), c.size);
        // Every character on the paper, inside its printable area.
        std::string error;
        const auto read = pdf_layout::read(out, &error);
        ASSERT_FALSE(read.empty()) << error;
        EXPECT_EQ(pdf_layout::outsidePrintableArea(read, 18.0), std::vector<std::string>{});
        EXPECT_NE(pdfText(out, 2).find("1,234.00"), std::string::npos);
    }
}

// A printer that refuses the job: nothing is printed and the person is told
// which printer and why, in Spanish.
TEST_F(PrintCups, APrinterThatRefusesTheJobIsTold) {
    const auto job = listing(2);
    const detail::JobPages pages(*job);
    std::unique_ptr<QPrinter> holder;
    QPrinter& printer = printerFor(holder, "Rechaza");
    ASSERT_TRUE(printer.isValid());
    detail::preparePrinter(printer, pages, job->title);
    const detail::PrintOutcome o = print(printer, pages);
    EXPECT_EQ(o.kind, detail::PrintOutcome::NotAccepting);
    EXPECT_EQ(detail::printOutcomeText(o),
              "La impresora \"Rechaza\" no aceptó el trabajo: no está aceptando trabajos: Sin papel en la bandeja.");
    EXPECT_FALSE(fs::exists(g_cups->output("Rechaza")));
}

// The printed page places every character where the preview's PDF does: the
// same faces and pitch on every device, whatever its resolution.
TEST_F(PrintCups, EveryCharacterLandsWhereThePreviewPutsIt) {
    {
        g_cups->clearOutput();
        const auto job = listing(1, kPaperLetter);
        const fs::path preview = g_cups->folder() / "preview.pdf";
        std::string error;
        ASSERT_TRUE(detail::writePdf(*job, preview.string(), &error)) << error;
        const detail::JobPages pages(*job);
        std::unique_ptr<QPrinter> holder;
        QPrinter& printer = printerFor(holder, "Carta");
        detail::preparePrinter(printer, pages, job->title);
        const detail::PrintOutcome o = print(printer, pages);
        ASSERT_EQ(o.kind, detail::PrintOutcome::Printed) << detail::printOutcomeText(o);
        const auto want = pdf_layout::read(preview, &error);
        const auto got = pdf_layout::read(g_cups->output("Carta"), &error);
        ASSERT_EQ(want.size(), 1u);
        ASSERT_EQ(got.size(), 1u) << error;
        ASSERT_EQ(got[0].words.size(), want[0].words.size());
        for (std::size_t i = 0; i < want[0].words.size(); ++i) {
            const auto& w = want[0].words[i];
            const auto& g = got[0].words[i];
            EXPECT_EQ(g.text, w.text);
            EXPECT_NEAR(g.xMin, w.xMin, 0.3) << w.text;
            EXPECT_NEAR(g.xMax, w.xMax, 0.3) << w.text;
            EXPECT_NEAR(g.yMin, w.yMin, 0.3) << w.text;
        }
        EXPECT_EQ(pdf_layout::outsidePrintableArea(got, 18.0), std::vector<std::string>{});
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The scheduler first: the print system's client reads where its
    // scheduler is once, at its first question.
    testcups::Scheduler cups;
    g_cups = &cups;
    cups.serveThisProcess();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("REPORTES_KIT", "qt", 1);
    kit::Session session(argc, argv);
    const int rc = RUN_ALL_TESTS();
    return rc;
}
