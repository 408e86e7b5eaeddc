// The cashier's cash closing end to end: INFCCAJA in detail and in summary,
// and the cashier's workbook INFICAJA, on a cash box of two cashiers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dbf/path.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::Sheet;
using report_test::T;

Row movement(const char* numero, xb::Value fecha, const char* tipo, const char* operac, double monto,
             const char* descri, const char* usu, const char* hora) {
    return {{"CAJ_NUMERO", T(numero)}, {"CAJ_FECHA", fecha},    {"CAJ_TIPO", T(tipo)},
            {"CAJ_OPERAC", T(operac)}, {"CAJ_MONTO", N(monto)}, {"CAJ_DESCRI", T(descri)},
            {"CAJ_USUARI", T(usu)},    {"CAJ_HORA", T(hora)},   {"CAJ_BANCO", T("BANCO UNO")}};
}

// Two days of cashier 01 (two cheques and a cash receipt on the first, a
// cash outflow and a card on the second), a movement of cashier 02, and
// days outside the range. `many` cheques more on the first day make its
// cheque group pass the page.
void writeStore(const std::filesystem::path& root, const std::string& user, int many = 0) {
    report_test::Settings settings;
    settings.usuario = user;
    report_test::writeBase(root, settings);
    report_test::writeTable("QZVEN", {{{"VEN_CODIGO", T("0001")}, {"VEN_NOMBRE", T("CAJERO UNO")}},
                                      {{"VEN_CODIGO", T("0002")}, {"VEN_NOMBRE", T("CAJERO DOS")}}});
    std::vector<Row> rows = {
        movement("00000001", D(2024, 3, 11), "CH", "I", 100, "Cobro recibo 1", "01", "09:00:00"),
        movement("00000002", D(2024, 3, 11), "EF", "I", 50, "Cobro recibo 2", "01", "09:30:00"),
        movement("00000003", D(2024, 3, 11), "CH", "I", 25.5, "Cobro recibo 3", "01", "10:00:00"),
        movement("00000004", D(2024, 3, 12), "EF", "E", 40, "Deposito", "01", "17:00:00"),
        movement("00000005", D(2024, 3, 12), "TC", "I", 10, "Tarjeta", "01", "11:00:00"),
        movement("00000006", D(2024, 3, 12), "CH", "I", 999, "Otro cajero", "02", "11:00:00"),
        movement("00000007", D(2024, 3, 10), "CH", "I", 7, "Antes", "01", "11:00:00"),
        movement("00000008", D(2024, 3, 13), "CH", "I", 8, "Despues", "01", "11:00:00")};
    for (int i = 0; i < many; ++i)
        rows.push_back(movement("00000100", D(2024, 3, 11), "CH", "I", 1, "Lote", "01", "12:00:00"));
    report_test::writeTable("QZCAJM", rows);
}

report_test::Result closing(const std::string& name, std::vector<std::string> middle, int many = 0) {
    std::vector<std::string> s = {"type cRgo_I1 11/03/2024", "type cRgo_F1 12/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salir");
    return report_test::run(name, [many](const auto& root) { writeStore(root, "01", many); }, "INFCCAJA()", s);
}

// Groups per day and payment form in index order; the outflow counts
// negative in its row, its group and the grand total; the cashier's name
// found by "00" + the cashier.
const char* const kDetail = R"(--- page 1 ---
Empresa Prueba                                                  Fecha:15/03/2024
CIERRE DE CAJA                                                  Hora :HH:MM:SS
Pagina          1
Desde: 11/03/2024 Hasta: 12/03/2024
Cajero: 01 Nombre: CAJERO UNO
== == ========== == ========== =====
 D TP  NUMERO         MONTO    HORA
        DE             DE       DE
       RECIBO    CJ  OPERACION TRANS
== == ========== == ========== =====
11 CH Cobro recib 01     100.00 09:00:00
11 CH Cobro recib 01      25.50 10:00:00
== == ========== == ========== =====
 Totales:CH              125.50
.
11 EF Cobro recib 01      50.00 09:30:00
== == ========== == ========== =====
 Totales:EF               50.00
.
12 EF Deposito    01     -40.00 17:00:00
== == ========== == ========== =====
 Totales:EF              -40.00
.
12 TC Tarjeta     01      10.00 11:00:00
== == ========== == ========== =====
 Totales:TC               10.00
.

== == ========== == ========== =====
TOTAL INGRESOS:            145.50
)";

TEST(CashClosing, Detail) {
    const auto r = closing("ccaja_detail", {"press &Aceptar", "close-preview"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_EQ(report_test::masked(r.dump()), kDetail);
}

// Summary: one total line per day and payment form and the grand total.
TEST(CashClosing, Summary) {
    const auto r = closing("ccaja_summary", {"type cRgo_C2 S", "press &Aceptar", "close-preview"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = report_test::masked(r.dump());
    EXPECT_EQ(d, R"(--- page 1 ---
Empresa Prueba                                                  Fecha:15/03/2024
CIERRE DE CAJA                                                  Hora :HH:MM:SS
Pagina          1
Desde: 11/03/2024 Hasta: 12/03/2024
Cajero: 01 Nombre: CAJERO UNO
=== ==== ========== == ===============
 D   TP    NUMERO         MONTO
             DE             DE
           RECIBO   CJ  OPERACION
=== ==== ========== == ===============
  Totales:Cheque              125.50
.
  Totales:Efectivo             50.00
.
  Totales:Efectivo            -40.00
.
  Totales:Tarjeta              10.00
.

=== ===== ========== === ============
    TOTAL INGRESOS:           145.50
)");
}

// Another "Resumido:" value: the copy is made, nothing printed.
TEST(CashClosing, OtherModePrintsNothing) {
    const auto r = closing("ccaja_x", {"type cRgo_C2 X", "press &Aceptar"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_TRUE(r.dumps.empty()) << r.transcript;
}

// A group that reaches the page's bound goes on on the next page: the
// foot with the total so far, the head, the rest of the group, its total.
TEST(CashClosing, GroupPassesThePage) {
    const auto r = closing("ccaja_long", {"press &Aceptar", "close-preview"}, 60);
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = report_test::masked(r.dump());
    const auto page2 = d.find("--- page 2 ---");
    ASSERT_NE(page2, std::string::npos) << d;
    const std::string first = d.substr(0, page2), second = d.substr(page2);
    EXPECT_EQ(first.find("Totales:CH"), std::string::npos) << first;
    EXPECT_NE(first.find("TOTAL INGRESOS:"), std::string::npos) << first;
    EXPECT_NE(second.find("Pagina          2"), std::string::npos) << second;
    // 100 + 25.50 + 60 x 1 in the cheque group; the grand total adds the rest.
    EXPECT_NE(second.find(" Totales:CH              185.50"), std::string::npos) << second;
    EXPECT_NE(second.find("TOTAL INGRESOS:            205.50"), std::string::npos) << second;
    // The first page's lines stay within its bound (66 - 8 lines), with the
    // foot's blank line, rule and total below it.
    int lines = 0;
    for (char c : first)
        if (c == '\n') ++lines;
    EXPECT_LE(lines, 1 + 58 + 3);
}

// The cashier's workbook: the user's own inflows only, a total per group,
// the grand total and the signature line; each user has a copy table of
// their own.
TEST(CashClosing, Workbook) {
    for (const std::string user : {"01", "02"}) {
        const auto r = report_test::run(
            "icaja_" + user, [&](const auto& root) { writeStore(root, user); }, "INFICAJA()",
            {"type cRgo_I1 11/03/2024", "type cRgo_F1 12/03/2024", "press Salida a &Excel", "press &Salir"});
        ASSERT_EQ(r.status, 0) << r.transcript;
        const Sheet s(r.out / "CIXCAJA.xls");
        EXPECT_EQ(s.cell(4, 1)->value, "Cajero: " + user + " Nombre: ");
        EXPECT_EQ(s.row(5, 7), "DIA|TIPO|NUMERO|BANCO|NUMERO DE RECIBO|USUARIO|MONTO BS.");
        if (user == "01") {
            EXPECT_EQ(s.row(6, 3), "11|CH|00000001");
            EXPECT_EQ(s.cell(7, 7)->value, "25.5");
            EXPECT_EQ(s.row(8, 7), "|||Totales:|Cheque  ||125.5");
            EXPECT_EQ(s.row(9, 3), "11|EF|00000002");
            EXPECT_EQ(s.row(10, 7), "|||Totales:|Efectivo||50");
            EXPECT_EQ(s.row(11, 3), "12|TC|00000005");
            EXPECT_EQ(s.row(12, 7), "|||Totales:|Tarjeta ||10");
            EXPECT_EQ(s.row(14, 7), "||||TOTAL INGRESOS.:||185.5");
            EXPECT_EQ(s.cell(19, 2)->value, "Recibido por:______________");
        } else {
            EXPECT_EQ(s.row(6, 3), "12|CH|00000006");
            EXPECT_EQ(s.row(9, 7), "||||TOTAL INGRESOS.:||999");
        }
        EXPECT_EQ(s.header(), "&CCIERRE DE CAJERO en  Excel&");
        EXPECT_TRUE(std::filesystem::exists(r.out.parent_path() / "drive" / "VURUZORE" / "KVRTEM" /
                                            ("QZCAJM99" + user + ".DBF")))
            << r.out;
    }
}


// Users 01 and 02 run the cashier's workbook at the same moment on one data
// folder (the second user's drive shares every folder of the first but its
// own settings file): each run copies into a table of its own and lists its
// own movements.
TEST(CashClosing, TwoUsersAtOnce) {
    namespace fs = std::filesystem;
    const fs::path base = fs::current_path() / "runs" / "two_users";
    fs::remove_all(base);
    const fs::path a = base / "a", b = base / "b";
    writeStore(a, "01");
    fs::create_directories(b / "VURUZORE" / "exe");
    for (const auto& e : fs::directory_iterator(a / "VURUZORE"))
        if (e.path().filename() != "exe") fs::create_directory_symlink(e.path(), b / "VURUZORE" / e.path().filename());
    for (const auto& e : fs::directory_iterator(a / "VURUZORE" / "exe")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        const auto at = text.find("Idusuario=01");
        if (at != std::string::npos) text.replace(at, 12, "Idusuario=02");
        std::ofstream(b / "VURUZORE" / "exe" / e.path().filename(), std::ios::binary) << text;
    }
    auto command = [&](const std::string& user, const fs::path& drive) {
        const fs::path out = base / ("out" + user);
        fs::create_directories(out);
        std::ofstream(out / "script.txt") << "type cRgo_I1 11/03/2024\ntype cRgo_F1 12/03/2024\n"
                                             "press Salida a &Excel\npress &Salir\n";
        return "(cd '" + out.string() + "' && REPORTES_KIT=headless REPORTES_DRIVE='" + drive.string() +
               "' REPORTES_SCRIPT='" + (out / "script.txt").string() + "' REPORTES_OUT='" + out.string() +
               "' QT_QPA_PLATFORM=offscreen timeout 120 '" REPORTES_BIN "' 'INFICAJA()' >/dev/null 2>&1; echo $? > '" +
               (out / "status").string() + "')";
    };
    const std::string both = command("01", a) + " & " + command("02", b) + " & wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    for (const std::string user : {"01", "02"}) {
        const fs::path out = base / ("out" + user);
        std::ifstream st(out / "status");
        int status = -1;
        st >> status;
        EXPECT_EQ(status, 0) << user;
        const Sheet s(out / "CIXCAJA.xls");
        EXPECT_EQ(s.cell(4, 1)->value, "Cajero: " + user + " Nombre: ");
        if (user == "01") {
            EXPECT_EQ(s.row(6, 3), "11|CH|00000001");
            EXPECT_EQ(s.row(14, 7), "||||TOTAL INGRESOS.:||185.5");
        } else {
            EXPECT_EQ(s.row(6, 3), "12|CH|00000006");
            EXPECT_EQ(s.row(9, 7), "||||TOTAL INGRESOS.:||999");
        }
        EXPECT_TRUE(fs::exists(a / "VURUZORE" / "KVRTEM" / ("QZCAJM99" + user + ".DBF"))) << user;
    }
}

}  // namespace
