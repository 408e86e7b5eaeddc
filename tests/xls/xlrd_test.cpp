// An independent reader (python3-xlrd) sees what the kit writes: values,
// fonts, formats, borders, alignment, column widths, formulas, page breaks.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"
#include "tests/xls/results_sheet.h"
#include "tests/xls/support.h"

namespace {

// A Python that has xlrd, or "" when none.
std::string pythonWithXlrd() {
    // Tries the system interpreter first and then whatever python3 the PATH finds. The first one
    // whose `import xlrd` exits with status 0 is returned. Its stderr is discarded, so a missing
    // module prints nothing here.
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        std::string out;
        if (xlstest::run(std::string(py) + " -c 'import xlrd' 2>/dev/null", out) == 0) return py;
    }
    return "";
}

// Splits the reader's output on newlines, keeping a last line that has no newline. Empty output
// gives an empty vector, so every check below then fails and shows the full output.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Encodes each byte as two lowercase hex digits, so text cells are compared byte for byte whatever
// code page the bytes are in. For example, a byte of value 65 gives 65 >> 4 = 4 and 65 & 15 = 1,
// which is "41".
std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

// Writes one workbook with a text, number, date, logical, blank and formula cell, two column
// widths and a page break. It then runs the reader script on it and checks that each expected
// description line appears in the output. The test skips rather than fails when no interpreter has
// xlrd.
TEST(XlsXlrd, AnIndependentReaderSeesEveryKindOfCell) {
    std::string py = pythonWithXlrd();
    if (py.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
    // The runtime is shared by every test. It is reset before the globals the formula reads are
    // declared, and again at the end, so no NROW or NC13 is left for later tests.
    xb::rt().reset();
    xb::rt().declareGlobal("NROW", xb::Value::number(0));
    xb::rt().declareGlobal("NC13", xb::Value::number(8));

    xlstest::ScratchDir dir("xlrd");
    std::string path = dir.file("XLRD.XLS");
    {
        xls::Registry reg;
        // The registry numbers formats and fonts from 1, in the order they are first asked for.
        // Asking again for a format it already holds returns the first number, as the repeated
        // "#,##0.00" check shows. The styles below index these numbers, and 0 takes the default
        // font or the General format.
        EXPECT_EQ(reg.format("#,##0"), 1);
        EXPECT_EQ(reg.format("#,##0.00"), 2);
        EXPECT_EQ(reg.format("dd/mm/yyyy"), 3);
        EXPECT_EQ(reg.format("#,##0.00"), 2);
        EXPECT_EQ(reg.font({"Arial", 11, true}), 1);
        EXPECT_EQ(reg.font({"Arial", 8, true}), 2);
        EXPECT_EQ(reg.font({"Arial", 8}), 3);
        // The workbook is built and ended inside this block, so the workbook object is gone before
        // the reader opens the file.
        xls::Workbook wb(path, false, reg);
        // Widths are given in characters and the reader reports 256 units per character, so 12 and
        // 30 come back as 3072 and 7680.
        wb.Col(1, 12);
        wb.Col(2, 30);
        wb.Say(1, 1, xb::Value::text("Empresa Principal KVR"), {1});
        wb.Say(2, 1, xb::Value::text("Raz\xF3n social"), {2, 0, false, xls::kAllEdges, xls::kCentre});
        wb.Say(3, 1, xb::Value::number(1500), {3, 1, false, xls::kAllEdges});
        wb.Say(4, 1, xb::Value::number(1500.5), {3, 2, false, xls::kLeft | xls::kRight | xls::kTop});
        wb.Say(5, 1, xb::Value::number(-3), {5, 2, false, xls::kLeft | xls::kRight | xls::kBottom, xls::kAlignRight});
        wb.Say(6, 1, xb::Value::date(xb::date::fromYmd(2024, 3, 15)), {0, 3});
        wb.Say(7, 1, xb::Value::logical(true));
        wb.Say(8, 1, xb::Value(), {0, 0, false, xls::kAllEdges});
        // With NROW 0 and NC13 8 the third argument evaluates to 0 + 8 - 3 = 5, so the call reads
        // 3,1,5,1. Its stored result is what the reader checks below.
        wb.Formula(9, 1, "_SUM(3,1,nrow+NC13-3,1)", {1, 2, false, xls::kAllEdges});
        wb.AddBreak("HORIZONTAL", {0, 5});
        wb.SetDisplay({});
        wb.SetPrinter({"&CPrueba en  Excel&", "Realizado por KVR"});
        wb.End();
    }
    std::string out;
    // The script's stderr is merged into out, so a traceback shows up in the failure message when
    // the script exits with a nonzero status.
    ASSERT_EQ(xlstest::run(py + " " + xlstest::shellQuote(XLRD_SCRIPT) + " " + xlstest::shellQuote(path) + " 2>&1", out), 0)
        << out;
    std::vector<std::string> expected = {
        "cell 1 1 text " + hex("Empresa Principal KVR") + " | font=Arial,11,1 fmt=General border=0000 align=0",
        "cell 2 1 text " + hex("Raz\xF3n social") + " | font=Arial,8,1 fmt=General border=1111 align=2",
        "cell 3 1 number 1500.0 | font=Arial,8,0 fmt=#,##0 border=1111 align=0",
        "cell 4 1 number 1500.5 | font=Arial,8,0 fmt=#,##0.00 border=1110 align=0",
        // Font 5 is shown with font 3.
        "cell 5 1 number -3.0 | font=Arial,8,0 fmt=#,##0.00 border=1101 align=3",
        // 15/03/2024 is day 45366 since 30/12/1899.
        "cell 6 1 date 45366.0 | font=Arial,10,0 fmt=dd/mm/yyyy border=0000 align=0",
        "cell 7 1 bool 1 | font=Arial,10,0 fmt=General border=0000 align=0",
        "cell 8 1 blank  | font=Arial,10,0 fmt=General border=1111 align=0",
        // A formula cell: xlrd gives its stored result, 1500 + 1500.5 - 3.
        "cell 9 1 number 2997.5 | font=Arial,11,1 fmt=#,##0.00 border=1111 align=0",
        "width 1 3072",
        "width 2 7680",
        "break 5",
    };
    std::vector<std::string> got = lines(out);
    // Each expected line only has to appear somewhere in the output. The order of the reader's
    // lines does not matter, and neither do any extra lines it prints.
    for (const std::string& e : expected)
        EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << "missing: " << e << "\nxlrd said:\n" << out;
    // The script reports record counts as lines; the FORMULA and EOF lines must each read a count
    // of 1.
    EXPECT_NE(std::find(got.begin(), got.end(), "records FORMULA 1"), got.end()) << out;
    EXPECT_NE(std::find(got.begin(), got.end(), "records EOF 1"), got.end()) << out;
    xb::rt().reset();
}

// A program that shows a workbook without recomputing it (python3-xlrd,
// pandas, a file preview) reads in each formula cell what its formula gives.
TEST(XlsXlrd, FormulaCellsStoreWhatTheirFormulasGive) {
    std::string py = pythonWithXlrd();
    if (py.empty()) GTEST_SKIP() << "python3-xlrd is not installed";
    xb::rt().reset();
    xlstest::ScratchDir dir("xlrdres");
    const std::string path = dir.file("RESULTS.XLS");
    // Writes the results sheet and returns its cases. Each case holds a text, a row, a column, the
    // expected kind and the expected value as text.
    const auto cases = xlstest::writeResultSheet(path);
    std::string out;
    ASSERT_EQ(xlstest::run(py + " " + xlstest::shellQuote(FORMULA_RESULTS) + " " + xlstest::shellQuote(path), out), 0)
        << out;
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> stored;
    for (const std::string& l : lines(out)) {
        std::vector<std::string> f;
        std::istringstream in(l);
        // Each output line must hold five tab-separated fields. The second and third are the row
        // and column, the fourth is the kind and the fifth is the stored value; the first field is
        // not read.
        for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
        ASSERT_EQ(f.size(), 5u) << l;
        // Keyed by row and column, so a cell printed twice keeps only its last line. The size
        // check below then catches duplicates as well as extra or missing cells.
        stored[{std::stoi(f[1]), std::stoi(f[2])}] = {f[3], f[4]};
    }
    EXPECT_EQ(stored.size(), cases.size()) << out;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at row " + std::to_string(c.row));
        auto it = stored.find({c.row, c.column});
        ASSERT_NE(it, stored.end()) << out;
        EXPECT_EQ(it->second.first, c.kind);
        // Numbers are compared as doubles within 1e-9 because the script's text for a number can
        // differ from the case's text, for example "2997.5" against "2997.50". Other kinds must
        // match exactly.
        if (std::string(c.kind) == "number")
            EXPECT_NEAR(std::stod(it->second.second), std::stod(c.value), 1e-9);
        else
            EXPECT_EQ(it->second.second, c.value);
    }
    xb::rt().reset();
}

}  // namespace
