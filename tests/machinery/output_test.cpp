// The listing and workbook skeletons and the hand-off file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "core/handoff.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/workbook.h"
#include "platform/dbf/path.h"
#include "platform/kit/printjob.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/reader.h"
#include "tests/machinery/support.h"
#include "tests/support/pdflayout.h"

namespace {

using namespace machinery;

class Output : public Run {};

// Collects the lines between "--- page N ---" and the next "--- page " marker or the end of the
// dump. A page that is absent gives an empty vector, as page 4 does for a three-page job.
std::vector<std::string> pageLines(const std::string& dump, int page) {
    std::vector<std::string> lines;
    const std::string head = "--- page " + std::to_string(page) + " ---";
    auto p = dump.find(head);
    if (p == std::string::npos) return lines;
    p = dump.find('\n', p) + 1;
    while (p < dump.size() && dump.compare(p, 9, "--- page ") != 0) {
        auto e = dump.find('\n', p);
        if (e == std::string::npos) e = dump.size();
        lines.push_back(dump.substr(p, e - p));
        p = e + 1;
    }
    return lines;
}

TEST_F(Output, PagedListingOf120LinesWithCumulativeTotals) {
    script({"close-preview"});
    core::Listing lst({.job = "Prueba de Paginas"});
    core::ListingHeader head{.title = "Titulo", .date = D(2024, 3, 15), .dateColumn = 55,
                             .params = {"Desde: 01/03/2024 Hasta: 31/03/2024"},
                             .rule = std::string(40, '='), .heads = {"A", "B", "C"}};
    int n = 0;
    double total = 0;
    lst.paged([&] { return n >= 120; }, [&] { lst.header(head); },
              [&] {
                  ++n;
                  total += 1;
                  lst.line("DET" + xb::str(n, 4, 0));
              },
              [&] {
                  lst.line(std::string(40, '='));
                  lst.line("    Totales:" + xb::str(total, 8, 0));
              });
    const std::string dump = kit::detail::textDump(lst.printer().job());
    lst.end();

    const int expectedDetails[] = {49, 49, 22};
    const int expectedTotals[] = {49, 98, 120};
    for (int page = 1; page <= 3; ++page) {
        auto lines = pageLines(dump, page);
        int details = 0;
        for (auto& l : lines)
            if (l.rfind("DET", 0) == 0) ++details;
        EXPECT_EQ(details, expectedDetails[page - 1]) << "page " << page;
        ASSERT_GE(lines.size(), 10u);
        // The page number is printed by xb::str in a 10-wide field after "Pagina ".
        EXPECT_EQ(lines[2], "Pagina " + xb::str(page, 10, 0));
        EXPECT_EQ(lines[9], page == 1 ? "DET   1" : page == 2 ? "DET  50" : "DET  99");
        bool sawTotal = false;
        for (auto& l : lines)
            if (l == "    Totales:" + xb::str(expectedTotals[page - 1], 8, 0)) sawTotal = true;
        EXPECT_TRUE(sawTotal) << "page " << page;
    }
    EXPECT_TRUE(pageLines(dump, 4).empty());
    EXPECT_EQ(pageLines(dump, 3)[2], "Pagina          3");
    // The header: company and "Fecha:" at column 55, title and "Hora :".
    auto first = pageLines(dump, 1);
    EXPECT_EQ(first[0].substr(0, 16), "Empresa Demo KVR");
    EXPECT_EQ(first[0].substr(55), "Fecha:15/03/2024");
    EXPECT_EQ(first[1].substr(55, 6), "Hora :");
}

// Each new Listing numbers its pages from 1 again. 60 lines at 49 per page give page() 2. The
// Fecha text is 16 characters, so with column 85 past the 80-column grid it starts at 64 and ends
// at the edge. An end test that is true at once prints no page, and page() stays 0.
TEST_F(Output, PageNumbersStartAgainAndEmptyTablesPrintNoPage) {
    script({"close-preview", "close-preview"});
    for (int run = 0; run < 2; ++run) {
        core::Listing lst({.job = "Dos veces"});
        int n = 0;
        lst.paged([&] { return n >= 60; }, [&] { lst.header({.title = "T", .date = D(2024, 3, 15), .dateColumn = 85}); },
                  [&] { lst.line("x" + std::to_string(++n)); }, {});
        EXPECT_EQ(lst.page(), 2);
        const std::string dump = kit::detail::textDump(lst.printer().job());
        EXPECT_EQ(pageLines(dump, 1)[2], "Pagina          1");
        // Column 85 lies past the grid: the date goes where it fits.
        EXPECT_EQ(pageLines(dump, 1)[0].substr(64), "Fecha:15/03/2024");
        lst.end();
    }
    core::Listing empty({.job = "Vacio"});
    empty.paged([] { return true; }, [] {}, [] {}, [] {});
    EXPECT_EQ(empty.page(), 0);
}

// lines = 50 makes the line height one fiftieth of the vertical resolution. singlePage keeps all
// 70 lines and the "FIN" footer on page 1. fonts sets the face that bold() reports.
TEST_F(Output, SinglePageFormKeepsEveryLineOnOnePage) {
    script({"close-preview"});
    core::ListingOptions opt{.job = "Una pagina", .landscape = true, .legal = true, .lines = 50};
    core::Listing lst(opt.fonts("COURIER NEW", -8));
    EXPECT_EQ(lst.bold().face, "COURIER NEW");
    EXPECT_EQ(lst.printer().job().paper, kit::kPaperLegal);
    EXPECT_TRUE(lst.printer().job().landscape);
    EXPECT_DOUBLE_EQ(lst.lineHeight(), lst.printer().nVertRes() / 50.0);
    int n = 0;
    lst.singlePage([&] { return n >= 70; }, [&] { lst.header({.title = "T"}); },
                   [&] { lst.line("L" + std::to_string(++n)); }, [&] { lst.line("FIN"); });
    EXPECT_EQ(lst.page(), 1);
    lst.end();
}

// The words of a job's PDF in the kit's output folder, and the first word
// that begins with `start` (nullptr when none).
const pdf_layout::Word* wordStarting(const std::vector<pdf_layout::Page>& pages, const std::string& start) {
    for (const auto& p : pages)
        for (const auto& w : p.words)
            if (w.text.rfind(start, 0) == 0) return &w;
    return nullptr;
}

TEST_F(Output, AJobPrintsAtThePitchItsWidestLineNeeds) {
    // Portrait letter, mincho 9: the printable width is 8 inches (576
    // points), a column of the grid 576 / 80 points; a character is about
    // half a point size wide, so some 128 of them fit on a line.
    constexpr double kMargin = 18, kWidth = 576, kColumn = kWidth / 80;
    script({"close-preview", "close-preview"});
    const std::string wide = "ANCHO" + std::string(190, '9');  // 195 characters: past the edge
    auto print = [&](const std::string& job, const std::string& line) {
        core::Listing lst({.job = job});
        lst.pageBegin();
        lst.line("ABCDEFGHIJ");
        lst.sayAt(40, "COLUMNA40");
        lst.advance();
        lst.line(line);
        lst.line("Siguiente");
        const std::string dump = kit::detail::textDump(lst.printer().job());
        lst.end();
        return dump;
    };
    // The 100-character job prints at its own pitch and gives the reference measurements.
    print("Estrecho", "ESTRECHO" + std::string(92, '9'));  // 100 characters: fits
    const std::string dump = print("Ancho", wide);
    // The text dump keeps every character where it was said.
    EXPECT_NE(dump.find(wide), std::string::npos) << dump;

    std::string error;
    const auto narrow = pdf_layout::read(out / "Estrecho_001.pdf", &error);
    ASSERT_FALSE(narrow.empty()) << error;
    const auto broad = pdf_layout::read(out / "Ancho_002.pdf", &error);  // the session's second job
    ASSERT_FALSE(broad.empty()) << error;
    for (const auto* pages : {&narrow, &broad}) {
        // Both PDFs must keep every word inside the printable area and have no words printed over
        // one another.
        EXPECT_EQ(pdf_layout::outsidePrintableArea(*pages, kMargin), std::vector<std::string>{});
        EXPECT_EQ(pdf_layout::overprinted(*pages), std::vector<std::string>{});
    }

    // A job whose lines fit prints at its own pitch: columns where the grid
    // puts them.
    const auto* letters = wordStarting(narrow, "ABCDEFGHIJ");
    const auto* column = wordStarting(narrow, "COLUMNA40");
    ASSERT_TRUE(letters && column);
    // Pitch is measured from the ten letters "ABCDEFGHIJ".
    const double pitch = (letters->xMax - letters->xMin) / 10;
    EXPECT_NEAR(letters->xMin, kMargin, 0.05);
    EXPECT_NEAR(column->xMin, kMargin + 40 * kColumn, 0.05);

    // The wide job: its widest line ends at the printable area's right
    // edge, and every character and column is narrowed alike.
    const double fit = kWidth / (195 * pitch);
    const auto* line = wordStarting(broad, "ANCHO");
    const auto* letters2 = wordStarting(broad, "ABCDEFGHIJ");
    const auto* column2 = wordStarting(broad, "COLUMNA40");
    ASSERT_TRUE(line && letters2 && column2);
    EXPECT_NEAR(line->xMax, kMargin + kWidth, 0.05);
    EXPECT_NEAR(letters2->xMax - letters2->xMin, 10 * pitch * fit, 0.05);
    EXPECT_NEAR(column2->xMin, kMargin + 40 * kColumn * fit, 0.05);
    // Rows are not touched.
    EXPECT_NEAR(line->yMin, wordStarting(narrow, "ESTRECHO")->yMin, 0.01);
}

// strWhole and strzeroWhole pad to the width but print every digit once a number needs more. So
// 1000 in 3 prints "1000" where STR gives asterisks. Negatives are not zero-padded: -12 in 3 stays
// "-12".
TEST_F(Output, CountersPastTheirWidthPrintWhole) {
    struct Case {
        double n;
        int width;
        const char* str;     // core::strWhole
        const char* zeros;   // core::strzeroWhole
    };
    const Case cases[] = {
        {7, 3, "  7", "007"},
        {999, 3, "999", "999"},
        {1000, 3, "1000", "1000"},
        {123456, 3, "123456", "123456"},
        {57, 8, "      57", "00000057"},
        {20240300000057, 8, "20240300000057", "20240300000057"},
        {0, 4, "   0", "0000"},
        {-12, 3, "-12", "-12"},
        {-1234, 3, "-1234", "-1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " in " + std::to_string(c.width));
        EXPECT_EQ(core::strWhole(c.n, c.width), c.str);
        EXPECT_EQ(core::strzeroWhole(c.n, c.width), c.zeros);
    }
    // STR and STRZERO keep their asterisks (keys and fixed-layout files
    // count on the width).
    EXPECT_EQ(xb::str(1000, 3, 0), "***");
    EXPECT_EQ(xb::strzero(20240300000057, 8, 0), "********");
}

// register calls return the format indexes 1, 2, 3 and font set A's indexes {1, 1, 2, 3}.
// pager.start(4) puts "Pag:" on row 4 at the column given as 5, and the two head rows on 5 and 6.
// It returns 7, so the totals land on row 7. NROW and NC13 both 7 make the SUM range end before it
// starts.
TEST_F(Output, WorkbookWithNoRecordsHoldsHeadsAndZeroTotals) {
    script();
    core::RowCounter NC13("NC13", 5), NROW("NROW", 0);
    const auto fmt = core::registerUsualFormats();
    EXPECT_EQ(fmt.count, 1);
    EXPECT_EQ(fmt.money, 2);
    EXPECT_EQ(fmt.plain, 3);
    EXPECT_EQ(xls::XLSFORMAT("#,##0.00"), 2);
    const auto font = core::registerFontSet(core::FontSet::A);
    EXPECT_EQ(font, (std::vector<int>{1, 1, 2, 3}));
    {
        core::WorkbookSheet wb("VACIO.XLS");
        wb.header({.title = "Libro de Prueba", .dateColumn = 5, .date = D(2024, 3, 15),
                   .params = {"Desde: 01/03/2024 Hasta: 31/03/2024"}},
                  font[0], font[1], font[2]);
        // The heads callback returns how many rows it wrote, so the pager knows where detail rows
        // begin.
        core::SheetPager pager(wb, 47, 5, [&](int row) {
            wb.heads2(row, 1, {"Numero", "Monto"}, {"Documento", "Neto"}, font[1]);
            return 2;
        });
        int row = pager.start(4);
        NROW = row;
        NC13 = row;  // no detail rows
        wb.text(row, 1, "Totales..:");
        wb.formula(row, 2, "_SUM(NROW,2,NC13-1,2)", {.format = fmt.money, .border = xls::kAllEdges});
        wb.cell(row, 3, xb::Value::number(0), {.format = fmt.money});
        EXPECT_FALSE(wb.finish("Libro de Prueba en  Excel", "Realizado por KVR", false));
    }
    const auto book = xls::readWorkbook((out / "VACIO.XLS").string());
    ASSERT_TRUE(book.sawEof);
    ASSERT_NE(book.cell(1, 2), nullptr);
    EXPECT_EQ(book.cell(1, 2)->text, "Empresa Demo KVR");
    EXPECT_EQ(book.cell(1, 5)->text, "Fecha:15/03/2024");
    EXPECT_EQ(book.cell(4, 5)->text, "Pag:          1");
    EXPECT_EQ(book.cell(5, 1)->text, "Numero");
    EXPECT_EQ(book.cell(5, 1)->border, core::kHeadUpper);
    EXPECT_EQ(book.cell(6, 1)->text, "Documento");
    EXPECT_EQ(book.cell(6, 1)->border, core::kHeadLower);
    EXPECT_EQ(book.cell(6, 1)->align, xls::kCentre);
    EXPECT_EQ(book.cell(7, 1)->text, "Totales..:");
    ASSERT_NE(book.cell(7, 2), nullptr);
    EXPECT_EQ(book.cell(7, 2)->kind, xls::CellRead::Kind::Formula);
    EXPECT_EQ(book.cell(7, 3)->number, 0);
    // The header and footer strings are written as given to finish, and gridlines end up off.
    EXPECT_EQ(book.header.value_or(""), "&CLibro de Prueba en  Excel&");
    EXPECT_EQ(book.footer.value_or(""), "Realizado por KVR");
    ASSERT_TRUE(book.display.has_value());
    EXPECT_FALSE(book.display->gridlines);
    EXPECT_NE(transcript().find("VACIO.XLS"), std::string::npos) << transcript();
}

// Here each page holds 50 detail rows. Page 1 has "Pag:" at 4, heads at 5 and rows 6 to 55. Page 2
// breaks at 56, has heads at 57, and its first value 51 is at 58. Its rows end at 107, so page 3
// breaks at 108. next() inserts the break and heads when a page is full and returns the row to
// write.
TEST_F(Output, WorkbookPagingBreaksAndRepeatsTheHeads) {
    script();
    const auto font = core::registerFontSet(core::FontSet::B);
    {
        core::WorkbookSheet wb("PAGINAS.XLS");
        core::SheetPager pager(wb, 50, 3, [&](int row) {
            wb.heads1(row, 1, {"Codigo", "Monto"}, font[1]);
            return 1;
        });
        int row = pager.start(4);
        for (int i = 0; i < 120; ++i) {
            row = pager.next(row);
            wb.number(row++, 2, i + 1);
        }
        EXPECT_EQ(pager.page(), 3);
        wb.finish("Paginas", "Realizado por KVR", true);
    }
    const auto book = xls::readWorkbook((out / "PAGINAS.XLS").string());
    // Page 1: "Pag:" at 4, heads at 5, rows 6..55; page 2 from 56.
    EXPECT_EQ(book.pageBreaks, (std::vector<int>{56, 108}));
    EXPECT_EQ(book.cell(56, 3)->text, "Pag:          2");
    EXPECT_EQ(book.cell(57, 1)->text, "Codigo");
    EXPECT_EQ(book.cell(57, 1)->border, xls::kAllEdges);
    EXPECT_EQ(book.cell(58, 2)->number, 51);
    EXPECT_EQ(book.cell(108, 3)->text, "Pag:          3");
}

TEST_F(Output, HandoffFileBytes) {
    script();
    ASSERT_TRUE(core::MEM_CREAR("BARRA3", xb::Value::number(1)));
    // Holds the whole hand-off file as bytes.
    std::ifstream in(dbf::path::resolve("\\VURUZORE\\CRYSTAL\\CRYSTAL.00"), std::ios::binary);
    ASSERT_TRUE(in);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string model = "\\VURUZORE\\EXE\\BARRA3.RPT";
    // 7 headers, values: "" + model + "\VURUZORE\EXE" + "U" + logical + 2 doubles, end byte.
    ASSERT_EQ(b.size(), 7 * 32 + 1 + (model.size() + 1) + 14 + 2 + 1 + 8 + 8 + 1);
    const char* names[] = {"XCFILESQL", "XCMODELRPT", "XCPATH", "XFACTIPO", "XLCHANGEDB", "XNSALIDA", "XPVPTOT"};
    std::size_t p = 0;
    // Each 32-byte header holds the name from offset 0, the type byte at 11, and the value length
    // little-endian at 16 and 17.
    for (const char* name : names) {
        EXPECT_EQ(std::string(b.c_str() + p), name);
        const unsigned char type = static_cast<unsigned char>(b[p + 11]);
        const int len = static_cast<unsigned char>(b[p + 16]) | (static_cast<unsigned char>(b[p + 17]) << 8);
        p += 32;
        if (std::string(name) == "XCPATH") {
            EXPECT_EQ(type, 0xC3);
            EXPECT_EQ(len, 14);
        }
        if (std::string(name) == "XCMODELRPT") {
            EXPECT_EQ(std::string(b.c_str() + p), model);
        }
        if (std::string(name) == "XFACTIPO") {
            EXPECT_EQ(std::string(b.c_str() + p), "U");
        }
        // 0xC3 values take their stated length, 0xCC takes one byte, and any other type is read as
        // an 8-byte double.
        if (type == 0xC3) p += static_cast<std::size_t>(len);
        else if (type == 0xCC) {
            EXPECT_EQ(b[p], 0);
            p += 1;
        } else {
            double d;
            std::memcpy(&d, b.data() + p, 8);
            EXPECT_EQ(d, std::string(name) == "XNSALIDA" ? 1 : 0);
            p += 8;
        }
    }
    EXPECT_EQ(static_cast<unsigned char>(b[p]), 0x1A);
    // The variables were private to the call.
    EXPECT_FALSE(xb::rt().exists("XNSALIDA"));
    EXPECT_TRUE(xb::rt().exists("XFACTIPO"));

    ASSERT_TRUE(core::MEM_CREAR("", xb::Value::number(2)));
    std::ifstream in2(dbf::path::resolve("\\VURUZORE\\CRYSTAL\\CRYSTAL.00"), std::ios::binary);
    std::string b2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_NE(b2.find("\\VURUZORE\\EXE\\TOMIVA.rpt"), std::string::npos);
    ASSERT_TRUE(xb::evaluate("MEM_CREAR('BARRA1', 1)").log());
    // BARRA1's model path has the same 24 characters as BARRA3's. The size is 224 + 1 + 25 + 14 +
    // 2 + 1 + 8 + 8 + 1 = 284.
    EXPECT_EQ(std::filesystem::file_size(dbf::path::resolve("\\VURUZORE\\CRYSTAL\\CRYSTAL.00")), 284u);
}

}  // namespace
