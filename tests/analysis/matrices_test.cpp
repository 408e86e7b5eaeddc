// The month-by-month matrices per customer, sub-group and seller end to end
// on the fixture store (working year 2024). Values worked out by hand from
// fixture.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/analysis/support.h"

namespace {

using namespace analysis_test;
using analysis_fixture::standardStore;

std::vector<std::string> one(const std::string& field, const std::string& code) {
    return {"type " + field + " " + code, "press Salida a &Excel", "press &Salir"};
}

const char* const kHeads1 = "C\xC3\xB3" "digo|Nombre|Mes|Mes|Mes|Mes|Mes|Mes|Mes|Mes|Mes|Mes|Mes|Mes|Total";

// MARMESC for one customer: a block per brand with its units, the units
// line over the block and the empty row, the amounts line, the customer's
// line and the final line. The annulled invoice of April brings nothing; the
// credit note's line counts as sold (no sign in the matrices).
TEST(Marmesc, BrandBlocksOfOneCustomer) {
    Result r = run("marmesc", standardStore(), "MARMESC()", one("cRgo_I1", "1"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MxResum.XLS");
    EXPECT_EQ(row(s, 1, 15), "Empresa Ventas");
    EXPECT_EQ(row(s, 3, 1), "Cliente : 00000001  ALFA C.A.");
    EXPECT_EQ(s.cell(3, 14)->value, "Fecha:15/06/2024");
    EXPECT_EQ(row(s, 4, 1).rfind("Cliente: 00000001 ALFA C.A. ", 0), 0u);
    EXPECT_NE(row(s, 4, 1).find("Nombre de Licencia: JUAN PEREZ"), std::string::npos);
    EXPECT_NE(row(s, 4, 1).find("MARCA :POLAR"), std::string::npos);
    EXPECT_EQ(s.cell(5, 1)->border, s.cell(5, 15)->border);
    EXPECT_EQ(row(s, 7, 15), "P1|ASPIRINA|2|1|0|0|0|0|0|0|0|0|0|0|[SUM(C7:N7)]");
    EXPECT_EQ(row(s, 8, 15), "");
    EXPECT_EQ(s.formula(9, 3), "SUM(C7:C8)");
    EXPECT_EQ(s.formula(9, 15), "SUM(O7:O8)");
    EXPECT_EQ(row(s, 9, 2), "|Total Cantidades:");
    EXPECT_EQ(row(s, 10, 15), "|Total Ventas en Bolivares -->|40|20|0|0|0|0|0|0|0|0|0|0|60");
    EXPECT_NE(row(s, 11, 1).find("MARCA :CAMPINA"), std::string::npos);
    EXPECT_EQ(row(s, 14, 15), "P2|ARROZ|0|3|0|0|0|0|0|0|0|0|0|0|[SUM(C14:N14)]");
    EXPECT_EQ(row(s, 17, 15), "|Total Ventas en Bolivares -->|0|60|0|0|0|0|0|0|0|0|0|0|60");
    EXPECT_EQ(row(s, 20, 15), "|Total Ventas en Bolivares --> ALFA C.A.|40|80|0|0|0|0|0|0|0|0|0|0|120");
    EXPECT_EQ(row(s, 25, 15), "|Total General Ventas Bolivares ->|40|80|0|0|0|0|0|0|0|0|0|0|120");
    EXPECT_EQ(s.lastRow(), 25);
    EXPECT_EQ(s.header(), "&CClientes mes a mes con marcas en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
    EXPECT_DOUBLE_EQ(s.width(2), 23.0);
}

// A document whose first sales line is dated off the document brings
// nothing to the brand entries; a line without a date counts in its
// document's month.
TEST(Marmesc, FirstLineDateAndUndatedLine) {
    Result r = run("marmesc_c3", standardStore(), "MARMESC()", one("cRgo_I1", "3"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MxResum.XLS");
    EXPECT_EQ(row(s, 7, 14), "P1|ASPIRINA|0|0|0|0|0|1|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 14, 14), "P2|ARROZ|0|0|0|0|0|2|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 25, 15), "|Total General Ventas Bolivares ->|0|0|0|0|0|200|0|0|0|0|0|0|200");
}

// UNAMESC shows the amounts: the invoice and the credit note that share a
// number bring their lines once; a line dated in another year counts in its
// month; a product missing from QZINV is "No Registrado", and one whose
// brand is missing still shows (no brands here).
TEST(Unamesc, AmountsOfOneCustomer) {
    Result r = run("unamesc", standardStore(), "UNAMESC()", one("cRgo_I1", "2"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "UXResum.XLS");
    EXPECT_EQ(row(s, 4, 1).rfind("Cliente: 00000002 BETA S.R.L. ", 0), 0u);
    EXPECT_EQ(row(s, 7, 15), "P1|ASPIRINA|0|0|0|0|0|0|0|0|0|0|0|11|[SUM(C7:N7)]");
    EXPECT_EQ(row(s, 8, 14), "P2|ARROZ|0|0|0|0|120|0|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 9, 14), "P3|JABON|0|0|40|0|0|0|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 10, 14), "P9|No Registrado|0|0|10|0|0|0|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 11, 2), "|Total Esta Cliente:");
    EXPECT_EQ(s.formula(11, 3), "SUM(C7:C10)");
    EXPECT_EQ(row(s, 17, 15), "|Total General Ventas Bolivares ->|0|0|50|0|120|0|0|0|0|0|0|11|181");
    EXPECT_EQ(s.header(), "&CClientes mes a mes  en  Excel&");
}

TEST(Unamesc, TakesTheLinesOfADocumentWhoseFirstLineIsDatedOff) {
    Result r = run("unamesc_c3", standardStore(), "UNAMESC()", one("cRgo_I1", "3"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "UXResum.XLS");
    EXPECT_EQ(row(s, 8, 14), "P2|ARROZ|0|0|0|0|0|0|0|70|0|0|0|0");
}

// INFMTGRD: rows per product group of the line; a group missing from
// QZGRU is "No Registrado"; units in the rows, amounts per customer and
// overall.
TEST(Infmtgrd, GroupsOfOneCustomer) {
    Result r = run("infmtgrd", standardStore(), "INFMTGRD()", one("cRgo_I1", "2"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "GrupoDET.XLS");
    EXPECT_EQ(row(s, 2, 1), "Listado de Ventas Anual x Grupo    CLIENTES DETALLADOS");
    EXPECT_EQ(row(s, 6, 2), "Grupo|Grupo");
    EXPECT_EQ(row(s, 7, 14), "G1|MEDICINAS|0|0|0|0|0|0|0|0|0|0|0|1");
    EXPECT_EQ(row(s, 8, 14), "G2|ALIMENTOS|0|0|1|0|6|0|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 9, 14), "G9|No Registrado|0|0|4|0|0|0|0|0|0|0|0|0");
    EXPECT_EQ(s.formula(10, 4), "SUM(D7:D9)");
    EXPECT_EQ(row(s, 11, 15), "|Total Ventas en Bolivares -->|0|0|50|0|120|0|0|0|0|0|0|11|181");
    EXPECT_EQ(row(s, 15, 15), "|Total General Ventas Unidades ->|0|0|5|0|6|0|0|0|0|0|0|1|12");
    EXPECT_EQ(row(s, 16, 15), "|Total General Ventas Bolivares ->|0|0|50|0|120|0|0|0|0|0|0|11|181");
}

// UNAMESC and INFMTGRD share their work-table names in two layouts: each
// run recreates the table of the other's layout.
TEST(Unamesc, AfterInfmtgrdInOneRun) {
    const std::vector<std::string> script = {"type cRgo_I1 2", "press Salida a &Excel", "press &Salir"};
    Result a = run("layouts_a", standardStore(), "INFMTGRD()", script);
    ASSERT_EQ(a.status, 0) << a.transcript;
    // The same drive, the other entry: the store is written anew, the work
    // tables of the first run are gone with it; so run both in sequence
    // within one store by running the second entry on a store whose
    // KVRTEM already holds the first's tables.
    Result b = report_test::run(
        "layouts_b",
        [&](const std::filesystem::path& drive) {
            analysis_fixture::write(standardStore(), drive);
            std::filesystem::copy(a.out.parent_path() / "drive" / "VURUZORE" / "KVRTEM",
                                  drive / "VURUZORE" / "KVRTEM",
                                  std::filesystem::copy_options::overwrite_existing);
        },
        "UNAMESC()", script);
    ASSERT_EQ(b.status, 0) << b.transcript;
    Sheet s(b.out / "UXResum.XLS");
    EXPECT_EQ(row(s, 8, 14), "P2|ARROZ|0|0|0|0|120|0|0|0|0|0|0|0");
}

// SUBCLI: the customers of one sub-group, walked by sub-group.
TEST(Subcli, OneSubGroup) {
    Result r = run("subcli", standardStore(), "SUBCLI()", one("cRgo_I1", "1"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MxResum.XLS");
    EXPECT_EQ(row(s, 2, 1), "Listado de grupo de clientes");
    EXPECT_EQ(row(s, 3, 1), "Grupo : 0001  FARMACIAS");
    // ALFA's two blocks and line (rows 4 to 20), then BETA's from row 22.
    EXPECT_NE(row(s, 22, 1).find("BETA S.R.L."), std::string::npos);
    EXPECT_NE(row(s, 22, 1).find("MARCA :POLAR"), std::string::npos);
    EXPECT_EQ(row(s, 25, 14), "P1|ASPIRINA|0|0|0|0|0|0|0|0|0|0|0|1");
    EXPECT_EQ(row(s, 38, 15), "|Total Ventas en Bolivares --> BETA S.R.L.|0|0|0|0|120|0|0|0|0|0|0|11|131");
    EXPECT_EQ(row(s, 43, 15), "|Total General Ventas Bolivares ->|40|80|0|0|120|0|0|0|0|0|0|11|251");
}

// MARMESV: the customers served by seller 0002 (its documents), brand
// blocks titled by brand, units in "#,##0.000".
TEST(Marmesv, OneSeller) {
    Result r = run("marmesv", standardStore(), "MARMESV()", one("cRgo_C1", "0002"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "m1ResumV.XLS");
    EXPECT_EQ(row(s, 3, 1), "Cliente del Vendedor: 0002 LUIS");
    EXPECT_EQ(row(s, 4, 1).rfind("Marca: POLAR ", 0), 0u);
    EXPECT_NE(row(s, 4, 1).find("Cliente: 00000002 BETA"), std::string::npos);
    EXPECT_EQ(s.cell(7, 14)->format, "#,##0.000");
    EXPECT_EQ(s.header(), "&CClientes en  Excel&");
}

// A blank code whose list is cancelled stays blank and means every
// customer (and the seller matrices every seller).
TEST(Unamesv, BlankCodeCancelledMeansAll) {
    Result r = run("unamesv_all", standardStore(), "UNAMESV()",
                   {"type cRgo_C1 \"    \"", "press Salida a &Excel", "cancel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "UResumV.XLS");
    EXPECT_EQ(row(s, 3, 1), "Todos los Clientes");
    EXPECT_EQ(row(s, 4, 1).rfind("Cliente: 00000001 ALFA C.A. ", 0), 0u);
    EXPECT_NE(s.lastRow(), 0);
}

// An unknown code: No keeps the focus in the field; Yes opens the list.
TEST(Marmesc, UnknownCode) {
    Result no = run("unknown_no", standardStore(), "MARMESC()",
                    {"type cRgo_I1 999", "tab", "answer no", "expect-focus cRgo_I1", "cancel"});
    EXPECT_EQ(no.status, 0) << no.transcript;
    EXPECT_NE(no.transcript.find("Error en Captura"), std::string::npos);
    EXPECT_FALSE(no.hasFile("MxResum.XLS"));
    Result yes = run("unknown_yes", standardStore(), "MARMESC()",
                     {"type cRgo_I1 999", "tab", "answer yes", "pick 2", "press Salida a &Excel",
                      "press &Salir"});
    ASSERT_EQ(yes.status, 0) << yes.transcript;
    Sheet s(yes.out / "MxResum.XLS");
    EXPECT_EQ(row(s, 3, 1), "Cliente : 00000002  BETA S.R.L.");
}

// A credit note stored before the invoice of the same customer and number,
// dated a day after it in the same year, fails the first-line date test;
// the invoice walked after it still brings its lines (ARROZ, 6 units in
// May) to every entry that makes that test.
TEST(Matrices, SameNumberedDocumentOfAnotherDateWalkedFirst) {
    analysis_fixture::Store st = standardStore();
    auto isNumber = [](const report_test::Row& d) { return d.at("FAC_NUMERO").str() == "00000106"; };
    const auto invoice = std::find_if(st.documents.begin(), st.documents.end(), isNumber);
    ASSERT_NE(invoice, st.documents.end());
    std::iter_swap(invoice, std::next(invoice));  // the credit note first
    ASSERT_TRUE(isNumber(*invoice));

    struct Case {
        const char* name;
        const char* entry;
        std::vector<std::string> script;
        const char* workbook;
    };
    const std::vector<Case> cases = {
        {"renumbered_marmesc", "MARMESC()", one("cRgo_I1", "2"), "MxResum.XLS"},
        {"renumbered_subcli", "SUBCLI()", one("cRgo_I1", "1"), "MxResum.XLS"},
        {"renumbered_marmesv", "MARMESV()", one("cRgo_C1", "0002"), "m1ResumV.XLS"},
        {"renumbered_marvtasm", "MARVTASM()",
         {"type cRgo_I1 \"        \"", "press Salida a &Excel", "cancel", "press &Salir"}, "MResume.XLS"},
        {"renumbered_subvtasm", "SUBVTASM()", one("cRgo_I1", "1"), "MResume.XLS"},
        {"renumbered_marvenm", "MARVENM()", one("cRgo_I1", "0002"), "MVResum.XLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Result r = run(c.name, st, c.entry, c.script);
        ASSERT_EQ(r.status, 0) << r.transcript;
        Sheet s(r.out / c.workbook);
        // BETA's ARROZ row (other customers' rows of ARROZ sold nothing in May).
        bool sixInMay = false;
        for (int i = 1; i <= s.lastRow(); ++i)
            if (row(s, i, 2) == "P2|ARROZ") sixInMay |= row(s, i, 7).substr(row(s, i, 7).rfind('|') + 1) == "6";
        EXPECT_TRUE(sixInMay);
    }
}

// A store without QZMARCA: a clear error naming it, exit 1.
TEST(Marmesc, MissingBrandTable) {
    analysis_fixture::Store st = standardStore();
    st.withBrands = false;
    Result r = run("nobrands", st, "MARMESC()", one("cRgo_I1", "1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.stderrText.find("QZMARCA"), std::string::npos) << r.stderrText;
}

// A year with nothing sold: the header and the final line of zeros.
TEST(Marmesc, EmptyYear) {
    analysis_fixture::Store st = standardStore();
    st.lines.clear();
    Result r = run("emptyyear", st, "MARMESC()", one("cRgo_I1", "1"));
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "MxResum.XLS");
    EXPECT_EQ(row(s, 7, 15), "|Total General Ventas Bolivares ->|0|0|0|0|0|0|0|0|0|0|0|0|0");
}

}  // namespace
