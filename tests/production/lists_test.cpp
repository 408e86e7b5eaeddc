// The workshop lists end to end: programmes, production orders, their
// lines and the two work logs on a small store, every cell of the short
// cases worked out by hand.
#include <gtest/gtest.h>

#include "tests/production/fixture.h"

namespace {

using namespace production_test;

const std::string kAlfa = pad("PEREZ ALFA C.A.", 40), kJose = pad("Jose Perez", 40);

// The programme list with the dialog's defaults: May 2024 (working date
// 15/05/2024), the table read from the from-date on in date order.
TEST(ProgrammeList, WorkingMonthEveryCell) {
    Result r = run("ProgrammeList.Month", listsStore(), "INFPROG()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_FALSE(r.hasFile("error.log"));
    Sheet s(r.out / "PRO_G.xls");
    EXPECT_EQ(s.row(1, 2), "|Bordados Prueba");
    EXPECT_EQ(s.cell(1, 2)->font, "Arial,14,1");
    EXPECT_EQ(s.cell(1, 11)->value, "Fecha:15/05/2024");
    EXPECT_EQ(s.row(2, 2), "|LISTADO DE PROGRAMA ORDENADO POR FECHA ");
    EXPECT_EQ(s.cell(2, 2)->font, "Arial,12,1");
    EXPECT_EQ(s.cell(2, 11)->value.substr(0, 6), "Hora :");
    EXPECT_EQ(s.row(3, 12), "|Desde: 01/05/2024 Hasta: 31/05/2024");
    EXPECT_EQ(s.row(4, 12), "Opr.|Fecha|Numero|CODIGO|Nombre|Numero|Fecha|Multl|Fecha|Apr|Fecha|Cantidad");
    EXPECT_EQ(s.row(5, 12), "Nro|Programa|Documento|Cliente|Cliente|Cotizacion|Cotizacion||Muestra||Aprobado|Programada");
    EXPECT_EQ(s.cell(4, 1)->border, "1110");
    EXPECT_EQ(s.cell(5, 1)->border, "1101");
    EXPECT_EQ(s.cell(4, 1)->align, 2);
    EXPECT_EQ(s.row(6, 12), "  1|03/05/2024|00000010|00000123|" + kAlfa +
                                "|00000100|01/05/2024|" + pad("NO", 30) + "|02/05/2024|" + pad("SI", 20) +
                                "|03/05/2024|150");
    EXPECT_EQ(s.row(7, 12), "  2|10/05/2024|00000011|" + pad("123", 8) + "|" + kJose + "|00000101|08/05/2024|" +
                                pad("SI", 30) + "|02/05/2024|" + pad("NO", 20) + "|03/05/2024|40");
    EXPECT_EQ(s.row(8, 12), "  3|20/05/2024|00000110|00000123|" + kAlfa +
                                "|00000100|01/05/2024|" + pad("NO", 30) + "|02/05/2024|" + pad("SI", 20) +
                                "|03/05/2024|60");
    // Rows: bordered, centred but the name and the quantity; "CENTURY" 8
    // bold is the fifth font registered, and a cell names fonts up to the
    // third, which it is written with ("Arial" 8), as are the bold heads.
    EXPECT_EQ(s.cell(6, 1)->border, "1111");
    EXPECT_EQ(s.cell(6, 1)->font, "Arial,8,0");
    EXPECT_EQ(s.cell(4, 1)->font, "Arial,8,0");
    EXPECT_EQ(s.cell(6, 3)->align, 2);
    EXPECT_EQ(s.cell(6, 5)->align, 0);
    EXPECT_EQ(s.cell(6, 12)->align, 0);
    EXPECT_EQ(s.cell(6, 12)->format, "#,##0.00");
    // An empty row, then the total row.
    EXPECT_EQ(s.row(9, 12), "");
    EXPECT_EQ(s.cell(10, 11)->value, "Total..:");
    EXPECT_EQ(s.cell(10, 11)->border, "1111");
    EXPECT_EQ(s.formula(10, 12), "SUM(L6:L9)");
    EXPECT_EQ(s.cell(10, 12)->format, "#,##0.00");
    EXPECT_EQ(s.lastRow(), 10);
    const std::vector<std::pair<int, double>> widths = {{1, 3.14}, {2, 7.86}, {3, 8.71}, {4, 8.15},
                                                        {5, 30.71}, {6, 9}, {7, 8.71}, {8, 3.86},
                                                        {9, 7.81}, {10, 3.86}, {11, 7.86}, {12, 8.71}};
    for (const auto& [c, w] : widths) EXPECT_NEAR(s.width(c), w, 0.01) << c;
    EXPECT_EQ(s.header(), "&CLista de Programa&");
    EXPECT_EQ(s.footer(), "Realizado por Voruzav");
}

TEST(ProgrammeList, TotalFormulas) {
    Result r = run("ProgrammeList.Formulas", listsStore(), "INFPROG()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const auto cells = recomputed(r.out / "PRO_G.xls");
    // Recomputed only in the "libreoffice" build, where LibreOffice is installed.
    if (cells.empty()) return;
    ASSERT_GE(cells.size(), 10u);
    EXPECT_EQ(cells[9][11], "250");
}

// The criteria, each alone over April and May: which programmes stay, in
// date order.
TEST(ProgrammeList, Criteria) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        std::vector<std::string> documents;
    };
    const std::vector<Case> cases = {
        // The code is compared whole: 123 is not 00000123.
        {"Code", {"type cRgo_C1 123"}, {"00000011"}},
        {"PaddedCode", {"type cRgo_C1 00000123"}, {"00000010", "00000110"}},
        // The name criterion is upper-cased; names are compared without
        // regard to letter case, so the mixed-case "Jose Perez" matches too.
        {"Name", {"type cRgo_C2 PEREZ"}, {"00000012", "00000010", "00000011", "00000110"}},
        {"MixedCaseName", {"type cRgo_C2 jose"}, {"00000012", "00000011"}},
        {"QuotationDate", {"type cRgo_C3 08/05/2024"}, {"00000011"}},
        {"Multilogo", {"type cRgo_C4 SI"}, {"00000011"}},
        {"Approved", {"type cRgo_C5 NO"}, {"00000011"}},
        // A document range selects by the trimmed text: a shorter number
        // is a prefix.
        {"DocumentPrefix", {"type cRgo_I2 0000001", "type cRgo_F2 0000001"}, {"00000012", "00000010", "00000011"}},
        {"DocumentRange", {"type cRgo_I2 00000011", "type cRgo_F2 00000110"}, {"00000012", "00000011", "00000110"}},
        {"Nothing", {"type cRgo_C1 00000999"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> typed = {"type cRgo_I1 01/04/2024", "type cRgo_F1 31/05/2024"};
        typed.insert(typed.end(), c.typed.begin(), c.typed.end());
        Result r = run(std::string("ProgrammeList.") + c.name, listsStore(), "INFPROG()", script(typed));
        ASSERT_EQ(r.status, 0) << c.name << r.stderrText << r.transcript;
        Sheet s(r.out / "PRO_G.xls");
        std::vector<std::string> got;
        for (int row = 6; s.cell(row, 3) && !s.cell(row, 3)->value.empty(); ++row) got.push_back(s.cell(row, 3)->value);
        EXPECT_EQ(got, c.documents) << c.name;
        const int total = 7 + static_cast<int>(c.documents.size());
        EXPECT_EQ(s.cell(total, 11) ? s.cell(total, 11)->value : "", "Total..:") << c.name;
    }
}

// Nothing in the period: the heads, an empty row 6 and the total row 7 over
// rows 6 to 6.
TEST(ProgrammeList, EmptyPeriod) {
    Result r = run("ProgrammeList.Empty", listsStore(), "INFPROG()",
                   script({"type cRgo_I1 01/01/2023", "type cRgo_F1 31/01/2023"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PRO_G.xls");
    EXPECT_EQ(s.row(5, 2), "Nro|Programa");
    EXPECT_EQ(s.row(6, 12), "");
    EXPECT_EQ(s.cell(7, 11)->value, "Total..:");
    EXPECT_EQ(s.formula(7, 12), "SUM(L6:L6)");
    EXPECT_EQ(s.lastRow(), 7);
}

// An empty programme table gives the same sheet.
TEST(ProgrammeList, EmptyTable) {
    Store st = listsStore();
    st["PROGRAMA"].clear();
    Result r = run("ProgrammeList.EmptyTable", st, "INFPROG()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PRO_G.xls");
    EXPECT_EQ(s.row(6, 12), "");
    EXPECT_EQ(s.formula(7, 12), "SUM(L6:L6)");
    EXPECT_EQ(s.lastRow(), 7);
}

// Both buttons write the workbook; pressed twice, the sheet is the same.
TEST(ProgrammeList, BothButtonsAndTwice) {
    Result r = run("ProgrammeList.Twice", listsStore(), "INFPROG()",
                   {"press &Aceptar", "press Salida a &Excel", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PRO_G.xls");
    EXPECT_EQ(s.cell(8, 3)->value, "00000110");
    EXPECT_EQ(s.formula(10, 12), "SUM(L6:L9)");
    EXPECT_EQ(s.lastRow(), 10);
    Result once = run("ProgrammeList.Accept", listsStore(), "INFPROG()", script({}, "press &Aceptar"));
    ASSERT_EQ(once.status, 0) << once.stderrText << once.transcript;
    Sheet a(once.out / "PRO_G.xls");
    for (int row = 4; row <= 10; ++row) EXPECT_EQ(a.row(row, 12), s.row(row, 12)) << row;
}

// The "No Documento:" field takes a production document number without a
// catalogue check (no pick-list opens).
TEST(ProgrammeList, DocumentNumberIsNoProductCode) {
    Result r = run("ProgrammeList.DocumentField", listsStore(), "INFPROG()",
                   script({"type cRgo_I2 00000010", "type cRgo_F2 00000010"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_EQ(r.transcript.find("beep"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("dialog opened"), r.transcript.rfind("dialog opened")) << r.transcript;
    Sheet s(r.out / "PRO_G.xls");
    EXPECT_EQ(s.cell(6, 3)->value, "00000010");
    EXPECT_EQ(s.row(7, 12), "");
}

TEST(ProgrammeList, MissingTableIsARunTimeError) {
    Store st = listsStore();
    st.erase("PROGRAMA");
    Result r = run("ProgrammeList.Missing", st, "INFPROG()", script({}));
    EXPECT_TRUE(r.hasFile("error.log")) << r.transcript;
    EXPECT_FALSE(r.hasFile("PRO_G.xls"));
}

TEST(OrderList, WorkingMonth) {
    Result r = run("OrderList.Month", listsStore(), "INFORXP()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PCC_G.xls");
    EXPECT_EQ(s.row(2, 2), "|Orden de Producci\xC3\xB3n ");
    EXPECT_EQ(s.row(4, 11), "Opr.|Fecha|Numero|CODIGO|Nombre|Numero|Fecha|Numero|Fecha|Observacion|Cantida");
    EXPECT_EQ(s.row(5, 11), "Nro|producc|Documento|Cliente|Cliente|Cotizacion|Cotizacion|Programa|Programa");
    EXPECT_EQ(s.row(6, 11), "  1|05/05/2024|00000020|00000123|" + pad("CLIENTE 00000123", 40) +
                                "|00000100|01/05/2024|00000010|03/05/2024|" + pad("ENTREGA", 60) + "|150");
    EXPECT_EQ(s.row(7, 11), "  2|12/05/2024|00000021|" + pad("123", 8) + "|" + pad("CLIENTE 123", 40) +
                                "|00000101|01/05/2024|00000011|03/05/2024|" + pad("ENTREGA", 60) + "|40");
    EXPECT_EQ(s.cell(9, 10)->value, "Total..:");
    EXPECT_EQ(s.formula(9, 11), "SUM(K6:K8)");
    EXPECT_NEAR(s.width(8), 8.14, 0.01);
    EXPECT_NEAR(s.width(10), 11, 0.01);
    EXPECT_NEAR(s.width(11), 12.41, 0.01);
    EXPECT_EQ(s.header(), "&CLista de Orden de Producci\xC3\xB3n&");
    // The programme criterion follows the text rule.
    Result p = run("OrderList.Programme", listsStore(), "INFORXP()", script({"type cRgo_C4 00000011"}));
    ASSERT_EQ(p.status, 0) << p.stderrText << p.transcript;
    Sheet ps(p.out / "PCC_G.xls");
    EXPECT_EQ(ps.cell(6, 3)->value, "00000021");
    EXPECT_EQ(ps.row(7, 11), "");
}

// Programme lines: the whole table read, the month selected; the name of a
// customer missing from the catalogue is blank, not the name before.
TEST(ProgrammeLines, WorkingMonth) {
    Result r = run("ProgrammeLines.Month", listsStore(), "INFPROGM()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PRO_MOV.xls");
    EXPECT_EQ(s.row(1, 1), "Bordados Prueba");
    EXPECT_EQ(s.row(2, 1), "MOVIMINETOS DE PROGRMA");
    EXPECT_EQ(s.cell(1, 11)->value, "Fecha:15/05/2024");
    EXPECT_EQ(s.row(4, 18), "No|Fecha|Fecha|CODIGO|Nombre|No|Numero|Fecha|Tama\xC3\xB1o|Tipo|Tipo|Color|Ubicacion|"
                            "Nombre|Hora|Maquina|Cantida|Puntada");
    EXPECT_EQ(s.row(5, 18), "Documento|Programa|Muestra|Cliente|Cliente|Cabezal|Cotizacion|Cotizacion|Logo|"
                            "Pieza|Tela||Bordado|Logo||Bordadora|Pieza|X Dis.");
    const std::string tail = "|00000100|01/05/2024|" + pad("8X8 CM", 20) + "|" + pad("CHEMISE", 20) + "|" +
                             pad("PIQUE", 20) + "|" + pad("AZUL", 20) + "|" + pad("PECHO", 20) + "|";
    EXPECT_EQ(s.row(6, 18), "00000010|03/05/2024|02/05/2024|00000123|PEREZ ALFA C.A." + std::string(25, ' ') +
                                "|12" + tail + pad("LOGO A", 30) + "|09:00:00|M1  |150|8000");
    EXPECT_EQ(s.row(7, 18), "00000010|03/05/2024|02/05/2024|00000999|" + std::string(25, ' ') + "|12" + tail +
                                pad("LOGO B", 30) + "|09:00:00|M1  |150|5000");
    EXPECT_EQ(s.cell(6, 16)->align, 3);
    EXPECT_EQ(s.cell(8, 5)->value, "Jose Perez" + std::string(30, ' '));
    EXPECT_EQ(s.row(9, 18), "");
    EXPECT_EQ(s.cell(10, 16)->value, "Totales..:");
    EXPECT_EQ(s.formula(10, 17), "SUM(Q6:Q9)");
    EXPECT_EQ(s.formula(10, 18), "SUM(R6:R9)");
    EXPECT_NEAR(s.width(13), 14.71, 0.01);
    EXPECT_EQ(s.header(), "&CMovimientos Programa&");
}

// Production-order lines: no date row, so the whole table by default; the
// document range in the third row.
TEST(OrderLines, WholeTableAndRange) {
    Result r = run("OrderLines.All", listsStore(), "INFORXPM()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PROD_MOV.xls");
    EXPECT_EQ(s.row(2, 1), "MOVIMIENTOS DE ORDEN  PRODUCCION");
    EXPECT_EQ(s.row(3, 1), "Desde Documento:          Hasta:         ");
    EXPECT_EQ(s.row(4, 9), "No|Fecha|Fecha|No|Nombre|No|No|Puntada|Cantida");
    EXPECT_EQ(s.row(5, 9), "Documento|Inicio|Fin|Maquina|Bordados|Cotizacion|Programa|Orden Prd|Pieza");
    EXPECT_EQ(s.row(6, 9), "00000020|06/05/2024|09/05/2024|M1  |" + pad("ANA MARIA", 30) +
                               "|00000100|00000010|8000|100");
    EXPECT_EQ(s.cell(8, 5)->value, pad("PEDRO", 30));
    EXPECT_EQ(s.cell(10, 7)->value, "Totales..:");
    EXPECT_EQ(s.formula(10, 8), "SUM(H6:H9)");
    EXPECT_EQ(s.formula(10, 9), "SUM(I6:I9)");
    EXPECT_EQ(s.header(), "&CMovimientos Orden de Producci\xC3\xB3n&");

    Result b = run("OrderLines.Embroiderer", listsStore(), "INFORXPM()",
                   script({"type cRgo_I1 00000021", "type cRgo_F1 00000021"}));
    ASSERT_EQ(b.status, 0) << b.stderrText << b.transcript;
    Sheet bs(b.out / "PROD_MOV.xls");
    EXPECT_EQ(bs.row(3, 1), "Desde Documento: 00000021 Hasta: 00000021");
    EXPECT_EQ(bs.cell(6, 1)->value, "00000021");
    EXPECT_EQ(bs.row(7, 9), "");
}

// The work logs: the name criterion tests the embroiderer (machine) and
// the finisher shown in column 3 (finishing); a missing customer is blank.
TEST(WorkLogs, MachineAndFinishing) {
    Result m = run("WorkLogs.Machine", listsStore(), "INFMAQ()", script({"type cRgo_C2 ANA"}));
    ASSERT_EQ(m.status, 0) << m.stderrText << m.transcript;
    Sheet ms(m.out / "PRO_MAQ.xls");
    EXPECT_EQ(ms.row(2, 1), "MOVIMINETOS DE MAQUINA");
    EXPECT_EQ(ms.row(4, 9), "No|Fecha|Bordador|CODIGO|Nombre|Hora|Hora|Turno|Cantida");
    EXPECT_EQ(ms.row(5, 9), "Documento|Ejecucion||Cliente|Cliente|Inicio|Fin||Pieza");
    EXPECT_EQ(ms.row(6, 9), "00000020|06/05/2024|" + pad("ANA MARIA", 30) + "|00000123|PEREZ ALFA C.A." +
                                std::string(25, ' ') + "|07:00|12:00|M|150");
    EXPECT_EQ(ms.row(7, 9), "00000020|08/05/2024|" + pad("LUISANA", 30) + "|00000124|Jose Perez" +
                                std::string(30, ' ') + "|07:00|12:00|M|10");
    EXPECT_EQ(ms.cell(9, 8)->value, "Totales..:");
    EXPECT_EQ(ms.formula(9, 9), "SUM(I6:I8)");
    EXPECT_NEAR(ms.width(9), 14.29, 0.01);

    Result all = run("WorkLogs.MachineAll", listsStore(), "INFMAQ()", script({}));
    ASSERT_EQ(all.status, 0) << all.stderrText << all.transcript;
    Sheet as(all.out / "PRO_MAQ.xls");
    // In document order: the customer after a found one is missing.
    EXPECT_EQ(as.cell(7, 5)->value, pad("Jose Perez", 40));
    EXPECT_EQ(as.cell(8, 4)->value, "00000999");
    EXPECT_EQ(as.cell(8, 5)->value, std::string(25, ' '));

    Result f = run("WorkLogs.Finishing", listsStore(), "INFLIMP()", script({"type cRgo_C2 ANA"}));
    ASSERT_EQ(f.status, 0) << f.stderrText << f.transcript;
    Sheet fs(f.out / "PRO_LIM.xls");
    EXPECT_EQ(fs.row(2, 1), "Movimientos de  Limpieza");
    EXPECT_EQ(fs.row(4, 3), "No|Fecha|Empleado");
    EXPECT_EQ(fs.row(6, 9), "00000099|08/05/2024|" + pad("ANABEL", 30) + "|00000999|" + std::string(25, ' ') +
                                "|13:00|18:00|T|20");
    EXPECT_EQ(fs.row(7, 9), "");
    EXPECT_EQ(fs.header(), "&CMovimientos de  Limpieza&");
}

// Names stored in mixed case, accented letters among them (the code page
// of the store: 0xA1 is a small i acute, 0xD6 its capital), match a name
// criterion whatever the case typed; the embroiderers' pay alike.
TEST(WorkLogs, NameCriteriaIgnoreLetterCase) {
    Store st = listsStore();
    st["PROMAQ"][0]["MAQ_BORDAD"] = T("Ana Mar\xA1" "a");
    st["PROMAQ"][2]["MAQ_BORDAD"] = T("LUISA MAR\xD6" "A");
    st["PROLIM"][1]["LIM_LIMPIA"] = T("Anabel");
    Result m = run("WorkLogs.MixedCase", st, "INFMAQ()", script({"type cRgo_C2 mar\xC3\xAD" "a"}));
    ASSERT_EQ(m.status, 0) << m.stderrText << m.transcript;
    Sheet ms(m.out / "PRO_MAQ.xls");
    // The sheet holds the names as the Windows code page shows them (here
    // read back in UTF-8), padded to the field's width.
    EXPECT_EQ(ms.cell(6, 3)->value.rfind("Ana Mar\xC3\xAD" "a  ", 0), 0u) << ms.cell(6, 3)->value;
    EXPECT_EQ(ms.cell(7, 3)->value.rfind("LUISA MAR\xC3\x8D" "A  ", 0), 0u) << ms.cell(7, 3)->value;
    EXPECT_EQ(ms.row(8, 9), "");

    Result f = run("WorkLogs.MixedCaseFinishing", st, "INFLIMP()", script({"type cRgo_C2 ANABEL"}));
    ASSERT_EQ(f.status, 0) << f.stderrText << f.transcript;
    Sheet fs(f.out / "PRO_LIM.xls");
    EXPECT_EQ(fs.cell(6, 3)->value, pad("Anabel", 30));
    EXPECT_EQ(fs.row(7, 9), "");

    Result p = run("Pay.MixedCase", st, "INFPRODB()", script({"type cRgo_C2 ana mar\xC3\xAD" "a"}));
    ASSERT_EQ(p.status, 0) << p.stderrText << p.transcript;
    Sheet ps(p.out / "PROMAQ.xls");
    EXPECT_EQ(ps.cell(6, 4)->value, "150");
    EXPECT_EQ(ps.row(7, 8), "");
}

// A customer code that no record has: the heads and the total row only.
TEST(WorkLogs, UnknownCustomer) {
    Result r = run("WorkLogs.Unknown", listsStore(), "INFMAQ()", script({"type cRgo_C1 77777777"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PRO_MAQ.xls");
    EXPECT_EQ(s.row(6, 9), "");
    EXPECT_EQ(s.formula(7, 9), "SUM(I6:I6)");
}

}  // namespace
