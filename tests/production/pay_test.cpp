// Piece-work pay end to end: embroiderers over the machine log, finishers
// over the finishing log; stitches from the programme line of the record's
// item, and the pay at 0.00006 per stitch.
#include <gtest/gtest.h>

#include "tests/production/fixture.h"

namespace {

using namespace production_test;

// In document order: 150 pieces of LOGO A (8,000 stitches); an item with no
// programme line and an order with no line are priced at nothing, never
// with the design of the record before.
TEST(Pay, Embroiderers) {
    Result r = run("Pay.Embroiderers", listsStore(), "INFPRODB()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_FALSE(r.hasFile("error.log"));
    Sheet s(r.out / "PROMAQ.xls");
    EXPECT_EQ(s.row(1, 1), "Bordados Prueba");
    EXPECT_EQ(s.cell(1, 9)->value, "Fecha:15/05/2024");
    EXPECT_EQ(s.row(2, 1), "Produccion de bordadores y comision " + std::string(20, ' '));
    EXPECT_EQ(s.row(3, 1), "Desde: 01/05/2024 Hasta: 31/05/2024");
    EXPECT_EQ(s.row(4, 8), "Fecha|No|Logo|Cantidad|Puntadas|Total|Precio|Total");
    EXPECT_EQ(s.row(5, 8), "Ejecucion|Documento||||Puntadas|Puntad|Bolivares");
    EXPECT_EQ(s.row(6, 8), "06/05/2024|00000020|" + pad("LOGO A", 30) + "|150|8000|[D6*E6]|0.00006|[F6*6e-05]");
    EXPECT_EQ(s.row(7, 8), "08/05/2024|00000020||10|0|[D7*E7]|0.00006|[F7*6e-05]");
    EXPECT_EQ(s.row(8, 8), "07/05/2024|00000099||20|0|[D8*E8]|0.00006|[F8*6e-05]");
    EXPECT_EQ(s.row(9, 8), "");
    EXPECT_EQ(s.cell(10, 7)->value, "Totales..:");
    EXPECT_EQ(s.formula(10, 8), "SUM(H6:H9)");
    EXPECT_EQ(s.cell(6, 7)->align, 2);
    EXPECT_EQ(s.cell(6, 3)->border, "1111");
    EXPECT_NEAR(s.width(3), 33, 0.01);
    EXPECT_NEAR(s.width(9), 11.57, 0.01);
    EXPECT_EQ(s.header(), "&CProduccion de bordadores y comision&");
    EXPECT_EQ(s.footer(), "Realizado por Voruzav");
}

TEST(Pay, EmbroiderersFormulas) {
    Result r = run("Pay.Formulas", listsStore(), "INFPRODB()", script({"type cRgo_C2 ANA M"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PROMAQ.xls");
    EXPECT_EQ(s.row(2, 1), "Produccion de bordadores y comision " + pad("ANA M", 20));
    EXPECT_EQ(s.row(7, 8), "");
    const auto cells = recomputed(r.out / "PROMAQ.xls");
    // Recomputed only in the "libreoffice" build, where LibreOffice is installed.
    if (cells.empty()) return;
    ASSERT_GE(cells.size(), 8u);
    EXPECT_EQ(cells[5][5], "1200000");
    EXPECT_EQ(cells[5][7], "72");
    EXPECT_EQ(cells[7][7], "72");
}

// The embroiderer criterion keeps every record whose embroiderer contains
// the text.
TEST(Pay, EmbroidererCriterion) {
    Result r = run("Pay.Ana", listsStore(), "INFPRODB()", script({"type cRgo_C2 ANA"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PROMAQ.xls");
    EXPECT_EQ(s.cell(6, 4)->value, "150");
    EXPECT_EQ(s.cell(7, 4)->value, "10");
    EXPECT_EQ(s.row(8, 8), "");
}

// The finishers: column 3 names the finisher and the criterion tests him,
// not the embroiderer of the record.
TEST(Pay, Finishers) {
    Result r = run("Pay.Finishers", listsStore(), "INFPRODR()", script({}, "press &Aceptar"));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PROLIM.xls");
    EXPECT_EQ(s.row(2, 1), "Produccion de Rematador y comision " + std::string(20, ' '));
    EXPECT_EQ(s.row(4, 3), "Fecha|No|Nombre");
    EXPECT_EQ(s.row(6, 8), "07/05/2024|00000020|" + pad("ROSA", 30) + "|150|8000|[D6*E6]|0.00006|[F6*6e-05]");
    EXPECT_EQ(s.row(7, 8), "09/05/2024|00000020|" + pad("CARLOS", 30) + "|10|0|[D7*E7]|0.00006|[F7*6e-05]");
    EXPECT_EQ(s.row(8, 8), "08/05/2024|00000099|" + pad("ANABEL", 30) + "|20|0|[D8*E8]|0.00006|[F8*6e-05]");
    EXPECT_EQ(s.header(), "&CProduccion de REMATADORES y comision&");

    Result c = run("Pay.FinisherCriterion", listsStore(), "INFPRODR()", script({"type cRgo_C2 ANA"}));
    ASSERT_EQ(c.status, 0) << c.stderrText << c.transcript;
    Sheet cs(c.out / "PROLIM.xls");
    EXPECT_EQ(cs.cell(6, 3)->value, pad("ANABEL", 30));
    EXPECT_EQ(cs.row(7, 8), "");
}

TEST(Pay, EmptyLogAndMissingTable) {
    Store st = listsStore();
    st["PROMAQ"].clear();
    Result r = run("Pay.EmptyLog", st, "INFPRODB()", script({}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "PROMAQ.xls");
    EXPECT_EQ(s.row(6, 8), "");
    EXPECT_EQ(s.formula(7, 8), "SUM(H6:H6)");

    st.erase("PROMOV");
    Result m = run("Pay.Missing", st, "INFPRODB()", script({}));
    EXPECT_TRUE(m.hasFile("error.log")) << m.transcript;
    EXPECT_FALSE(m.hasFile("PROMAQ.xls"));
}

}  // namespace
