// The clinic's study and fee sheets end to end: INFMEDIC, INFTECNIC and
// INFNOTA3 on invoices and delivery notes of March 2024 (none dated on the
// first day of the range).
#include <gtest/gtest.h>

#include "tests/documents/support.h"

namespace {

using namespace documents_test;

// Builds an FC header used for both invoices and delivery notes, always billed to payer
// "00000001". FAC_SUBCLI names the patient; when it is empty the sheets print the payer instead,
// as invoice 502 shows with kPagador. Estado "A" marks a voided document, which every report here
// leaves out.
Row doc(const char* num, xb::Value fecha, const char* estado, const char* ven, const char* subcli) {
    return with(header("FC", num, "00000001", fecha, estado, ven), {{"FAC_SUBCLI", T(subcli)}});
}

// Builds a one-unit movement line. The unit "ESTUDIO" or "HONORA" is what separates a study from a
// fee. The line doctor stays empty unless given, as it is only on the delivery-note lines, and "A"
// is the default price level.
Row svc(const char* module, const char* doc, xb::Value fecha, const char* code, const char* unit, double total,
        const char* ven = "", const char* level = "A") {
    return with(line(module, "00000001", doc, code, 1),
                {{"MOV_FECHA", fecha}, {"MOV_UNIDAD", T(unit)}, {"MOV_TOTAL", N(total)},
                 {"MOV_CODVEN", T(ven)}, {"MOV_TIPPVP", T(level)}});
}

// Seller "01" owns no document, so the doctor filter can only reach an invoice of "0123" by
// prefix. The patients "00000002" and "00000003" are reached through FAC_SUBCLI, never as the
// billed customer.
Store store() {
    Store s;
    s.tables["QZVEN"] = {seller("01", "DR. UNO"), seller("0123", "DR. CIENTO"), seller("05", "DRA. RONDON"),
                         seller("20", "DR. PEREZ")};
    s.tables["QZCLI"] = {party("00000001", "PAGADOR"), party("00000002", "PACIENTE DOS"),
                         party("00000003", "PACIENTE TRES")};
    s.tables["QZINV"] = {product("RX009", "RADIOGRAFIA"), product("ECO", "ECOGRAFIA"),
                         product("HON", "HONORARIOS")};
    // Invoices 506 (February) and 507 (April) fall outside the March period, so their fees of 11
    // and 12 must never reach a total. Voided 504 carries 999 so that a leak would show plainly.
    s.tables["QZFAC"] = {doc("00000506", D(2024, 2, 20), "P", "05", "00000002"),
                         doc("00000501", D(2024, 3, 5), "P", "05", "00000002"),
                         doc("00000502", D(2024, 3, 6), "P", "0123", ""),
                         doc("00000503", D(2024, 3, 7), "P", "05", "00000003"),
                         doc("00000504", D(2024, 3, 8), "A", "20", "00000002"),
                         doc("00000505", D(2024, 3, 9), "P", "20", "00000002"),
                         doc("00000507", D(2024, 4, 5), "P", "05", "00000002")};
    // The notes are the module "7" documents. Voided 603 carries a fee of 999, so any total that
    // took it in would be visibly off.
    s.tables["QZNOTAE"] = {doc("00000601", D(2024, 3, 5), "C", "20", "00000002"),
                           doc("00000602", D(2024, 3, 6), "C", "20", "00000003"),
                           doc("00000603", D(2024, 3, 7), "A", "20", "00000003")};
    s.tables["QZMOVI"] = {
        svc("3", "00000506", D(2024, 2, 20), "HON", "HONORA", 11),
        // study then fee
        svc("3", "00000501", D(2024, 3, 5), "ECO", "ESTUDIO", 500), svc("3", "00000501", D(2024, 3, 5), "HON", "HONORA", 200),
        // fee first, then a study without fee
        svc("3", "00000502", D(2024, 3, 6), "HON", "HONORA", 150), svc("3", "00000502", D(2024, 3, 6), "ECO", "ESTUDIO", 400),
        // a fee of 0, then a fee
        svc("3", "00000503", D(2024, 3, 7), "HON", "HONORA", 0), svc("3", "00000503", D(2024, 3, 7), "HON", "HONORA", 80),
        svc("3", "00000504", D(2024, 3, 8), "HON", "HONORA", 999),
        svc("3", "00000505", D(2024, 3, 9), "RX009", "ESTUDIO", 300),
        svc("3", "00000507", D(2024, 4, 5), "HON", "HONORA", 12),
        // delivery notes: the line doctor "05", the note's doctor for "20"
        svc("7", "00000601", D(2024, 3, 5), "ECO", "ESTUDIO", 500, "05"),
        svc("7", "00000601", D(2024, 3, 5), "HON", "HONORA", 200, "05", "B"),
        svc("7", "00000602", D(2024, 3, 6), "HON", "HONORA", 100, "20"),
        svc("7", "00000603", D(2024, 3, 7), "HON", "HONORA", 999, "20"),
    };
    return s;
}

// The expected patient cell is the code, one space and the name padded to 40 characters. Study
// descriptions are padded to 45.
const std::string kDos = "00000002 " + pad("PACIENTE DOS", 40);
const std::string kTres = "00000003 " + pad("PACIENTE TRES", 40);
const std::string kPagador = "00000001 " + pad("PAGADOR", 40);
const std::string kEco = pad("ECOGRAFIA", 45), kRx = pad("RADIOGRAFIA", 45);

TEST(Clinic, FeesPerInvoiceAndFormulas) {
    Result r = run("Clinic.Medic", store(), "INFMEDIC()", period());
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "MEDICOS.xls");
    EXPECT_EQ(s.row(2, 1), "HONORARIOS POR ESTUDIOS REALIZADOS.");
    EXPECT_EQ(s.cell(1, 1)->font, "Arial,8,1");
    EXPECT_EQ(s.row(4, 6), "FECHA|NUMERO|DESCRIPCION|MONTO|PACIENTE|COD");
    EXPECT_EQ(s.row(5, 6), "||FACTURADA|Honorarios Bs.||MED");
    EXPECT_EQ(s.row(6, 6), "");
    // Study then fee; fee first (no description, and the study after it
    // does not reach the next invoice); a fee of 0 writes no row; the voided
    // invoice and the study without fee write nothing.
    EXPECT_EQ(s.row(7, 6), "05/03/2024|00000501|" + kEco + "|200|" + kDos + "|05  ");
    EXPECT_EQ(s.cell(7, 4)->font, "Times New Roman,8,0");
    EXPECT_EQ(s.row(8, 6), "06/03/2024|00000502||150|" + kPagador + "|0123");
    EXPECT_EQ(s.row(9, 6), "07/03/2024|00000503||80|" + kTres + "|05  ");
    EXPECT_EQ(s.row(10, 6), "");
    // The formula sums D1:D9, so it also reads the heading rows of the fee column; recomputed it
    // gives 430.
    EXPECT_EQ(s.row(12, 4), "||TOTALES FACTURAS|[SUM(D1:D9)]");
    EXPECT_EQ(s.cell(13, 3)->value, "TOTALES HONORARIOS");
    EXPECT_NE(s.formula(13, 4).find("D12"), std::string::npos) << s.formula(13, 4);
    // Studies of the non-voided March invoices are 500 + 400 + 300 = 1200. Fees are 200 + 150 + 0
    // + 80 = 430, and 1200 + 430 = 1630 on row 16.
    EXPECT_EQ(s.row(14, 4), "||TOTALES Bs. ESTUDIOS FACTURAS:|1200");
    EXPECT_EQ(s.row(15, 4), "||TOTALES Bs HONORARIOS FACTURAS|430");
    EXPECT_EQ(s.row(16, 4), "||TOTALES Bs GENERAL F/V|1630");
    EXPECT_EQ(s.header(), "&CEstudio realizados &");
    EXPECT_EQ(s.footer(), "Realizado por:_______________");

    // recomputed yields nothing when the sheet cannot be recalculated, and then these checks are
    // skipped. Its indices are zero-based, so cells[11][3] is row 12, column 4.
    const auto cells = recomputed(r.out / "MEDICOS.xls");
    if (!cells.empty()) {
        ASSERT_GE(cells.size(), 13u);
        EXPECT_EQ(cells[11][3], "430");
        EXPECT_EQ(cells[12][3], "430");  // the row-0 term reads an empty cell
    }
}

TEST(Clinic, DoctorMatchesByItsTypedDigits) {
    // "01" matches the invoice of doctor "0123" only.
    Result r = run("Clinic.Doctor", store(), "INFMEDIC()", period({"type cRgo_C1 01"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "MEDICOS.xls");
    // The typed code is echoed with the name of seller "01", even though the rows listed belong to
    // "0123".
    EXPECT_EQ(s.row(3, 1), "Desde: 01/03/2024 Hasta: 31/03/2024   01 : " + pad("DR. UNO", 40) + " " + pad("", 12));
    // Invoice 502 of "0123" is the only row: the match is on the leading typed digits, so "05" and
    // "20" stay out.
    EXPECT_EQ(s.row(7, 6), "06/03/2024|00000502||150|" + kPagador + "|0123");
    EXPECT_EQ(s.row(8, 6), "");
    EXPECT_EQ(s.lastRow(), 11);  // no totals of studies and fees with a doctor
}

TEST(Clinic, NotesThenInvoicesWithStudiesAndFormulas) {
    Result r = run("Clinic.Tecnic", store(), "INFTECNIC()", period());
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ESTUDIOX.xls");
    EXPECT_EQ(s.row(5, 6), "||FACTURADA|Estudios Bs.||MED");
    // Line doctor "05" signs its line; "20" gives the note's doctor; the
    // voided note is skipped.
    EXPECT_EQ(s.row(7, 7), "05/03/2024|00000601|" + kEco + "|700|" + kDos + "|05  |700");
    EXPECT_EQ(s.row(8, 7), "06/03/2024|00000602||100|" + kTres + "|20  |100");
    // Recomputed, this note total is 700 + 100 = 800, with voided note 603 left out.
    EXPECT_EQ(s.row(10, 4), "||TOTALES NOTA DE ENTREGA|[SUM(D5:D9)]");
    // Invoices: fee plus the studies of the invoice; "RX009" alone.
    EXPECT_EQ(s.row(11, 7), "05/03/2024|00000501|" + kEco + "|700|" + kDos + "|05  |700");
    // Invoice 502 shows 150 alone because its study follows the fee and is not added. Invoices 502
    // and 503 have no study before the fee, so the fixed text "Honorario Medico" stands in the
    // description.
    EXPECT_EQ(s.row(12, 7), "06/03/2024|00000502|Honorario Medico|150|" + kPagador + "|0123|150");
    EXPECT_EQ(s.row(13, 7), "07/03/2024|00000503|Honorario Medico|80|" + kTres + "|05  |80");
    EXPECT_EQ(s.row(14, 7), "09/03/2024|00000505|" + kRx + "|300|" + kDos + "|20  |300");
    EXPECT_EQ(s.row(17, 4), "||TOTALES FACTURAS|[SUM(D11:D14)]");
    EXPECT_EQ(s.row(20, 4), "||TOTALES Bs GENERAL F/V|[D10+D17]");
    EXPECT_EQ(s.header(), "");

    const auto cells = recomputed(r.out / "ESTUDIOX.xls");
    if (!cells.empty()) {
        ASSERT_GE(cells.size(), 20u);
        // 1230 is 700 + 150 + 80 + 300 from the invoice rows, and 2030 is 800 + 1230.
        EXPECT_EQ(cells[9][3], "800");
        EXPECT_EQ(cells[16][3], "1230");
        EXPECT_EQ(cells[19][3], "2030");
    }
}

TEST(Clinic, NoteLinesAtDayAndNightRatesAndFormulas) {
    Result r = run("Clinic.Nota3", store(), "INFNOTA3()", period());
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PLACAS.xls");
    EXPECT_EQ(s.row(2, 2), "|NOTA DE ENTREGAS CON PRODUCTOS.");
    EXPECT_EQ(s.row(4, 8), "FECHA|NUMERO|CODIGO|DESCRIPCION|CANTIDAD|MONTO|MONTO|PACIENTE");
    // The two MONTO columns split by price level. Level "A" lines go to column 6, and the level
    // "B" fee of note 601 goes to column 7, which is why row 7 reads 0|200.
    EXPECT_EQ(s.row(6, 8), "05/03/2024|00000601|" + pad("ECO", 20) + "|" + kEco + "|1|500|0|" + kDos);
    EXPECT_EQ(s.row(7, 8), "05/03/2024|00000601|" + pad("HON", 20) + "|" + pad("HONORARIOS", 45) + "|1|0|200|" + kDos);
    EXPECT_EQ(s.row(8, 8), "06/03/2024|00000602|" + pad("HON", 20) + "|" + pad("HONORARIOS", 45) + "|1|100|0|" + kTres);
    EXPECT_EQ(s.row(10, 7), "|||TOTALES|[SUM(E5:E9)]|[SUM(F5:F9)]|[SUM(G5:G9)]");
    // Studies count one line for 500. Fees count two lines for 200 + 100 = 300, with voided note
    // 603 left out.
    EXPECT_EQ(s.row(12, 6), "|||TOTALES ESTUDIOS:|1|500");
    EXPECT_EQ(s.row(13, 6), "|||TOTALES HONORARIOS|2|300");
    EXPECT_EQ(s.header(), "&CEstudio realizados en nota de entregas de Ventas&");

    const auto cells = recomputed(r.out / "PLACAS.xls");
    if (!cells.empty()) {
        ASSERT_GE(cells.size(), 10u);
        // Column F sums 500 + 100 = 600, and column G holds only the level "B" fee of 200.
        EXPECT_EQ(cells[9][5], "600");
        EXPECT_EQ(cells[9][6], "200");
    }
}

TEST(Clinic, UnitFilterIsExact) {
    Result r = run("Clinic.Nota3Unit", store(), "INFNOTA3()", period({"type cRgo_C1 HONORA"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PLACAS.xls");
    // Only the HON lines of the non-voided notes remain: 601 on row 6 and 602 on row 7. The ECO
    // line of unit "ESTUDIO" is dropped.
    EXPECT_EQ(s.cell(6, 3)->value, pad("HON", 20));
    EXPECT_EQ(s.cell(7, 2)->value, "00000602");
    EXPECT_EQ(s.row(8, 8), "");
}

}  // namespace
