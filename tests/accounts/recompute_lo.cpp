// The accounts workbooks opened by the spreadsheet program: each report run
// headless on one small store, its workbook converted through LibreOffice
// headless to CSV, and the formula cells (group totals, general totals,
// summaries) checked for the values they recompute to. Skipped when soffice
// is not installed.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/recompute.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::T;

// Builds an unpaid ("P") document dated 1 March and due 2 March, with FAC_CAMBIO 40 to match
// CON_CAMBIO in CONFIG; INFCXP's expected 3.75 next to the group total of 150 is 150 / 40.
Row doc(const char* tipo, const char* numero, const char* party, double neto) {
    return {{"FAC_TIPO", T(tipo)},         {"FAC_NUMERO", T(numero)},    {"FAC_CODCLI", T(party)},
            {"FAC_FECHA", D(2024, 3, 1)},  {"FAC_FECHAV", D(2024, 3, 2)}, {"FAC_ESTADO", T("P")},
            {"FAC_NETO", N(neto)},         {"FAC_CAMBIO", N(40)}};
}

// Builds a closed ("C") FC receipt for customer 00000001 on 10 March, with FAC_NETO equal to
// FAC_PAGADO.
Row receipt(const char* numero, int forma, double pagado) {
    return {{"FAC_NUMERO", T(numero)},     {"FAC_TIPO", T("FC")},     {"FAC_CODCLI", T("00000001")},
            {"FAC_FECHA", D(2024, 3, 10)}, {"FAC_FECHAP", D(2024, 3, 10)}, {"FAC_FORMA", N(forma)},
            {"FAC_PAGADO", N(pagado)},     {"FAC_NETO", N(pagado)},   {"FAC_ESTADO", T("C")}};
}

// Builds one store for every case, so each expected cell follows from these rows: party 00000001
// holds documents of 100 and 50 (group 150), party 00000002 one of 30, and the general total is
// 180.
void writeStore(const std::filesystem::path& root) {
    report_test::writeBase(root);
    report_test::writeTable("CONFIG", {{{"CON_CAMBIO", N(40)}}});
    // Both parties are in subgroup 0001, which is NORTE in QZSUBGRU. The same list fills QZPRO and
    // QZCLI, so supplier and customer reports group the same two codes.
    const std::vector<Row> parties = {
        {{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("UNO")}, {"CLI_SUB", T("0001")},
         {"CLI_SITUAC", T("A")}},
        {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("DOS")}, {"CLI_SUB", T("0001")},
         {"CLI_SITUAC", T("A")}}};
    // The same three documents go to QZCOM and QZFAC, so the payable and receivable listings
    // expect the same 150, 30 and 180.
    const std::vector<Row> docs = {doc("FC", "00000001", "00000001", 100),
                                   doc("FC", "00000002", "00000001", 50),
                                   doc("FC", "00000003", "00000002", 30)};
    report_test::writeTable("QZPRO", parties);
    report_test::writeTable("QZCLI", parties);
    report_test::writeTable("QZCOM", docs);
    report_test::writeTable("QZFAC", docs);
    report_test::writeTable("QZSUBGRU", {{{"SUB_CODIGO", T("0001")}, {"SUB_NOMBRE", T("NORTE")}}});
    report_test::writeTable("QZVEN", {});
    // Forms 1, 2 and 3 at 100 each give the 300 summary total. Form 4's 50 raises RECIBIDO to 350.
    report_test::writeTable("QZRECC", {receipt("00000001", 1, 100), receipt("00000002", 2, 100),
                                       receipt("00000003", 3, 100), receipt("00000004", 4, 50)});
    // One form-2 receipt of 100 is the whole total INFRECPG is expected to recompute at row 7,
    // column 9.
    report_test::writeTable("QZRECP", {receipt("00000001", 2, 100)});
    report_test::writeTable("QZBEN", {{{"BEN_CODIGO", T("00000001")}, {"BEN_NOMBRE", T("PAGO")}}});
    // One order of 200 with 4 withheld; ORDENP.xls is expected to sum these to 4 and 200 at row 7,
    // columns 5 and 6.
    report_test::writeTable("QZORD", {{{"ORD_NUMERO", T("00000001")}, {"ORD_CODIGO", T("00000001")},
                                       {"ORD_FECHA", D(2024, 3, 10)}, {"ORD_FORMA", N(2)},
                                       {"ORD_MONTO", N(200)}, {"ORD_MTORET", N(4)},
                                       {"ORD_ESTADO", T("C")}}});
}

// The workbook recomputed: cell (row, col) as a number.
class Recomputed {
public:
    // Reads the recomputed rows once. An empty result is what ok() reports as a failed conversion.
    explicit Recomputed(const std::filesystem::path& xls) : rows_(report_test::recomputed(xls)) {}
    bool ok() const { return !rows_.empty(); }
    // Row and column count from 1. A missing row, a missing cell or an empty cell gives -1e99,
    // which no expected value is near, so the check fails instead of indexing out of range. Commas
    // are stripped before std::stod, so "1,500" reads as 1500; other text makes std::stod throw.
    double num(int row, int col) const {
        if (row < 1 || row > static_cast<int>(rows_.size())) return -1e99;
        const auto& r = rows_[static_cast<std::size_t>(row - 1)];
        std::string s = col - 1 < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col - 1)] : "";
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return s.empty() ? -1e99 : std::stod(s);
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

// Each case names the entry point, the script it runs, and the workbook file read from the run's
// output. It also lists the cells expected after recomputation.
struct Case {
    const char* entry;
    std::vector<std::string> script;
    const char* file;
    std::vector<std::tuple<int, int, double>> cells;  // row, column, value
};

TEST(AccountsLibreOffice, FormulasRecomputeToTheTotals) {
    if (!report_test::haveLibreOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    const std::vector<std::string> period = {"type cRgo_I3 01/03/2024", "type cRgo_F3 31/03/2024"};
    // Copies the base steps, appends the case's own steps, then always ends with press &Salir.
    auto with = [](std::vector<std::string> s, std::vector<std::string> more) {
        s.insert(s.end(), more.begin(), more.end());
        s.push_back("press &Salir");
        return s;
    };
    const Case cases[] = {
        // Group totals of the two suppliers and the general total adding them.
        {"INFCXP()", with(period, {"type cRgo_C1 31/03/2024", "press Salida a &Excel"}), "cxp.XLS",
         {{12, 7, 150}, {12, 8, 3.75}, {16, 7, 30}, {19, 7, 180}, {19, 9, 180}}},
        {"INFDOCXP()", with(period, {"press Salida a &Excel"}), "DOC_cxp.XLS",
         {{12, 5, 150}, {12, 7, 150}, {16, 7, 30}, {19, 5, 180}, {19, 7, 180}}},
        {"INFDOCXC()", with(period, {"press Salida a &Excel"}), "DOC_cxp.XLS",
         {{12, 7, 150}, {19, 7, 180}}},
        {"INFGRUPO()", with({}, {"press Salida a &Excel"}), "CXCGRUPO.XLS",
         {{14, 7, 150}, {14, 9, 150}, {18, 7, 30}}},
        // RECIBIDO 350 with the deposit; TOTAL GENERAL Bs. 300 without it; the
        // 10th's day row 300.
        {"INFRECIN()",
         with({"type cRgo_I1 10/03/2024", "type cRgo_F1 12/03/2024"}, {"press Salida a &Excel"}),
         "RECIING.xls", {{10, 9, 350}, {16, 4, 300}, {21, 8, 300}, {22, 8, 0}}},
        {"INFRECPG()",
         with({"type cRgo_I1 10/03/2024", "type cRgo_F1 12/03/2024"}, {"press Salida a &Excel"}),
         "RECIPAG.xls", {{7, 9, 100}}},
        {"INFPAGB()",
         with({"type cRgo_I1 10/03/2024", "type cRgo_F1 12/03/2024"}, {"press Salida a &Excel"}),
         "ORDENP.xls", {{7, 5, 4}, {7, 6, 200}}},
    };
    // Numbers the runs so each gets a distinct name.
    int n = 0;
    for (const auto& c : cases) {
        auto r = report_test::run("AccountsLibreOffice." + std::to_string(++n), writeStore, c.entry,
                                  c.script);
        ASSERT_EQ(r.status, 0) << c.entry << r.stderrText << r.transcript;
        Recomputed s(r.out / c.file);
        // Stops this case when the converted workbook yielded no rows, before any cell is read.
        ASSERT_TRUE(s.ok()) << c.entry;
        for (auto [row, col, value] : c.cells)
            EXPECT_NEAR(s.num(row, col), value, 1e-6) << c.entry << " row " << row << " col " << col;
    }
}

}  // namespace
