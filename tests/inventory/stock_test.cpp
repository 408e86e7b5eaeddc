// Stock at a date, valuation, movement balances, stock card and lots end to
// end on one small store, worked out by hand. Working date 15/03/2024; the
// cut-off 29/02/2024; the period February 2024.
//
// Lines of QZMOVI (record order is not date order):
//   P1 COM  +20 01/03 wh 01 lot L2           after the cut-off
//   P1 INV  +100 01/01 wh 01 lot L1 "ENTRADA"
//   P1 FAC  -11 20/02 wh 01 lot L1 tied to delivery note 00000001 (moves no stock)
//   P1 N/E  -10 19/02 wh 01 lot L1
//   P1 FAC  -5  21/02 wh 01 lot L2 tied to order "PD" 00000009 (moves stock)
//   P1 FAC  -3  29/02 wh 02 no lot, untied (on the cut-off)
//   P2 INV  +7  10/01 wh 02 "E"; P2 INV -7 11/01 wh 02 "S" (sums to 0)
//   PX COM  +5  05/01 wh 01 (not in QZINV)
//   P3 TRA  -4  15/01 wh 01; +4 15/01 wh 02; D/V +2 16/01 wh 01; D/C -1 17/01 wh 01
//   P3 N/R  +6  18/02 wh 01 lot L3 (no lot record)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reports/inventory/infsaldo.h"
#include "tests/documents/support.h"

namespace {

using namespace documents_test;
using report_test::L;

// Builds one QZMOVI row and derives the rest from the code and origin. Only P1's "FAC" lines get
// module "3"; the others get "6". "FAC" and "N/E" lines carry customer 00000001, which is what the
// customer card selects. Cost is twice the quantity. A null multma falls back to M2 for P2 and M1
// otherwise, while "" gives a line with no brand.
Row mov(const char* code, const char* origin, double q, bool in, xb::Value date, const char* wh,
        const char* lot = "", const char* asotip = "", const char* asodoc = "", const char* operac = "",
        const char* multma = nullptr, const char* equiv = "TEMP-2024A") {
    // Held as a std::string so that the comparisons below compare text, not pointers.
    const std::string c = code;
    // Every code but P2 gets group G1, including codes whose QZINV group differs, so the listing's
    // group column shows G1 for the added Q products.
    const char* group = c == "P2" ? "G2" : "G1";
    const char* brand = multma ? multma : (c == "P2" ? "M2" : "M1");
    // Every row shares document 00000100 and unit "UND"; only the fields below that vary tell the
    // lines apart.
    return {{"MOV_MODULO", T(c == "P1" && std::string(origin) == "FAC" ? "3" : "6")},
            {"MOV_CODCLI", T(std::string(origin) == "FAC" || std::string(origin) == "N/E" ? "00000001" : "")},
            {"MOV_DOCUME", T("00000100")},
            {"MOV_CODIGO", T(code)},
            {"MOV_FECHA", date},
            {"MOV_CANUND", N(q)},
            {"MOV_ES", L(in)},
            {"MOV_COSTO", N(q * 2)},
            {"MOV_GRUPO", T(group)},
            {"MOV_MULTMA", T(brand)},
            {"MOV_ALMACE", T(wh)},
            {"MOV_LOTES", T(lot)},
            {"MOV_EQUIV", T(equiv)},
            {"MOV_ORIGEN", T(origin)},
            {"MOV_OPERAC", T(operac)},
            {"MOV_ASOTIP", T(asotip)},
            {"MOV_ASODOC", T(asodoc)},
            {"MOV_UNIDAD", T("UND")}};
}

// A QZINV record whose cost fields all follow from one unit cost. For P1 (cost 10, cxgru 12) that
// gives other-currency cost 1, price 20 and box cost 120. INV_IMPPAT 0.5 is the factor that
// appears in the weight formula "0.5*E6".
Row item(const char* code, const char* descr, const char* group, const char* brand, double cost, double cxgru) {
    return with(product(code, descr), {{"INV_GRUPO", T(group)},
                                       {"INV_CODMAR", T(brand)},
                                       {"INV_COSUND", N(cost)},
                                       {"INV_COSOTR", N(cost / 10)},
                                       {"INV_PVPUA", N(cost * 2)},
                                       {"INV_COSGRU", N(cost * cxgru)},
                                       {"INV_CXGRU", N(cxgru)},
                                       {"INV_IMPPAT", N(0.5)}});
}

// The order here is the record order the stock card follows. Its February rows for P1 come out as
// the tied FAC, then N/E, then the order-tied FAC.
std::vector<Row> lines() {
    return {
        mov("P1", "COM", 20, true, D(2024, 3, 1), "01", "L2"),
        mov("P1", "INV", 100, true, D(2024, 1, 1), "01", "L1", "", "", "ENTRADA"),
        mov("P1", "FAC", 11, false, D(2024, 2, 20), "01", "L1", "NE", "00000001"),
        mov("P1", "N/E", 10, false, D(2024, 2, 19), "01", "L1"),
        mov("P1", "FAC", 5, false, D(2024, 2, 21), "01", "L2", "PD", "00000009"),
        mov("P1", "FAC", 3, false, D(2024, 2, 29), "02"),
        mov("P2", "INV", 7, true, D(2024, 1, 10), "02", "", "", "", "E"),
        mov("P2", "INV", 7, false, D(2024, 1, 11), "02", "", "", "", "S"),
        mov("PX", "COM", 5, true, D(2024, 1, 5), "01"),
        mov("P3", "TRA", 4, false, D(2024, 1, 15), "01"),
        mov("P3", "TRA", 4, true, D(2024, 1, 15), "02"),
        mov("P3", "D/V", 2, true, D(2024, 1, 16), "01"),
        mov("P3", "D/C", 1, false, D(2024, 1, 17), "01"),
        mov("P3", "N/R", 6, true, D(2024, 2, 18), "01", "L3", "", "", "", nullptr, "TEMP-2024B"),
    };
}

// The empty tables exist but have no rows, which is not the same as a missing table. The tests
// that erase QZMOVI or QZMARCA rely on that difference to reach the "file does not exist" paths.
Store store() {
    Store s;
    for (const char* t : {"QZGRU", "QZPRO", "QZVEN", "QZSUBGRU"}) s.tables[t] = {};
    s.tables["QZCLI"] = {party("00000001", "ALFA C.A.")};
    s.tables["QZALM"] = {{{"ALM_CODIGO", T("01")}}, {{"ALM_CODIGO", T("02")}}};
    s.tables["QZMARCA"] = {{{"MAR_CODIGO", T("M1")}, {"MAR_DESCRI", T("MARCA UNO")}},
                           {{"MAR_CODIGO", T("M2")}, {"MAR_DESCRI", T("MARCA DOS")}}};
    s.tables["QZINV"] = {item("P1", "ACEITE", "G1", "M1", 10, 12), item("P2", "ARROZ", "G2", "M2", 4, 0),
                         item("P3", "AZUCAR", "G1", "M1", 2, 0), item("P4", "SAL", "G1", "M1", 1, 0)};
    // L1 expires exactly on the February to-date, so the lot report shows 0 days for it. P3's lot
    // L3 has no record here.
    s.tables["QZLOTES"] = {{{"LOT_ALMACE", T("01")}, {"LOT_CODIGO", T("P1")}, {"LOT_LOTES", T("L1")},
                            {"LOT_FCHVEN", D(2024, 2, 29)}},
                           {{"LOT_ALMACE", T("01")}, {"LOT_CODIGO", T("P1")}, {"LOT_LOTES", T("L2")},
                            {"LOT_FCHVEN", D(2024, 6, 30)}}};
    s.tables["QZMOVI"] = lines();
    return s;
}

// Appends the button that runs the report and then "&Salir", so each run ends by closing its
// dialog.
std::vector<std::string> script(std::vector<std::string> typed, const char* press) {
    typed.push_back(std::string("press ") + press);
    typed.push_back("press &Salir");
    return typed;
}

// A missing cell or one that is not a number gives -999999, so it never equals any expected
// quantity and cannot pass as 0.
double num(const Sheet& s, int r, int c) {
    const Sheet::Cell* cell = s.cell(r, c);
    return cell && cell->type == "number" ? std::stod(cell->value) : -999999;
}

// A missing cell reads as "", which is how the customer card checks that no second product row
// exists.
std::string text(const Sheet& s, int r, int c) {
    const Sheet::Cell* cell = s.cell(r, c);
    return cell ? cell->value : "";
}

// Typing into cRgo_F1 sets the cut-off date used by the stock, valuation and brand reports.
const std::string kCut = "type cRgo_F1 29/02/2024";

// ---- stock at a date ---------------------------------------------------------------------

TEST(Stock, ListingCountsTheStockRuleUpToTheCutOff) {
    // Accepting shows the preview; it must be closed before "&Salir" can reach the dialog again.
    Result r = run("Stock.Listing", store(), "INFEXIST()",
                   {kCut, "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The dump is masked before searching, so only the fixed layout below is matched.
    const std::string d = report_test::masked(r.dump());
    // P1: 100 - 10 - 5 - 3 (the tied line and the March line do not count);
    // P2 sums to 0 and is listed; P3: -4 + 4 + 2 - 1 + 6; P4 has no line;
    // PX is not a product.
    const std::string blankLot(15, ' ');
    // Row layout: a 5-wide sequence, group, "TODAS" in the brand column, a blank 15-wide lot, the
    // code padded to 20, the name padded to 45, then the quantity.
    EXPECT_NE(d.find("\n    1 G1     TODAS  " + blankLot + " " + pad("P1", 20) + " " + pad("ACEITE", 45) + " " +
                     "            82.00\n"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("\n    2 G2     TODAS  " + blankLot + " " + pad("P2", 20) + " " + pad("ARROZ", 45) + " " +
                     "             0.00\n"),
              std::string::npos);
    EXPECT_NE(d.find("\n    3 G1     TODAS  " + blankLot + " " + pad("P3", 20) + " " + pad("AZUCAR", 45) + " " +
                     "             7.00\n"),
              std::string::npos);
    EXPECT_EQ(d.find("P4"), std::string::npos) << d;
    EXPECT_EQ(d.find("PX"), std::string::npos) << d;
    // The total is 82 + 0 + 7 = 89, so P2's zero row is included in the count but adds nothing.
    EXPECT_NE(d.find("\n" + std::string(52, ' ') + "TOTALES.:                             89.00\n"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find(" Hasta: 29/02/2024"), std::string::npos) << d;
    EXPECT_NE(d.find("Resumen de Existencia"), std::string::npos);
}

TEST(Stock, WorkbookByWarehouseAndByLot) {
    // cRgo_F2 limits the workbook to warehouse 01, which drops P1's -3 (warehouse 02) and P3's +4
    // transfer in.
    Result r = run("Stock.Workbook", store(), "INFEXIST()",
                   script({kCut, "type cRgo_F2 01"}, "&Salida a Excel"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ExiT.xls");
    EXPECT_EQ(text(s, 2, 2), "EXISTENCIA ALMACEN: 01");
    EXPECT_EQ(s.row(4, 8), "|SEC.|GRUPO|MARCA|LOTE|CODIGO|NOMBRE PRODUCTO|EXISTENCIA.");
    // Warehouse 01: P1 100 - 10 - 5; P3 -4 + 2 - 1 + 6; P2 has no line there.
    EXPECT_EQ(text(s, 6, 6), pad("P1", 20));
    // 85 is 100 - 10 - 5. The tied -11 and the March +20 are left out as in the listing.
    EXPECT_EQ(num(s, 6, 8), 85);
    EXPECT_EQ(text(s, 7, 6), pad("P3", 20));
    EXPECT_EQ(num(s, 7, 8), 3);
    EXPECT_EQ(text(s, 8, 7), "TOTALES ESTA LISTA:");
    // The sum starts at row 5, one below the header row, and ends at the last data row.
    EXPECT_EQ(s.formula(8, 8), "SUM(H5:H7)");
    EXPECT_EQ(s.header(), "&CExistencia en  Excel&");

    // Lot range L1 to L2. L1 gives 100 - 10 = 90 without the tied line; L2 gives -5 because its
    // +20 falls in March.
    Result lots = run("Stock.Lots", store(), "INFEXIST()",
                      script({kCut, "type cRgo_I6 L1", "type cRgo_F6 L2"}, "&Salida a Excel"));
    ASSERT_EQ(lots.status, 0) << lots.stderrText;
    Sheet l(lots.out / "ExiT.xls");
    EXPECT_EQ(text(l, 6, 5), pad("L1", 15));
    EXPECT_EQ(num(l, 6, 8), 90);
    EXPECT_EQ(text(l, 7, 5), pad("L2", 15));
    EXPECT_EQ(num(l, 7, 8), -5);
    EXPECT_EQ(text(l, 8, 7), "TOTALES ESTA LISTA:");

    // A lot range with no lines writes no data row, so the totals land on the first data row, 6.
    Result none = run("Stock.NoLot", store(), "INFEXIST()",
                      script({kCut, "type cRgo_I6 ZZ"}, "&Salida a Excel"));
    Sheet n(none.out / "ExiT.xls");
    EXPECT_EQ(text(n, 6, 7), "TOTALES ESTA LISTA:");
}

TEST(Stock, ListingCarriesRowsOntoFurtherPages) {
    Store s = store();
    // Sixty extra products, each +1 in warehouse 01, push the listing past one page. Q159 becomes
    // row 63 after the three original rows.
    for (int i = 0; i < 60; ++i) {
        const std::string code = "Q" + std::to_string(100 + i);
        s.tables["QZINV"].push_back(item(code.c_str(), "VARIOS", "G3", "M1", 1, 0));
        s.tables["QZMOVI"].push_back(mov(code.c_str(), "COM", 1, true, D(2024, 1, 2), "01"));
    }
    Result r = run("Stock.Pages", s, "INFEXIST()", {kCut, "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    const std::string d = r.dump();
    EXPECT_NE(d.find("--- page 2 ---"), std::string::npos);
    EXPECT_NE(d.find("Pagina          2"), std::string::npos);
    // find equals rfind only when the text occurs once, so the foot is not repeated on every page.
    EXPECT_EQ(d.find("TOTALES.:"), d.rfind("TOTALES.:"));  // the foot once, after the last row
    EXPECT_NE(d.find("   63 G1     TODAS  " + std::string(15, ' ') + " Q159"), std::string::npos);
    EXPECT_NE(d.find("149.00"), std::string::npos);  // 89 + 60
}

TEST(Stock, EmptyMovementsStartNoPageAndMissingOnesNameTheFile) {
    Store s = store();
    // QZMOVI is present but empty, unlike the erased table in the second run.
    s.tables["QZMOVI"] = {};
    Result r = run("Stock.Empty", s, "INFEXIST()",
                   {kCut, "press &Aceptar", "close-preview", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.dump().find("--- page"), std::string::npos) << r.dump();
    Sheet w(r.out / "ExiT.xls");
    // With no lines the workbook still gets its totals row, directly under the header.
    EXPECT_EQ(text(w, 6, 7), "TOTALES ESTA LISTA:");

    Result missing = run(
        "Stock.Missing",
        [] {
            Store m = store();
            // Erasing the table makes it missing rather than empty; the error log must name it.
            m.tables.erase("QZMOVI");
            return m;
        }(),
        "INFEXIST()", {kCut, "press &Salida a Excel", "press &Salir"});
    std::ifstream in(missing.out / "error.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("QZMOVI"), std::string::npos) << log << missing.transcript;
}

TEST(Stock, BrandColumnsWithFewAndManyBrands) {
    // INFEXIST2 spreads each product's stock over one column per brand and ends the row with a
    // total.
    Result r = run("Stock.Brands", store(), "INFEXIST2()", script({kCut}, "&Salida a Excel"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ExiMARC.xls");
    // With only M1 and M2, P1's 82 all sits under MARCA UNO and the last column repeats it.
    EXPECT_EQ(s.row(5, 6), "SEC.|CODIGO|NOMBRE PRODUCTO|MARCA UNO|MARCA DOS|TOTALS");
    EXPECT_EQ(text(s, 6, 2), pad("P1", 20));
    EXPECT_EQ(num(s, 6, 4), 82);
    EXPECT_EQ(num(s, 6, 5), 0);
    EXPECT_EQ(num(s, 6, 6), 82);

    // Twelve brands, one whose code makes no field name: the first ten in
    // code order are tracked, the rest and lines without a brand go to
    // "OTRAS"; every row's total is its brand columns plus "OTRAS".
    Store many = store();
    // "A-B" sorts before "M1" and "X01", so it takes the first brand column.
    many.tables["QZMARCA"].push_back({{"MAR_CODIGO", T("A-B")}, {"MAR_DESCRI", T("GUION")}});
    // With X01 to X09 there are twelve brands. In code order the ten tracked ones are A-B, M1, M2
    // and X01 to X07, so X08 and X09 fall into "OTRAS".
    for (int i = 1; i <= 9; ++i)
        many.tables["QZMARCA"].push_back(
            {{"MAR_CODIGO", T("X0" + std::to_string(i))}, {"MAR_DESCRI", T("EXTRA " + std::to_string(i))}});
    // P3 +9 under X09, an untracked brand, which goes to "OTRAS".
    many.tables["QZMOVI"].push_back(mov("P3", "COM", 9, true, D(2024, 2, 1), "01", "", "", "", "", "X09"));
    // An empty brand also goes to "OTRAS", giving 9 + 1 = 10 there.
    many.tables["QZMOVI"].push_back(mov("P3", "COM", 1, true, D(2024, 2, 2), "01", "", "", "", "", ""));
    // P3 +2 under A-B, which lands in column 4.
    many.tables["QZMOVI"].push_back(mov("P3", "COM", 2, true, D(2024, 2, 3), "01", "", "", "", "", "A-B"));
    Result m = run("Stock.ManyBrands", many, "INFEXIST2()", script({kCut}, "&Salida a Excel"));
    ASSERT_EQ(m.status, 0) << m.stderrText << m.transcript;
    Sheet b(m.out / "ExiMARC.xls");
    EXPECT_EQ(text(b, 5, 4), "GUION");
    EXPECT_EQ(text(b, 5, 14), "OTRAS");
    EXPECT_EQ(text(b, 5, 15), "TOTAL");
    // Columns 4 to 13 are the ten brands and 14 is "OTRAS"; their sum must equal column 15 on
    // every data row.
    for (int row = 6; row <= 8; ++row) {
        double sum = 0;
        for (int c = 4; c <= 14; ++c) sum += num(b, row, c);
        EXPECT_EQ(sum, num(b, row, 15)) << row;
    }
    EXPECT_EQ(num(b, 8, 4), 2);    // A-B
    EXPECT_EQ(num(b, 8, 14), 10);  // X09 and no brand
    // P3's total is 19: its 7 from the base lines plus the 9, 1 and 2 added here.
    EXPECT_EQ(num(b, 8, 15), 19);
}

TEST(Stock, BrandHeadsByTheirNumber) {
    // No brand: the total follows the description.
    Store none = store();
    // With no brand rows at all, no brand columns are written.
    none.tables["QZMARCA"] = {};
    Result r0 = run("Stock.Brands0", none, "INFEXIST2()", script({kCut}, "&Salida a Excel"));
    ASSERT_EQ(r0.status, 0) << r0.stderrText << r0.transcript;
    Sheet s0(r0.out / "ExiMARC.xls");
    EXPECT_EQ(s0.row(5, 5), "SEC.|CODIGO|NOMBRE PRODUCTO");
    EXPECT_EQ(num(s0, 6, 4), 82);
    // Seven brands: "TOTAL" right-aligned at column 11, the sixth brand's
    // head left-aligned and the seventh's right-aligned.
    Store seven = store();
    // M3 to M7 bring the count to seven, so the brands fill columns 4 to 10 and the total moves to
    // 11.
    for (int i = 3; i <= 7; ++i)
        seven.tables["QZMARCA"].push_back(
            {{"MAR_CODIGO", T("M" + std::to_string(i))}, {"MAR_DESCRI", T("MARCA " + std::to_string(i))}});
    Result r7 = run("Stock.Brands7", seven, "INFEXIST2()", script({kCut}, "&Salida a Excel"));
    ASSERT_EQ(r7.status, 0) << r7.stderrText;
    Sheet s7(r7.out / "ExiMARC.xls");
    EXPECT_EQ(text(s7, 5, 11), "TOTAL");
    EXPECT_EQ(s7.cell(5, 11)->align, 3);
    EXPECT_EQ(s7.cell(5, 9)->align, 1);
    EXPECT_EQ(s7.cell(5, 10)->align, 3);
    EXPECT_EQ(num(s7, 6, 11), 82);
}

TEST(Stock, UnknownProductCodeOffersTheList) {
    // The list opens in name order; its first row (ACEITE) gives its code.
    Result r = run("Stock.Unknown", store(), "INFEXIST()",
                   {kCut, "type cRgo_I3 ZZZ", "tab", "pick 1", "expect-text cRgo_I3 P1", "cancel"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("Seleccione el registro de la lista"), std::string::npos) << r.transcript;
}

TEST(Stock, BrandTableMissingWritesNoWorkbook) {
    Store s = store();
    s.tables.erase("QZMARCA");
    // The box about the missing brand table is answered, and then the dialog is left.
    Result r = run("Stock.NoBrands", s, "INFEXIST2()",
                   {kCut, "press &Salida a Excel", "answer ok", "press &Salir"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_FALSE(r.hasFile("ExiMARC.xls"));
    EXPECT_NE(r.transcript.find("El archivo No existe: "), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("QZMARCA"), std::string::npos) << r.transcript;
}

// ---- valuation ---------------------------------------------------------------------------

TEST(Valuation, CostBasesMarginAndRate) {
    Result r = run("Valuation.Unit", store(), "INFVAL1()", script({kCut}, "&Salida a Excel"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "COSVAL1.xls");
    // P2 has no stock and is not listed.
    EXPECT_EQ(s.row(6, 6), "|    1|" + pad("P1", 20) + "|" + pad("ACEITE", 45) + "|82|10");
    EXPECT_EQ(s.formula(6, 7), "E6*F6");
    EXPECT_EQ(s.row(7, 6), "|    2|" + pad("P3", 20) + "|" + pad("AZUCAR", 45) + "|7|2");
    // A code missing from QZINV is valued at 0, with no description.
    EXPECT_EQ(text(s, 8, 3), pad("PX", 20));
    EXPECT_EQ(num(s, 8, 6), 0);
    EXPECT_EQ(text(s, 9, 4), "TOTALES ESTA LISTA:");
    // The sum spans rows 5 to 8, so the PX row is included.
    EXPECT_EQ(s.formula(9, 7), "SUM(G5:G8)");
    EXPECT_EQ(s.footer(), "Realizado por Qzx");

    // In the other currency P1's cost is INV_COSOTR 1, times rate 36, times 1 plus the 10% margin:
    // 39.6.
    Result m = run("Valuation.Margin", store(), "INFVAL1()",
                   script({kCut, "choose cRgo_C1 Otra Moneda", "type cRgo_C2 36", "type cRgo_C3 10"},
                          "&Salida a Excel"));
    Sheet ms(m.out / "COSVAL1.xls");
    EXPECT_NEAR(num(ms, 6, 6), 1 * 36 * 1.1, 1e-9);
    EXPECT_EQ(text(ms, 5, 6), "Otra Moneda");

    // INFVAL5 with no rate typed gives a cost of 0 in the other currency. It also has its own
    // footer.
    Result z = run("Valuation.RateZero", store(), "INFVAL5()",
                   script({kCut, "choose cRgo_C1 Otra Moneda"}, "&Salida a Excel"));
    Sheet zs(z.out / "COSVAL1.xls");
    EXPECT_EQ(num(zs, 6, 6), 0);
    EXPECT_EQ(zs.footer(), "Realizado por KVR");

    Result g = run("Valuation.Grouped", store(), "INFVAL5()",
                   script({kCut, "choose cRgo_C1 Agrupado"}, "&Salida a Excel"));
    Sheet gs(g.out / "COSVAL1.xls");
    // Grouped cost divides the stock by INV_CXGRU. For P3, whose CXGRU is 0, the cell shows 0.
    EXPECT_NEAR(num(gs, 6, 5), 82.0 / 12, 1e-9);  // P1 in boxes of 12
    EXPECT_EQ(num(gs, 7, 5), 0);                  // P3 has no box size
}

TEST(Valuation, WithWeightCountsEveryLine) {
    // INFVINV1 counts every line up to the cut-off, including the tied invoice and PX, which is
    // not a product.
    Result r = run("Valuation.Weight", store(), "INFVINV1()", script({kCut}, "&Salida a Excel"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "VINV1.xls");
    // The tied invoice line counts here: P1 82 - 11.
    EXPECT_EQ(text(s, 6, 3), pad("P1", 20));
    // 71 is 82 - 11: the delivery-note-tied invoice is counted here.
    EXPECT_EQ(num(s, 6, 5), 71);
    EXPECT_EQ(s.formula(6, 8), "0.5*E6");
    EXPECT_EQ(text(s, 8, 3), pad("PX", 20));
    EXPECT_EQ(num(s, 8, 5), 5);
    EXPECT_EQ(s.formula(9, 8), "SUM(H5:H8)");
}

// ---- movement balances ---------------------------------------------------------------------

const std::vector<std::string> kFebruary = {"type cRgo_I1 01/02/2024", "type cRgo_F1 29/02/2024"};

// Prepends the February from and to dates to any extra steps.
std::vector<std::string> february(std::vector<std::string> more) {
    std::vector<std::string> s = kFebruary;
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

TEST(Balances, OperationsChooseTheLinesCounted) {
    // Balances over February: the opening is the stock before the 1st, then the entries and exits
    // inside the month.
    Result r = run("Balances.All", store(), "INFSALDO()", script(february({"type cRgo_C4 U"}), "&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDMOVI.xls");
    // P1: 100 before February; exits 10 + 5 + 3 (the tied line left out).
    // P3's February line is of another season: its row has nothing before
    // February, and the recount over the product's lines gives 6 entered.
    EXPECT_EQ(s.row(6, 8), "1|G1    |M1    |" + pad("P1", 20) + "|" + pad("ACEITE", 45) + "|100|0|-18");
    EXPECT_EQ(s.formula(6, 9), "F6+(G6+H6)");
    EXPECT_EQ(s.row(7, 8), "2|G1    |M1    |" + pad("P3", 20) + "|" + pad("AZUCAR", 45) + "|0|6|0");
    EXPECT_EQ(text(s, 8, 5), "TOTAL GENERAL ");
    // The total of the opening column covers rows 1 to 7 and yields 100. The final column totals
    // 88, which is 82 plus P3's 6.
    EXPECT_EQ(s.formula(8, 6), "SUM(F1:F7)");

    Result f = run("Balances.Invoices", store(), "INFSALDO()",
                   script(february({"choose cRgo_C2 Facturas (FC)", "type cRgo_C4 U"}), "&Aceptar"));
    Sheet fs(f.out / "SALDMOVI.xls");
    // Limited to invoices: -11 - 5 - 3 = -19. The N/E line drops out and the tied invoice counts.
    EXPECT_EQ(num(fs, 6, 8), -19);  // 11 + 5 + 3: the tied line counts
    EXPECT_EQ(num(fs, 7, 7), 0);    // P3 listed with nothing of that kind

    Result g = run("Balances.Grouped", store(), "INFSALDO()", script(kFebruary, "&Aceptar"));
    Sheet gs(g.out / "SALDMOVI.xls");
    // Without cRgo_C4 the quantities are in boxes: P1's opening 100 over CXGRU 12.
    EXPECT_NEAR(num(gs, 6, 6), 100.0 / 12, 1e-9);
    EXPECT_EQ(num(gs, 7, 7), 0);  // INV_CXGRU 0
}

TEST(Balances, SeasonsInSeasonOrderWithSubtotals) {
    // Rows are grouped by season, shown as "2024A" for lines whose MOV_EQUIV is "TEMP-2024A". Each
    // season ends with its own subtotal row.
    Result r = run("Balances.Seasons", store(), "INFSALD1()", script(kFebruary, "&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDTEMP.xls");
    EXPECT_EQ(text(s, 6, 3), "2024A");
    EXPECT_EQ(text(s, 6, 4), pad("P1", 20));
    EXPECT_EQ(text(s, 7, 5), "TOTALES * 2024A");
    // The first subtotal sums from row 1 through P1's row 6.
    EXPECT_EQ(s.formula(7, 6), "SUM(F1:F6)");
    EXPECT_EQ(text(s, 9, 3), "2024B");
    EXPECT_EQ(text(s, 9, 4), pad("P3", 20));
    EXPECT_EQ(text(s, 10, 5), "TOTALES 2024B");
    // The second subtotal starts at row 8, just after the first subtotal row, and ends at P3's
    // row.
    EXPECT_EQ(s.formula(10, 6), "SUM(F8:F9)");
}

TEST(Balances, SeasonsInCodeOrderEndWithTheGrandTotal) {
    // In code order P1 and P3 follow each other with no season subtotals between them, and the
    // grand total comes straight after.
    Result r = run("Balances.SeasonsByCode", store(), "INFSALD1()",
                   script(february({"choose nOrden &Codigo"}), "&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "SALDTEMP.xls");
    EXPECT_EQ(text(s, 6, 4), pad("P1", 20));
    EXPECT_EQ(text(s, 7, 4), pad("P3", 20));
    EXPECT_EQ(text(s, 7, 3), "2024B");
    EXPECT_EQ(text(s, 8, 5), "TOTAL GENERAL ");
    EXPECT_EQ(s.formula(8, 6), "SUM(F1:F7)");
}

// ---- stock card and lots --------------------------------------------------------------------

TEST(Card, OperationLabels) {
    using inventory::saldos::operationLabel;
    // One expected label per operation code and direction. The labels keep their trailing spaces,
    // and those widths are compared exactly.
    struct Case {
        const char* code;
        bool enters;
        const char* label;
    } cases[] = {{"ENTRADA", true, "Entrada Ajuste Inventario"}, {"SALIDA", false, "Salida Ajuste Inventario "},
                 {"FAC", false, "Facturacion de Ventas    "},  {"COM", true, "Facturacion de Compras   "},
                 {"D/V", true, "Devolucion de Ventas    "},    {"D/C", false, "Devolucion de Compras   "},
                 {"N/E", false, "Nota de Entrega  "},          {"N/R", true, "Nota de Recepcion   "},
                 {"TRA", false, "Salida Por Tranferencia"},    {"TRASLADO", true, "Entrada Por Tranferencia"},
                 // A code that matches no test has no label (not the previous line's).
                 {"XYZ", true, ""},                            {"", false, ""}};
    for (const Case& c : cases) EXPECT_EQ(operationLabel(c.code, c.enters), c.label) << c.code;
}

TEST(Card, RunningBalanceLabelsAndTiedLines) {
    // The card opens each product with its balance before February (P1: 100), then lists the
    // month's lines.
    Result r = run("Card.All", store(), "INFMOVI()", script(february({"type cRgo_C5 U"}), "&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "MOVI.xls");
    EXPECT_EQ(text(s, 9, 3), pad("P1", 20) + " " + pad("ACEITE", 45));
    EXPECT_EQ(num(s, 9, 14), 100);
    // The lines of February in record order.
    EXPECT_EQ(text(s, 10, 3), "FAC");
    EXPECT_EQ(s.cell(10, 3)->font, "Times New Roman,10,1");  // tied: bold, balance unchanged
    // The tied line only repeats the previous balance, so its formula is just N9.
    EXPECT_EQ(s.formula(10, 14), "N9");
    EXPECT_EQ(text(s, 11, 4), "Nota de Entrega  ");
    EXPECT_EQ(num(s, 11, 13), -10);
    // Each counted line adds its quantity columns to the previous balance: 100 - 10 = 90.
    EXPECT_EQ(s.formula(11, 14), "N10+(M11+L11)");
    EXPECT_EQ(text(s, 12, 4), "Facturacion de Ventas    ");
    EXPECT_EQ(text(s, 14, 10), "Saldo hasta : 29/02/2024");
    EXPECT_EQ(text(s, 15, 10), "Saldo Actual ");
    // The current balance also takes in the March +20, so it gives 102 rather than the 82 on the
    // cut-off row.
    EXPECT_EQ(num(s, 15, 14), 102);  // 100 - 10 - 5 - 3 + 20
    EXPECT_EQ(text(s, 17, 3), pad("P3", 20) + " " + pad("AZUCAR", 45));
    EXPECT_EQ(text(s, 18, 4), "Nota de Recepcion   ");
}

TEST(Card, OneCustomersLines) {
    // Limits the card to customer 00000001, the only party on the FAC and N/E lines.
    Result r = run("Card.Customer", store(), "INFMOVI()",
                   script(february({"type cRgo_C4 00000001", "type cRgo_C5 U"}), "&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "MOVI.xls");
    EXPECT_EQ(text(s, 7, 1), "Cliente: 00000001   ALFA C.A." + std::string(31, ' '));
    // Only P1 has lines of the customer; its opening counts none of them.
    EXPECT_EQ(text(s, 9, 3), pad("P1", 20) + " " + pad("ACEITE", 45));
    // The +100 adjustment carries no customer, so P1's opening for this customer is 0.
    EXPECT_EQ(num(s, 9, 14), 0);
    EXPECT_EQ(text(s, 11, 4), "Nota de Entrega  ");
    // The tied -11 is still left out: -10 - 5 - 3 = -18.
    EXPECT_EQ(num(s, 15, 14), -18);  // the customer's lines: -10 - 5 - 3
    EXPECT_EQ(text(s, 17, 3), "");    // no second product
}

TEST(Lots, ExpiryDaysAndLotsWithoutRecord) {
    // The lot report lists lots with their expiry date, the days left against the to-date, and
    // their quantities.
    Result r = run("Lots.All", store(), "INFLOTE()", script(kFebruary, "&Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "LOTV.xls");
    // P1 L1 expires on the to-date: 0 days, bold; P1 L2's only February
    // line is tied to an order and left out; P3 L3 has no record.
    EXPECT_EQ(text(s, 6, 4), pad("L1", 15));
    EXPECT_EQ(text(s, 6, 7), "29/02/2024");
    EXPECT_EQ(num(s, 6, 8), 0);
    EXPECT_EQ(s.cell(6, 8)->font, "Arial,10,1");
    // L1 starts at 100 before February, loses the N/E -10 and ends at 90. The tied invoice is left
    // out.
    EXPECT_EQ(num(s, 6, 9), 100);
    EXPECT_EQ(num(s, 6, 11), -10);
    EXPECT_EQ(num(s, 6, 12), 90);
    EXPECT_EQ(text(s, 7, 4), pad("L3", 15));
    EXPECT_EQ(text(s, 7, 7), "");
    // A lot with no record has no date and is written in the plain font, not bold.
    EXPECT_EQ(s.cell(7, 8)->font, "Times New Roman,10,0");
    EXPECT_EQ(text(s, 10, 6), "TOTALES....");

    // Even with cRgo_C4 set to 1, L3 without a record stays in the list next to L1.
    Result d = run("Lots.Days", store(), "INFLOTE()", script(february({"type cRgo_C4 1"}), "&Aceptar"));
    Sheet ds(d.out / "LOTV.xls");
    EXPECT_EQ(text(ds, 6, 4), pad("L1", 15));
    EXPECT_EQ(text(ds, 7, 4), pad("L3", 15));  // without a record it is still listed
}

}  // namespace

namespace {

// A recomputed cell as a number ("1,234.00" -> 1234); NaN when empty.
double value(const std::vector<std::vector<std::string>>& cells, int row, int col) {
    // Rows and columns are 1-based. Any cell beyond the recomputed grid gives NaN, so the
    // comparison fails.
    if (row > static_cast<int>(cells.size()) || col > static_cast<int>(cells[row - 1].size())) return NAN;
    std::string t;
    // Strips thousands separators before parsing, so "1,234.00" parses as 1234.
    for (char c : cells[row - 1][col - 1])
        if (c != ',') t += c;
    return t.empty() ? NAN : std::stod(t);
}

// The formulas of the sheets, recomputed by LibreOffice when it is
// installed: the card's running balance, the final balances and the
// valuation's totals.
TEST(Sheets, FormulasRecomputed) {
    // An empty result means the recompute did not run, and that run's checks are skipped.
    Result card = run("Sheets.Card", store(), "INFMOVI()", script(february({"type cRgo_C5 U"}), "&Aceptar"));
    const auto c = recomputed(card.out / "MOVI.xls");
    if (!c.empty()) {
        EXPECT_EQ(value(c, 10, 14), 100);  // the tied line leaves it
        EXPECT_EQ(value(c, 11, 14), 90);
        // P1's balance after its three counted February exits is 100 - 10 - 5 - 3 = 82.
        EXPECT_EQ(value(c, 13, 14), 82);
        EXPECT_EQ(value(c, 14, 14), 82);  // "Saldo hasta"
    }
    Result bal = run("Sheets.Balances", store(), "INFSALDO()", script(february({"type cRgo_C4 U"}), "&Aceptar"));
    const auto b = recomputed(bal.out / "SALDMOVI.xls");
    if (!b.empty()) {
        EXPECT_EQ(value(b, 6, 9), 82);
        EXPECT_EQ(value(b, 8, 6), 100);
        // The final column totals P1's 82 plus P3's 6.
        EXPECT_EQ(value(b, 8, 9), 88);
    }
    Result val = run("Sheets.Valuation", store(), "INFVAL1()", script({kCut}, "&Salida a Excel"));
    const auto v = recomputed(val.out / "COSVAL1.xls");
    if (!v.empty()) {
        EXPECT_EQ(value(v, 6, 7), 820);
        // The quantity total is 82 + 7 + 5 = 94. The value total is 820 + 7 × 2 + 5 × 0 = 834.
        EXPECT_EQ(value(v, 9, 5), 94);  // 82 + 7 + 5
        EXPECT_EQ(value(v, 9, 7), 834);
    }
}

}  // namespace
