// The workbook writer: registrations, value encoding, attributes, limits,
// page setup and the end of the file, read back with the kit's reader.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/biff2.h"
#include "platform/xls/reader.h"
#include "platform/xls/workbook.h"
#include "tests/xls/support.h"

namespace {

using xls::CellRead;
using Kind = xls::CellRead::Kind;

// The usual sequence of a workbook step, then set A of fonts.
xls::Registry usualRegistry() {
    // The three formats take numbers 1 to 3. The second Arial bold returns number 1 again, so only
    // three fonts are stored and Times New Roman bold is font 3.
    xls::Registry r;
    r.format("#,##0");
    r.format("#,##0.00");
    r.format("0.00");
    r.font({"Arial", 10, true});
    r.font({"Arial", 10, true});
    r.font({"Times New Roman", 10});
    r.font({"Times New Roman", 10, true});
    return r;
}

// Expects an xb::Error whose description names the file and contains `what`.
template <class F>
void expectRefused(F f, const std::string& file, const std::string& what) {
    // FAIL records the failure and returns, so a call that does not throw ends the helper here.
    // Only xb::Error is caught; any other exception reaches gtest.
    try {
        f();
        FAIL() << "expected a refusal containing \"" << what << "\"";
    } catch (const xb::Error& e) {
        EXPECT_NE(e.description().find(file), std::string::npos) << e.description();
        EXPECT_NE(e.description().find(what), std::string::npos) << e.description();
    }
}

TEST(XlsRegistry, NumbersCountFromOneAndRepeatsReturnTheOldNumber) {
    xls::Registry r;
    struct Case { const char* picture; int number; };
    // Numbers go from 1 in the order pictures are first registered. The repeated "#,##0.00"
    // returns its old 2 rather than taking a new number, so "0.00%" gets 4 and the final "0.00"
    // gets 3 again.
    const Case formats[] = {{"#,##0", 1}, {"#,##0.00", 2}, {"0.00", 3}, {"#,##0.00", 2},
                            {"0.00%", 4}, {"[Red]#,##0.00;[Red]\\-#,##0.00", 5}, {"0.00", 3}};
    for (const Case& c : formats) EXPECT_EQ(r.format(c.picture), c.number) << c.picture;

    // Set A: the second registration is identical to the first.
    EXPECT_EQ(r.font({"Arial", 10, true}), 1);
    EXPECT_EQ(r.font({"Arial", 10, true}), 1);
    EXPECT_EQ(r.font({"Times New Roman", 10}), 2);
    EXPECT_EQ(r.font({"Times New Roman", 10, true}), 3);
    // Same face and bold but another size is a new font, number 4.
    EXPECT_EQ(r.font({"Arial", 8, true}), 4);
    EXPECT_EQ(r.fonts().size(), 4u);
}

TEST(XlsRegistry, RunRegistrationsLiveForTheRun) {
    // These registrations outlive a single Registry. Asking again with the same arguments gives
    // the same number, and a change of bold alone gives a different one.
    int a = xls::XLSFORMAT("#,##0.000");
    int b = xls::XLSFONT("Arial", 16, true);
    EXPECT_EQ(xls::XLSFORMAT("#,##0.000"), a);  // a second workbook step gets the same numbers
    EXPECT_EQ(xls::XLSFONT("Arial", 16, true), b);
    EXPECT_NE(xls::XLSFONT("Arial", 16, false), b);
}

TEST(XlsRegistry, RefusesMoreFormatsThanACellCanName) {
    xls::Registry r;
    // Pictures of one to 63 zeros after "0." take numbers 1 to 63. A 64th distinct picture is
    // refused, while a picture already registered still returns its number.
    for (int i = 1; i <= 63; ++i) EXPECT_EQ(r.format("0." + std::string(i, '0')), i);
    EXPECT_THROW(r.format("#"), xb::Error);
    EXPECT_EQ(r.format("0.0"), 1);  // old pictures still answer
}

class XlsWorkbook : public ::testing::Test {
protected:
    // Each test starts from a reset runtime, so globals declared by one test do not leak into the
    // next.
    void SetUp() override { xb::rt().reset(); }
    // Clears any shell-open hook, so a lambda that captured a finished test's locals is never
    // called later.
    void TearDown() override { xls::setShellOpen(nullptr); }
    // Each test gets its own scratch folder, removed when the fixture is destroyed.
    xlstest::ScratchDir dir{"xls"};
};

TEST_F(XlsWorkbook, ValuesAreEncodedByKind) {
    xls::Registry reg = usualRegistry();
    std::string path = dir.file("VALORES.XLS");
    xb::DayNumber jan1 = xb::date::fromYmd(2024, 1, 1);
    struct Case {
        const char* what;
        xb::Value value;
        Kind kind;
        double number;
        std::string text;
    };
    // Whole numbers from 0 to 65535 read back as Integer records, and other numbers (a fraction, a
    // negative, 65536) as Number records. Text longer than 255 bytes is cut to 255. Dates become
    // day numbers, the empty date and nil become Blank cells, and a code block is evaluated so its
    // result is written.
    std::vector<Case> cases = {
        {"whole 1500", xb::Value::number(1500), Kind::Integer, 1500, ""},
        {"1500.5", xb::Value::number(1500.5), Kind::Number, 1500.5, ""},
        {"-3", xb::Value::number(-3), Kind::Number, -3, ""},
        {"zero", xb::Value::number(0), Kind::Integer, 0, ""},
        {"65535", xb::Value::number(65535), Kind::Integer, 65535, ""},
        {"65536", xb::Value::number(65536), Kind::Number, 65536, ""},
        {"field amount 12.00", xb::Value::number(12, 12, 2), Kind::Integer, 12, ""},
        {"text", xb::Value::text("Totales..:"), Kind::Label, 0, "Totales..:"},
        {"Windows-1252 bytes", xb::Value::text("C\xF3" "digo"), Kind::Label, 0, "C\xF3" "digo"},
        {"text of 300", xb::Value::text(std::string(300, 'x')), Kind::Label, 0, std::string(255, 'x')},
        {"empty text", xb::Value::text(""), Kind::Label, 0, ""},
        {"date 01/01/2024", xb::Value::date(jan1), Kind::Integer, 45292, ""},
        {"date 31/12/1899", xb::Value::date(xb::date::fromYmd(1899, 12, 31)), Kind::Integer, 1, ""},
        {"empty date", xb::Value::emptyDate(), Kind::Blank, 0, ""},
        {"nil", xb::Value(), Kind::Blank, 0, ""},
        {"code block", xb::Value::block(xb::blockOf("1000 + 500.25")), Kind::Number, 1500.25, ""},
    };
    {
        xls::Workbook wb(path, false, reg);
        int row = 1;
        // Every case gets font 2, format 2, all edges and centre alignment, so the read-back can
        // check that each record kind keeps the attributes.
        for (const Case& c : cases) wb.Say(row++, 2, c.value, {2, 2, false, xls::kAllEdges, xls::kCentre});
        // The logicals go on the row after the cases, in columns 2 and 3, with no style; that is
        // why the false cell reads back font 0 and format 0.
        wb.Say(row, 2, xb::Value::logical(true));
        wb.Say(row, 3, xb::Value::logical(false));
        wb.End();
    }
    // The kit's own reader parses the file back, so each cell's record kind, value and attributes
    // can be compared with what was written.
    xls::WorkbookRead rd = xls::readWorkbook(path);
    // Codepage 1252 in the file is what lets the Windows-1252 byte read back unchanged.
    EXPECT_EQ(rd.codepage, 1252);
    EXPECT_TRUE(rd.xfsAgree());
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellRead* cell = rd.cell(row++, 2);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind, c.kind);
        EXPECT_DOUBLE_EQ(cell->number, c.number);
        EXPECT_EQ(cell->text, c.text);
        // Every kind, the blank cell included, carries the attributes.
        EXPECT_EQ(cell->font, 2);
        EXPECT_EQ(cell->format, 2);
        // kAllEdges reads back as border 120.
        EXPECT_EQ(cell->border, 120);
        EXPECT_EQ(cell->align, 2);
    }
    const CellRead* t = rd.cell(row, 2);
    const CellRead* f = rd.cell(row, 3);
    ASSERT_TRUE(t && f);
    EXPECT_EQ(t->kind, Kind::Boolean);
    EXPECT_TRUE(t->boolean);
    EXPECT_EQ(f->kind, Kind::Boolean);
    EXPECT_FALSE(f->boolean);
    EXPECT_EQ(f->font, 0);
    EXPECT_EQ(f->format, 0);
    // Dimensions are 0-based, with exclusive last values. Row 1 is 0, and the logicals' row `row`
    // gives a last-plus-one of `row`. Cells in columns 2 and 3 give 1 and 3.
    EXPECT_EQ(rd.dimFirstRow, 0);
    EXPECT_EQ(rd.dimLastRowPlus1, row);
    EXPECT_EQ(rd.dimFirstCol, 1);
    EXPECT_EQ(rd.dimLastColPlus1, 3);
}

TEST_F(XlsWorkbook, FontsAndFormatsAreWrittenInRegistrationOrder) {
    xls::Registry reg = usualRegistry();
    // Registering a picture again returns 2 and adds nothing, so four formats are written, with
    // General first.
    EXPECT_EQ(reg.format("#,##0.00"), 2);  // registered a second time
    std::string path = dir.file("FUENTES.XLS");
    {
        xls::Workbook wb(path, false, reg);
        struct Case { int font; int shown; } fonts[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}, {40, 3}};
        int row = 1;
        for (auto c : fonts) wb.Say(row++, 1, xb::Value::text("F"), {c.font});
        wb.End();
        row = 1;
        xls::WorkbookRead rd = xls::readWorkbook(path);
        for (auto c : fonts) EXPECT_EQ(rd.cell(row++, 1)->font, c.shown) << "font " << c.font;
        // Four fonts come back: the default font 0 plus the three distinct registrations, since
        // the repeated Arial bold was stored once.
        ASSERT_EQ(rd.fonts.size(), 4u);
        EXPECT_EQ(rd.fonts[0].face, "Arial");  // the default font
        EXPECT_FALSE(rd.fonts[0].bold);
        EXPECT_EQ(rd.fonts[1], (xls::Font{"Arial", 10, true}));
        EXPECT_EQ(rd.fonts[2], (xls::Font{"Times New Roman", 10}));
        EXPECT_EQ(rd.fonts[3], (xls::Font{"Times New Roman", 10, true}));
        // General is format 0, ahead of the registered pictures in their registration order.
        EXPECT_EQ(rd.formats, (std::vector<std::string>{"General", "#,##0", "#,##0.00", "0.00"}));
    }
}

TEST_F(XlsWorkbook, RefusesWhatTheFileCannotHold) {
    xls::Registry reg;
    reg.format("#,##0");
    reg.font({"Arial", 8});
    std::string path = dir.file("LIMITES.XLS");
    xls::Workbook wb(path, false, reg);
    // The corners of the sheet are fine.
    wb.Say(16384, 256, xb::Value::number(1));
    wb.Say(1, 1, xb::Value::number(1));
    // Each position is refused by both Say and Formula. A row past 16384 with a valid column gets
    // a message of its own; every other case, including row 20000 with column 300, gets the
    // generic one.
    struct Case { int row, col; const char* what; } beyond[] = {
        {16385, 1, "tendr\xED" "a m\xE1s de 16.384 filas"}, {1, 257, "beyond the sheet"},
        {0, 1, "beyond the sheet"}, {1, 0, "beyond the sheet"}, {-4, 3, "beyond the sheet"},
        {20000, 300, "beyond the sheet"}};
    for (auto c : beyond) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        expectRefused([&] { wb.Say(c.row, c.col, xb::Value::number(1)); }, "LIMITES.XLS", c.what);
        expectRefused([&] { wb.Formula(c.row, c.col, "1+1"); }, "LIMITES.XLS", c.what);
    }
    // Only format 1 and font 1 are registered, so 2 names neither. Border 7 and alignment 5 are
    // unknown codes, and each refusal names the offending number.
    expectRefused([&] { wb.Col(257, 10); }, "LIMITES.XLS", "column 257");
    expectRefused([&] { wb.Say(2, 1, xb::Value::number(1), {0, 2}); }, "LIMITES.XLS", "number format 2");
    expectRefused([&] { wb.Say(2, 1, xb::Value::number(1), {2, 0}); }, "LIMITES.XLS", "font 2");
    expectRefused([&] { wb.Say(2, 1, xb::Value::number(1), {0, 0, false, 7}); }, "LIMITES.XLS", "border 7");
    expectRefused([&] { wb.Say(2, 1, xb::Value::number(1), {0, 0, false, 0, 5}); }, "LIMITES.XLS", "alignment 5");
    expectRefused([&] { wb.AddBreak("HORIZONTAL", {16385}); }, "LIMITES.XLS", "row 16385");
    wb.End();
    // Nothing refused reached the file: it reads back whole.
    xls::WorkbookRead rd = xls::readWorkbook(path);
    EXPECT_EQ(rd.cells.size(), 2u);
    EXPECT_EQ(rd.dimLastRowPlus1, 16384);
    EXPECT_EQ(rd.dimLastColPlus1, 256);
}

// Day arithmetic can carry a date far outside the calendar (the empty date
// less two thousand million days); such a date is refused, naming the file
// and the cell, while the calendar's own first and last days are written as
// the spreadsheet's day numbers.
TEST_F(XlsWorkbook, DatesOutsideTheCalendarAreRefused) {
    xls::Registry reg;
    std::string path = dir.file("FECHAS.XLS");
    xls::Workbook wb(path, false, reg);
    // kFirstDay and kLastDay, the calendar's ends, are accepted. One day past either end, the
    // int32 extremes and the far value below are all refused.
    wb.Say(1, 1, xb::Value::date(xb::kFirstDay));
    wb.Say(2, 1, xb::Value::date(xb::kLastDay));
    // Day arithmetic on the empty date must still give a Date for this case to test a date
    // refusal, hence the type check.
    const xb::Value far = xb::evaluate("CTOD('') - 2147483000");
    ASSERT_EQ(far.type(), xb::Type::Date);
    const xb::Value outside[] = {far, xb::Value::date(xb::kFirstDay - 1), xb::Value::date(xb::kLastDay + 1),
                                 xb::Value::date(std::numeric_limits<std::int32_t>::min()),
                                 xb::Value::date(std::numeric_limits<std::int32_t>::max())};
    for (const xb::Value& v : outside) {
        SCOPED_TRACE(v.day());
        // Two refusals per value check the cell's position and the reason separately. A refused
        // Say stores nothing, so the same cell can be tried again.
        expectRefused([&] { wb.Say(3, 2, v); }, "FECHAS.XLS", "the date at row 3, column 2");
        expectRefused([&] { wb.Say(3, 2, v); }, "FECHAS.XLS", "outside the calendar");
    }
    wb.End();
    xls::WorkbookRead rd = xls::readWorkbook(path);
    ASSERT_EQ(rd.cells.size(), 2u);
    // The calendar's ends become these day numbers, the first one negative.
    EXPECT_DOUBLE_EQ(rd.cell(1, 1)->number, -693593);  // 01/01/0001
    EXPECT_DOUBLE_EQ(rd.cell(2, 1)->number, 2958465);  // 31/12/9999
}

// A number that is not finite (a NaN of any bits, an infinity) is the #NUM!
// error in its cell and in each formula that reads it: no number record the
// readers cannot take (a NaN whose top bits are all set reads as a formula
// result of no known kind).
TEST_F(XlsWorkbook, NumbersThatAreNotFiniteAreNumErrors) {
    // The first entry is the NaN with every bit set, the case the note above singles out. The rest
    // cover a NaN of each sign and both infinities.
    const double notFinite[] = {std::bit_cast<double>(~std::uint64_t{0}),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
    // Each pattern takes the row once or twice; snprintf ignores the extra argument for the one-%d
    // patterns. Row 2 gives "_CELL(2,1)", "_SUM(2,1,2,1)" and "_CELL(2,1)*2" in columns 2 to 4.
    const char* reads[] = {"_CELL(%d,1)", "_SUM(%d,1,%d,1)", "_CELL(%d,1)*2"};
    xls::Registry reg;
    std::string path = dir.file("NUM.XLS");
    {
        xls::Workbook wb(path, false, reg);
        int row = 1;
        for (double d : notFinite) {
            wb.Say(row, 1, xb::Value::number(d));
            int col = 2;
            for (const char* f : reads) {
                char text[64];
                std::snprintf(text, sizeof text, f, row, row);
                wb.Formula(row, col++, text);
            }
            ++row;
        }
        wb.End();
    }
    xls::WorkbookRead rd = xls::readWorkbook(path);
    for (int row = 1; row <= static_cast<int>(std::size(notFinite)); ++row) {
        SCOPED_TRACE(row);
        const CellRead* c = rd.cell(row, 1);
        ASSERT_NE(c, nullptr);
        // The value cell itself becomes an error record holding kErrorNum, not a number record.
        EXPECT_EQ(c->kind, Kind::Error);
        EXPECT_EQ(c->errorCode, xls::biff2::kErrorNum);
        for (int col = 2; col <= 4; ++col) {
            const CellRead* f = rd.cell(row, col);
            ASSERT_NE(f, nullptr);
            // A plain read, a sum and arithmetic all store the same #NUM! error as their result.
            EXPECT_EQ(f->result, Kind::Error) << col;
            EXPECT_EQ(f->errorCode, xls::biff2::kErrorNum) << col;
        }
    }
}

TEST_F(XlsWorkbook, ColumnWidthsBreaksDisplayAndPageSetup) {
    xls::Registry reg;
    std::string path = dir.file("PAGINA.XLS");
    {
        xls::Workbook wb(path, false, reg);
        wb.Col(1, 5);
        wb.Col(2, 40.5);
        // Col without a width gives the 10.71 checked below.
        wb.Col(3);  // no width: 10.71
        for (int r = 1; r <= 120; ++r) wb.Say(r, 1, xb::Value::number(r));
        // A break before row 1 (or the 0 a reset counter gives) is dropped;
        // repeats and disorder are sorted out.
        wb.AddBreak("HORIZONTAL", {0});
        wb.AddBreak("HORIZONTAL", {98, 1});
        wb.AddBreak("horizontal", {51, 98});
        // The four flags map in order to formulas, gridlines, headers and zeros, as the checks
        // below read them.
        wb.SetDisplay({false, false, true, true});
        // After header and footer come the left, right, top and bottom margins, then whether to
        // print headers and gridlines.
        wb.SetPrinter({"&CLibro de Ventas en  Excel&", "Realizado por KVR", 0, 0, 0.6, 0.8, false, false});
        wb.End();
    }
    xls::WorkbookRead rd = xls::readWorkbook(path);
    ASSERT_EQ(rd.columnWidths.size(), 3u);
    // The tolerance allows for BIFF column widths, which are stored in 1/256 of a character.
    EXPECT_NEAR(rd.columnWidths[1], 5, 1.0 / 256);
    EXPECT_NEAR(rd.columnWidths[2], 40.5, 1.0 / 256);
    EXPECT_NEAR(rd.columnWidths[3], 10.71, 1.0 / 256);
    EXPECT_EQ(rd.pageBreaks, (std::vector<int>{51, 98}));
    ASSERT_TRUE(rd.display.has_value());
    EXPECT_FALSE(rd.display->formulas);
    EXPECT_FALSE(rd.display->gridlines);
    EXPECT_TRUE(rd.display->headers);
    EXPECT_TRUE(rd.display->zeros);
    EXPECT_EQ(rd.header, "&CLibro de Ventas en  Excel&");
    EXPECT_EQ(rd.footer, "Realizado por KVR");
    EXPECT_EQ(rd.leftMargin, 0.0);
    EXPECT_EQ(rd.rightMargin, 0.0);
    EXPECT_EQ(rd.topMargin, 0.6);
    EXPECT_EQ(rd.bottomMargin, 0.8);
    EXPECT_EQ(rd.printHeaders, false);
    EXPECT_EQ(rd.printGridlines, false);
    EXPECT_EQ(rd.protect, false);
    // sawEof shows the file ends with its end record.
    EXPECT_TRUE(rd.sawEof);
}

TEST_F(XlsWorkbook, AnEmptyReportStillGivesAWholeFile) {
    xls::Registry reg = usualRegistry();
    std::string path = dir.file("VACIO.XLS");
    xls::Workbook wb(path, false, reg);
    // End with no cells still writes a file the reader takes: no cells, a last-row-plus-one of 0,
    // and display settings present.
    wb.End();
    xls::WorkbookRead rd = xls::readWorkbook(path);
    EXPECT_TRUE(rd.cells.empty());
    EXPECT_EQ(rd.dimLastRowPlus1, 0);
    EXPECT_EQ(rd.protect, false);
    EXPECT_TRUE(rd.display.has_value());
}

TEST_F(XlsWorkbook, EndOpensTheFileThroughTheShellHook) {
    xls::Registry reg;
    std::vector<std::string> opened;
    // The hook records paths instead of launching a program, so the test sees whether End opens
    // the file, when, and with what path.
    xls::setShellOpen([&](const std::string& p) { opened.push_back(p); });

    std::string path = dir.file("ABRIR.XLS");
    {
        // True asks End to open the file. The hook gets the absolute path only after End, when the
        // file already reads back whole.
        xls::Workbook wb(path, true, reg);
        wb.Say(1, 1, xb::Value::text("x"));
        EXPECT_TRUE(opened.empty());  // not before the file is complete
        wb.End();
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]), std::filesystem::absolute(path));
    EXPECT_NO_THROW(xls::readWorkbook(opened[0]));

    {
        // Opened with false, End does not call the hook, so the count stays at one.
        xls::Workbook wb(dir.file("NOABRIR.XLS"), false, reg);
        wb.End();
    }
    EXPECT_EQ(opened.size(), 1u);

    // A failed open is not reported.
    xls::setShellOpen([](const std::string&) { throw std::runtime_error("no association"); });
    xls::Workbook wb(dir.file("FALLA.XLS"), true, reg);
    EXPECT_NO_THROW(wb.End());
}

TEST_F(XlsWorkbook, ABareNameIsWrittenInTheCurrentFolderReplacingTheOldFile) {
    // The current folder is switched so that a bare name lands in the scratch folder, and it is
    // restored before reading back.
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        // The older file is made long, so a read-back of exactly one cell shows it was replaced
        // whole.
        std::ofstream("VENCIM23.XLS") << "an older, longer file that the new workbook replaces entirely......";
        xls::Registry reg;
        xls::Workbook wb("VENCIM23.XLS", false, reg);
        wb.Say(1, 1, xb::Value::number(7));
        wb.End();
    }
    std::filesystem::current_path(old);
    xls::WorkbookRead rd = xls::readWorkbook(dir.file("VENCIM23.XLS"));
    ASSERT_EQ(rd.cells.size(), 1u);
    EXPECT_EQ(rd.cells[0].number, 7);
}

TEST_F(XlsWorkbook, CreateErrorsAndCallsAfterEndAreRefused) {
    xls::Registry reg;
    // The folder is missing. The refusal names file and folder separately and is marked as one
    // that can be retried.
    std::string missing = dir.file("no-such-folder/X.XLS");
    try {
        xls::Workbook wb(missing, false, reg);
        FAIL() << "created a file in a missing folder";
    } catch (const xb::Error& e) {
        EXPECT_NE(e.description().find("No se pudo grabar el archivo Excel "), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("X.XLS en la carpeta " + dir.file("no-such-folder") + ": la carpeta no existe"),
                  std::string::npos)
            << e.description();
        EXPECT_TRUE(e.canRetry());
    }
    xls::Workbook wb(dir.file("FIN.XLS"), false, reg);
    wb.End();
    // After End, both another Say and a second End are refused, naming the file.
    expectRefused([&] { wb.Say(1, 1, xb::Value::number(1)); }, "FIN.XLS", "already been ended");
    expectRefused([&] { wb.End(); }, "FIN.XLS", "already been ended");
}

// The files of a folder, by name (a temporary file left behind shows here).
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // Names are sorted so two listings compare equal whatever order the folder yields them in.
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file's bytes, so an earlier file can be compared byte for byte.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A whole workbook of `rows` numbered rows.
void writeRows(const std::string& path, int rows) {
    xls::Registry reg;
    xls::Workbook wb(path, false, reg);
    for (int r = 1; r <= rows; ++r) wb.Say(r, 1, xb::Value::number(r));
    wb.End();
}

TEST_F(XlsWorkbook, ARunThatFailsBeforeEndLeavesTheEarlierFile) {
    const std::string path = dir.file("CXCFECHA.XLS");
    writeRows(path, 40);
    const std::string earlier = bytesOf(path);
    ASSERT_GT(earlier.size(), 0u);
    const auto before = filesIn(dir.path());

    struct Case {
        const char* what;
        std::function<void(xls::Workbook&)> run;
        const char* refusal;  // nullptr: the run simply stops before End
    };
    // Each run reopens the existing name and then either stops without End or meets a refusal. The
    // earlier bytes must survive during and after the run, and no other file may appear.
    const Case cases[] = {
        {"stops before End", [](xls::Workbook& wb) { wb.Say(1, 1, xb::Value::text("nuevo")); }, nullptr},
        {"past the last row", [](xls::Workbook& wb) {
             // Rows 1 to 16384 are accepted, so the refusal comes only at row 16385, deep into the
             // run.
             for (int r = 1; r <= 16385; ++r) wb.Say(r, 1, xb::Value::number(r));
         }, "tendr\xED" "a m\xE1s de 16.384 filas, lo m\xE1ximo que admite este formato de libro (celda de la fila 16.385"},
        {"formula past the last row", [](xls::Workbook& wb) { wb.Formula(16385, 2, "1+1"); },
         "tendr\xED" "a m\xE1s de 16.384 filas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            xls::Registry reg;
            xls::Workbook wb(path, false, reg);
            if (c.refusal) {
                expectRefused([&] { c.run(wb); }, "CXCFECHA.XLS", c.refusal);
                // The second call checks the end of the message, which depends on whether a file
                // of that name already existed; compare the fresh name below.
                expectRefused([&] { c.run(wb); }, "CXCFECHA.XLS",
                              "el libro que ya hab\xED" "a con ese nombre qued\xF3 como estaba: acorte el rango");
            } else {
                c.run(wb);
            }
            // While the workbook is open the target is untouched, so writing goes to a temporary
            // file until End.
            EXPECT_EQ(bytesOf(path), earlier);  // untouched while the run goes on
        }
        EXPECT_EQ(bytesOf(path), earlier);
        EXPECT_EQ(filesIn(dir.path()), before);  // no temporary file left behind
    }

    // A name without an earlier file: nothing is left under it.
    const std::string fresh = dir.file("NUEVO.XLS");
    {
        xls::Registry reg;
        xls::Workbook wb(fresh, false, reg);
        // Without an earlier file, the message says instead that no workbook is left under that
        // name.
        expectRefused([&] { wb.Say(16385, 1, xb::Value::number(1)); }, "NUEVO.XLS", "no qued\xF3 ning\xFAn libro con ese nombre");
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(filesIn(dir.path()), before);

    // A run that ends replaces the file whole.
    writeRows(path, 3);
    EXPECT_EQ(xls::readWorkbook(path).cells.size(), 3u);
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST_F(XlsWorkbook, AWriteThatFailsLeavesTheEarlierFile) {
    // The workbook cannot be written whole (the file-size limit of a child
    // process stands for a full disk): the run is refused with a write error
    // naming the file, and the earlier file stays byte for byte.
    const std::string path = dir.file("LLENO.XLS");
    writeRows(path, 10);
    const std::string earlier = bytesOf(path);
    const auto before = filesIn(dir.path());
    // The size limit is set in a child, so the test process writes freely. The child reports by
    // exit code: 0 for the expected refusal, 3 for another message, 2 if no refusal came.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {20000, 20000};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            writeRows(path, 3000);
        } catch (const xb::Error& e) {
            const std::string d = e.description();
            // _Exit skips stack unwinding and exit handlers, so the child's copy of the fixture
            // does not remove the scratch folder the parent still reads.
            std::_Exit(d.find("No se pudo grabar el archivo Excel LLENO.XLS en la carpeta " +
                                     std::filesystem::path(dir.path()).string() +
                              ": el archivo es demasiado grande; el libro que ya hab\xED" "a con ese nombre qued\xF3 "
                              "como estaba: corrija eso y ejecute el reporte de nuevo") != std::string::npos
                           ? 0
                           : 3);
        }
        std::_Exit(2);  // written whole in spite of the limit
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bytesOf(path), earlier);
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST_F(XlsWorkbook, EveryAttributeSetHasItsXfRecordBeyond63ThroughIxfe) {
    xls::Registry reg = usualRegistry();
    std::string path = dir.file("ESTILOS.XLS");
    std::vector<xls::Style> styles;
    // 16 borders (0 to 120 in steps of 8), 4 alignments and 2 formats give 128 sets. The font is
    // align % 4, which equals the alignment here.
    for (int border = 0; border <= 120; border += 8)
        for (int align = 0; align <= 3; ++align)
            for (int format : {0, 2}) styles.push_back({align % 4, format, false, border, align});
    ASSERT_GT(styles.size(), 100u);
    {
        xls::Workbook wb(path, false, reg);
        int row = 1;
        for (const auto& s : styles) {
            wb.Say(row, 1, xb::Value::number(row), s);
            ++row;
        }
        // Writing every set a second time must reuse each one's XF, so the count below stays at
        // one per set.
        for (const auto& s : styles) wb.Say(row++, 2, xb::Value::text("again"), s);  // the same sets again
        wb.End();
    }
    xls::WorkbookRead rd = xls::readWorkbook(path);
    EXPECT_TRUE(rd.xfsAgree());
    // One XF per distinct set; the first set is the default one, XF 0.
    EXPECT_EQ(rd.xfs.size(), styles.size());
    int row = 1;
    for (const auto& s : styles) {
        const xls::CellRead* c = rd.cell(row++, 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->font, s.font);
        EXPECT_EQ(c->format, s.format);
        EXPECT_EQ(c->border, s.border);
        EXPECT_EQ(c->align, s.align);
    }
}

TEST(XlsReader, DamagedFilesAreRefusedWithTheFileName) {
    xlstest::ScratchDir dir("xlsbad");
    xls::Registry reg;
    std::string good = dir.file("BUENO.XLS");
    {
        xls::Workbook wb(good, false, reg);
        wb.Say(1, 1, xb::Value::text("hola"));
        wb.End();
    }
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case { const char* what; std::string data; const char* message; };
    std::string longRecord = bytes;
    // 0x7F makes the label record claim more bytes than the file holds.
    longRecord[bytes.find("hola") - 10] = '\x7F';  // the label's record length
    const Case cases[] = {
        {"empty", "", "empty file"},
        {"not biff", std::string("PK\x03\x04xxxx", 8), "no BOF"},
        {"cut in a header", bytes.substr(0, 10), "cut short"},
        {"cut in a record", bytes.substr(0, bytes.find("hola") + 2), "past the end"},
        {"record length past the end", longRecord, "past the end"},
    };
    // Every damaged copy goes under one name, and each must be refused with that name and its own
    // reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("DANADO.XLS");
        std::ofstream(path, std::ios::binary) << c.data;
        expectRefused([&] { xls::readWorkbook(path); }, "DANADO.XLS", c.message);
    }
}

}  // namespace
