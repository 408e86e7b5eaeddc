// The directories end to end: 50 customers whose name order runs against
// their code order, 20 of them named "GRUPO ...", one with a mixed-case
// address, one with a short seller code; bank accounts and payees with
// codes as typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/xbase/builtins.h"
#include "tests/accounts/support.h"
#include "tests/support/pdflayout.h"

namespace {

using namespace accounts_test;

std::string code(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "%08d", i);
    return b;
}

// The company with `count` customers: the first 50 as above, the others
// plain shops after them.
void writeCustomers(const std::filesystem::path& root, int count) {
    report_test::writeBase(root);
    std::vector<Row> customers;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s %02d", i <= 20 ? "GRUPO" : "TIENDA", 51 - i);
        Row r = {{"CLI_CODIGO", T(code(i))}, {"CLI_NOMBRE", T(name)}, {"CLI_RIF", T("J-" + code(i))},
                 {"CLI_CODVEN", T(i == 3 ? "V1" : "V22")}, {"CLI_AREA", T("0212")},
                 {"CLI_TEL1", T("5550000")}, {"CLI_PORIVA", N(75)}};
        if (i == 7) r["CLI_DIR2"] = T("Calle el Sol");
        customers.push_back(r);
    }
    report_test::writeTable("QZCLI", customers);
    report_test::writeTable("QZCLICLA", {});
    report_test::writeTable("QZZONA", {});
    report_test::writeTable("QZBCO", {{{"BCO_CODIGO", T("12")}, {"BCO_DESCRI", T("BANCO UNO")},
                                       {"BCO_CTABAN", T("0102")}, {"BCO_CUENTA", T("1.1.01")}},
                                      {{"BCO_CODIGO", T("3")}, {"BCO_DESCRI", T("ANDES")}}});
    report_test::writeTable("QZBEN", {{{"BEN_CODIGO", T("7")}, {"BEN_NOMBRE", T("Pedro Perez")}}});
}

void writeStore(const std::filesystem::path& root) { writeCustomers(root, 50); }

// The first field is the customer check's: leaving it blank opens the list,
// which is closed without a choice (the field stays blank).
Result runClien(const std::string& name, std::vector<std::string> middle) {
    middle.insert(middle.begin(), {"tab", "cancel"});
    middle.push_back("press &Salir");
    return report_test::run(name, writeStore, "INFCLIEN()", middle);
}

// Twenty customers named GRUPO: sequences 1 to 20 in both outputs, in name
// order (GRUPO 31 is customer 20).
TEST(Clien, SequencesInBothOutputs) {
    Result r = runClien("Clien.Twenty", {"type cRgo_C1 GRUPO", "press &Aceptar", "close-preview",
                                         "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("    1 00000020  GRUPO 31"), std::string::npos) << d;
    EXPECT_NE(d.find("   20 00000001  GRUPO 50"), std::string::npos) << d;
    EXPECT_EQ(d.find("   21 "), std::string::npos);
    Sheet s(r.out / "CLIENTE.XLS");
    EXPECT_EQ(s.row(3, 1), "Ordenado Por Nombre.");
    EXPECT_EQ(s.row(4, 7), "||||||Pag:          1");
    EXPECT_EQ(s.row(5, 7), "SEC.|C\xC3\xB3" "digo|Nombre|RIF|Numero|Numero|% ALICUOTA");
    EXPECT_EQ(s.row(7, 2), "1|00000020");
    EXPECT_EQ(s.row(26, 2), "20|00000001");
    EXPECT_EQ(s.cell(7, 7)->format, "##0.00000");
    EXPECT_EQ(s.cell(7, 5)->value, "( 0212 )5550000     ");
    EXPECT_EQ(s.lastRow(), 26);
}

// 47 counted rows a page, the heads counting as one: 46 customers on the
// first page, the break and "Pag: 2" two rows below the last.
TEST(Clien, PagesOfFortySevenRows) {
    Result r = runClien("Clien.Pages", {"press &Ordenar", "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "CLIENTE.XLS");
    EXPECT_EQ(s.row(3, 1), "Ordenado por Codigo");
    EXPECT_EQ(s.row(7, 2), "1|00000001");
    EXPECT_EQ(s.row(52, 2), "46|00000046");
    EXPECT_EQ(s.breaks(), std::vector<int>{55});
    EXPECT_EQ(s.cell(55, 7)->value, "Pag:          2");
    EXPECT_EQ(s.row(58, 2), "47|00000047");
}

TEST(Clien, Criteria) {
    struct Case {
        std::vector<std::string> middle;
        std::string first;  // first detail line's code
        int count;
    } cases[] = {
        // Upper-case text found in a mixed-case address.
        {{"type cRgo_C7 SOL"}, "00000007", 1},
        // A seller code shorter than the typed one still matches.
        {{"type cRgo_I2 V1", "type cRgo_F2 V1"}, "00000003", 1},
        // A phone fragment beginning with S asks for name order.
        {{"press &Ordenar", "type cRgo_C1 GRUPO"}, "00000001", 20},
        {{"press &Ordenar", "type cRgo_C1 GRUPO", "type cRgo_C3 S"}, "00000020", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::string> m = c.middle;
        m.push_back("press &Aceptar");
        m.push_back("close-preview");
        Result r = runClien("Clien.Criteria" + std::to_string(++n), m);
        ASSERT_EQ(r.status, 0) << n << r.stderrText << r.transcript;
        const std::string d = r.dump();
        if (c.count == 0) {
            // "S" occurs in no phone: nothing listed, the order text stays.
            EXPECT_EQ(d.find("    1 "), std::string::npos) << n << d;
            continue;
        }
        EXPECT_NE(d.find("    1 " + c.first), std::string::npos) << n << d;
        EXPECT_NE(d.find(xb::str(c.count, 5, 0) + " "), std::string::npos) << n;
        EXPECT_EQ(d.find(xb::str(c.count + 1, 5, 0) + " 0"), std::string::npos) << n;
    }
}

// Control characters left in a customer's name (a line break, a form feed,
// an escape, a zero byte) take their cells as blanks, as the page shows them:
// the row stays one line of the listing, in the PDF and in its dump, and the
// columns after the name stay where the other rows have them.
TEST(Clien, ControlCharactersInANameKeepTheRowOnOneLine) {
    const std::string name("ACME\r\nUNO\fDOS\x1bTRES\0CUATRO\x7f" "FIN", 30);
    auto store = [&](const std::filesystem::path& root) {
        report_test::writeBase(root);
        auto customer = [](const std::string& code, const std::string& name) {
            return Row{{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_RIF", T("J-" + code)},
                       {"CLI_CODVEN", T("V1")}, {"CLI_AREA", T("0212")}, {"CLI_TEL1", T("5550000")}};
        };
        report_test::writeTable("QZCLI", {customer("00000001", name), customer("00000002", "BETA"),
                                          customer("00000003", "ZETA\r\n")});
        report_test::writeTable("QZCLICLA", {});
        report_test::writeTable("QZZONA", {});
    };
    Result r = report_test::run("Clien.ControlCharacters", store, "INFCLIEN()",
                                {"tab", "cancel", "press &Ordenar", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    std::vector<std::string> rows;
    std::istringstream lines(r.dump());
    for (std::string line; std::getline(lines, line);) {
        if (line.find_first_of(std::string("\r\f\x1b\x7f\0", 5)) != std::string::npos) ADD_FAILURE() << line;
        if (line.find(" 0000000") != std::string::npos) rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 3u) << r.dump();
    const std::string shown = "    1 00000001  ACME  UNO DOS TRES CUATRO FIN  ";
    EXPECT_EQ(rows[0].substr(0, shown.size()), shown);
    EXPECT_EQ(rows[2].substr(0, 20), "    3 00000003  ZETA");
    // The tax id in the column of the other rows.
    EXPECT_EQ(rows[0].find("J-00000001"), rows[1].find("J-00000002")) << rows[0] << "\n" << rows[1];
    EXPECT_EQ(rows[2].find("J-00000003"), rows[1].find("J-00000002")) << rows[2] << "\n" << rows[1];

    // The PDF: the name's words on the customer's line, the tax ids in one column.
    std::filesystem::path pdf;
    for (const auto& e : std::filesystem::directory_iterator(r.out))
        if (e.path().extension() == ".pdf") pdf = e.path();
    std::string error;
    const auto pages = pdf_layout::read(pdf, &error);
    ASSERT_EQ(pages.size(), 1u) << error;
    std::map<std::string, const pdf_layout::Word*> words;
    for (const auto& w : pages[0].words) {
        words[w.text] = &w;
        EXPECT_EQ(w.text.find_first_of(std::string("\r\n\f\x1b\x7f\0", 6)), std::string::npos) << w.text;
    }
    for (const char* word : {"00000001", "ACME", "UNO", "DOS", "TRES", "CUATRO", "FIN", "J-00000001"}) {
        ASSERT_TRUE(words.count(word)) << word;
        EXPECT_NEAR(words[word]->yMin, words["00000001"]->yMin, 0.5) << word;
    }
    ASSERT_TRUE(words.count("J-00000002") && words.count("J-00000003"));
    EXPECT_NEAR(words["J-00000001"]->xMin, words["J-00000002"]->xMin, 0.5);
    EXPECT_NEAR(words["J-00000003"]->xMin, words["J-00000002"]->xMin, 0.5);
}

// The customer check pads to 8 digits; an unknown code answered No keeps
// the focus.
// A company grown past what a sheet holds (17,000 customers, a row each,
// beside the heads of every page, past 16,384 rows): the workbook stops
// with an error naming it, its folder, the limit, what was kept and what
// to do, and the earlier workbook of the same name, as a run on the small
// company wrote it, reads back whole and unchanged.
TEST(Clien, ACompanyPastTheSheetsRowsKeepsTheEarlierWorkbook) {
    const std::vector<std::string> toExcel = {"press &Ordenar", "press Salida a &Excel"};
    Result small = runClien("Clien.BeforeItGrew", toExcel);
    ASSERT_EQ(small.status, 0) << small.stderrText << small.transcript;
    std::ifstream in(small.out / "CLIENTE.XLS", std::ios::binary);
    const std::string earlier((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(earlier.empty());

    std::vector<std::string> script = {"tab", "cancel"};
    script.insert(script.end(), toExcel.begin(), toExcel.end());
    Result grown = report_test::run(
        "Clien.Grown", [](const std::filesystem::path& root) { writeCustomers(root, 17000); }, "INFCLIEN()", script,
        {{"CLIENTE.XLS", earlier}});
    EXPECT_EQ(grown.status, 1) << grown.stderrText << grown.transcript;
    std::ifstream log(grown.out / "error.log", std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    for (const std::string& w :
         {"la hoja del libro Excel CLIENTE.XLS en la carpeta " + grown.out.string() +
              " tendr\xC3\xAD" "a m\xC3\xA1s de 16.384 filas, lo m\xC3\xA1ximo que admite este formato de libro "
              "(celda de la fila 16.385",
          std::string("el libro que ya hab\xC3\xAD" "a con ese nombre qued\xC3\xB3 como estaba: acorte el rango del "
                      "reporte (un periodo m\xC3\xA1s corto, o un cliente o un vendedor a la vez) y "
                      "ejec\xC3\xBAtelo de nuevo")})
        EXPECT_NE(said.find(w), std::string::npos) << w << "\n" << said;
    // The earlier workbook as python3-xlrd reads it: every cell as before.
    const Sheet before(small.out / "CLIENTE.XLS"), after(grown.out / "CLIENTE.XLS");
    EXPECT_EQ(after.facts(), before.facts());
    EXPECT_GT(after.lastRow(), 50);
    EXPECT_EQ(after.row(7, 2), "1|00000001");
    for (const auto& e : std::filesystem::directory_iterator(grown.out))
        EXPECT_EQ(e.path().filename().string().find(".CLIENTE"), std::string::npos) << e.path();
}

TEST(Clien, UnknownCodeAnsweredNo) {
    Result r = report_test::run("Clien.Unknown", writeStore, "INFCLIEN()", {"type cRgo_I1 123", "tab", "answer no", "expect-focus cRgo_I1",
                                          "cancel"});
    EXPECT_NE(r.transcript.find("El Cliente numero: 00000123 No Existe"), std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("Catalogo de Cliente?"), std::string::npos);
}

// Bank accounts and payees: codes as typed, not padded.
TEST(Bco, CodesAsTypedAndCodeOrder) {
    Result r = report_test::run("Bco.Unknown", writeStore, "INFBCO()",
                                {"type cRgo_I1 99", "tab", "answer no", "expect-focus cRgo_I1", "cancel"});
    EXPECT_NE(r.transcript.find("Codigo Banco: 99 "), std::string::npos) << r.transcript;
    Result o = report_test::run("Bco.Order", writeStore, "INFBCO()",
                                {"tab", "cancel", "press &Ordenar", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(o.status, 0) << o.stderrText << o.transcript;
    Sheet s(o.out / "CuentBco.XLS");
    EXPECT_EQ(s.row(3, 1), "Ordenado por Codigo");
    EXPECT_EQ(s.row(7, 5), "1|12  |BANCO UNO" + std::string(31, ' ') + "|1.1.01         |0102" +
                               std::string(16, ' '));
    EXPECT_EQ(s.row(8, 2), "2|3   ");
    EXPECT_EQ(s.cell(4, 5)->value, "Pag:          1");
}

TEST(Ben, PayeeList) {
    Result r = report_test::run("Ben.List", writeStore, "INFBEN()",
                                {"tab", "cancel", "type cRgo_C1 PEDRO", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.dump().find("    1 7        "), std::string::npos) << r.dump();
}

}  // namespace
