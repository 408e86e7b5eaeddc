// Job status per quotation end to end: the chain of each quotation of the
// month through programme, production order, progress, delivery note and
// invoice, every cell worked out by hand.
#include <gtest/gtest.h>

#include "tests/production/fixture.h"

namespace {

using namespace production_test;

const std::string kBlankDate = "  /  /    ";

std::string quote(const char* num, const char* cli, const char* date, const char* pieces) {
    return std::string(date) + "|" + num + "|" + pad(cli, 8) + "|" + pad("CLIENTE " + std::string(cli), 40) + "|" +
           pad("BORDADO " + std::string(num), 60) + "|" + pieces;
}

TEST(JobStatus, EveryStageOfTheChain) {
    Result r = run("JobStatus.Month", chainStore(), "INFCOTIP()", script({}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_FALSE(r.hasFile("error.log"));
    Sheet s(r.out / "COTI_P.xls");
    EXPECT_EQ(s.row(1, 2), "|Bordados Prueba");
    EXPECT_EQ(s.cell(1, 11)->value, "Fecha:15/05/2024");
    EXPECT_EQ(s.row(2, 2), "|Reporte de trabajos pendientes Ordenado Por Fecha ");
    EXPECT_EQ(s.row(3, 2), "|Desde: 01/05/2024 Hasta: 31/05/2024");
    EXPECT_EQ(s.row(4, 18), "Opr.|Fecha|Numero|CODIGO|Nombre|Descripcion|Cantidad|Prioridad|Fecha|Numero|Fecha|"
                            "Numero|Evolucion|Estatus|Fecha|Numero|Fecha|Numero");
    EXPECT_EQ(s.row(5, 18), "Nro|cotizacion|Documento|Cliente|Cliente||||Programa|Programa|O.Produccion|"
                            "O.Produccion|Orden Remate|Orden Remate|Nota Entrega|Nota Entrega|Factura|Factura");
    const std::string none = "|" + kBlankDate + "|en espera";
    // The full chain: of two programmes of the quotation the one read last
    // in customer order; the note that carries the number (a blank one
    // does not); the last document of any type that carries it.
    EXPECT_EQ(s.row(6, 18), "  1|" + quote("00000100", "00000123", "01/05/2024", "150") + "|" + pad("URGENTE", 10) +
                                "|04/05/2024|00000110|05/05/2024|00000020|150 / 150|Listo|11/05/2024|00000301|"
                                "14/05/2024|00000503");
    // Half done; nothing delivered or invoiced (the blank document numbers
    // of the customer's other documents never match).
    EXPECT_EQ(s.row(7, 18), "  2|" + quote("00000101", "123", "02/05/2024", "100") + "|" + pad("ALTA", 10) +
                                "|03/05/2024|00000011|06/05/2024|00000021|100 / 40|En Proceso" + none + none);
    // Nothing yet.
    EXPECT_EQ(s.row(8, 18), "  3|" + quote("00000102", "00000124", "03/05/2024", "5") + "|" + none +
                                none + "||en espera" + none + none);
    EXPECT_EQ(s.row(9, 18), "  4|" + quote("00000103", "00000124", "04/05/2024", "20") + "|" + pad("ALTA", 10) +
                                "|05/05/2024|00000013|07/05/2024|00000023|20 / 0|Sin Comenzar" + none + none);
    // More done than ordered: no status word.
    EXPECT_EQ(s.row(10, 18), "  5|" + quote("00000104", "00000124", "05/05/2024", "30") + "|" + pad("ALTA", 10) +
                                 "|06/05/2024|00000014|08/05/2024|00000024|30 / 35|" + none + none);
    // An order without lines: no progress, no status.
    EXPECT_EQ(s.row(11, 18), "  6|" + quote("00000105", "00000124", "06/05/2024", "40") + "|" + pad("ALTA", 10) +
                                 "|07/05/2024|00000015|09/05/2024|00000025||" + none + none);
    // A programme only.
    EXPECT_EQ(s.row(12, 18), "  7|" + quote("00000106", "00000124", "07/05/2024", "50") + "|" + pad("ALTA", 10) +
                                 "|08/05/2024|00000016" + none + "||en espera" + none + none);
    // The quotation after the period is not listed.
    EXPECT_EQ(s.row(13, 18), "");
    EXPECT_EQ(s.cell(14, 6)->value, "Total..:");
    EXPECT_EQ(s.formula(14, 7), "SUM(G6:G13)");
    EXPECT_EQ(s.lastRow(), 14);
    EXPECT_EQ(s.cell(6, 5)->align, 0);
    EXPECT_EQ(s.cell(6, 7)->format, "#,##0.00");
    EXPECT_EQ(s.cell(6, 12)->align, 0);
    EXPECT_EQ(s.cell(6, 10)->align, 2);
    EXPECT_EQ(s.cell(6, 18)->border, "1111");
    const std::vector<std::pair<int, double>> widths = {{1, 3.14}, {2, 7.86}, {3, 8.71}, {4, 8.15},
                                                        {5, 30.71}, {6, 26.71}, {7, 8.86}, {8, 5.86}};
    for (const auto& [c, w] : widths) EXPECT_NEAR(s.width(c), w, 0.01) << c;
    EXPECT_EQ(s.header(), "&CReporte de trabajos pendientes&");
    EXPECT_EQ(s.footer(), "Realizado por Voruzav");
}

TEST(JobStatus, TotalFormulas) {
    Result r = run("JobStatus.Formulas", chainStore(), "INFCOTIP()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const auto cells = recomputed(r.out / "COTI_P.xls");
    // Recomputed only in the "libreoffice" build, where LibreOffice is installed.
    if (cells.empty()) return;
    ASSERT_GE(cells.size(), 14u);
    EXPECT_EQ(cells[13][6], "395");
}

// The other criteria have no effect; a period with nothing in it gives the
// heads and the total row.
TEST(JobStatus, OnlyTheDatesSelect) {
    Result r = run("JobStatus.Criteria", chainStore(), "INFCOTIP()",
                   script({"type cRgo_C1 00000999", "type cRgo_C2 NADIE"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "COTI_P.xls");
    EXPECT_EQ(s.cell(12, 1)->value, "  7");

    Result e = run("JobStatus.Empty", chainStore(), "INFCOTIP()",
                   script({"type cRgo_I1 01/07/2024", "type cRgo_F1 31/07/2024"}));
    ASSERT_EQ(e.status, 0) << e.stderrText << e.transcript;
    Sheet es(e.out / "COTI_P.xls");
    EXPECT_EQ(es.row(6, 18), "");
    EXPECT_EQ(es.formula(7, 7), "SUM(G6:G6)");
    EXPECT_EQ(es.lastRow(), 7);
}

TEST(JobStatus, MissingTableIsARunTimeError) {
    Store st = chainStore();
    st.erase("PCCMOV");
    Result r = run("JobStatus.Missing", st, "INFCOTIP()", script({}));
    EXPECT_TRUE(r.hasFile("error.log")) << r.transcript;
    EXPECT_FALSE(r.hasFile("COTI_P.xls"));
}

}  // namespace
