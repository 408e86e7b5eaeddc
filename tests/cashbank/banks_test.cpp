// The bank reports end to end: INFMOVBC, INFCTABC, INFCONBC and INFSLDBC on
// three bank accounts (one missing from QZBCO) and movements before, in and
// after March 2024, of an adding type, a subtracting type and a type that
// TRABAN does not hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cashbank/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

using report_test::Sheet;

report_test::Result run(const std::string& name, const std::string& entry, std::vector<std::string> middle,
                        const std::string& user = "00") {
    std::vector<std::string> s = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salir");
    return report_test::run(name, [&](const auto& root) { cashbank_fixture::writeBanks(root, user); }, entry, s);
}

const std::string kUno = "0001        BANCO UNO" + std::string(31, ' ');

// The movement list: an adding movement of 1,000.00 with a charge of 5.00
// and a subtracting one of the same amounts; a type missing from TRABAN
// subtracts; an account with movements only before the range is left out.
TEST(BankMovements, ListWithRunningBalance) {
    const auto r = run("movbc", "INFMOVBC()", {"press &Aceptar"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "MOVBCO.xls");
    EXPECT_EQ(s.cell(2, 1)->value, "Movimientos de Cta.Bancarias. ( " + std::string(35, ' ') + " )");
    EXPECT_EQ(s.row(8, 9), "01020001            |||" + kUno + "||||Movi Anterior.:|200");
    EXPECT_EQ(s.row(9, 8), "05/03/2024|B" + std::string(11, ' ') + "|DEP|VEN|Mov B" + std::string(35, ' ') +
                               "|5|0|1000");
    EXPECT_EQ(s.formula(9, 9), "I8+(H9+G9+F9)");
    EXPECT_EQ(s.row(10, 8).substr(0, 14), "06/03/2024|C  ");
    EXPECT_EQ(s.cell(10, 6)->value, "-5");
    EXPECT_EQ(s.cell(10, 7)->value, "-1000");
    EXPECT_EQ(s.cell(10, 8)->value, "0");
    EXPECT_EQ(s.cell(11, 7)->value, "-100");  // the missing type
    EXPECT_EQ(s.formula(11, 9), "I10+(H11+G11+F11)");
    EXPECT_EQ(s.cell(12, 8)->value, "30");
    EXPECT_EQ(s.cell(13, 4)->value, kUno);
    EXPECT_EQ(s.cell(13, 8)->value, "Movi:31/03/2024");
    EXPECT_EQ(s.formula(13, 9), "I12");
    // 0002 has no movement in the range; 0003 is not in QZBCO.
    EXPECT_EQ(s.cell(16, 4)->value, "0003        ");
    EXPECT_EQ(s.cell(16, 9)->value, "0");
    EXPECT_EQ(s.cell(17, 8)->value, "10");
    EXPECT_EQ(s.formula(18, 9), "I17");
    EXPECT_EQ(s.cell(19, 1), nullptr);
    EXPECT_EQ(s.header(), "&CMovimientos de Cta.Bancarias  en  Excel&");
    // The work table carries the user code.
    EXPECT_TRUE(std::filesystem::exists(r.out.parent_path() / "drive" / "VURUZORE" / "TABMOVBC00.DBF"));
}

// "Origen" "Caja (CAJ)": only the cash box's movements count, also in the
// previous balance; the title names the choice.
TEST(BankMovements, OriginCash) {
    const auto r = run("movbc_caj", "INFMOVBC()", {"choose #1 Caja (CAJ)", "press &Salida a Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("Movimientos de Cta.Bancarias : Caja (CAJ)"), std::string::npos)
        << r.transcript;
    const Sheet s(r.out / "MOVBCO.xls");
    EXPECT_EQ(s.cell(2, 1)->value, "Movimientos de Cta.Bancarias. ( Caja (CAJ) )");
    EXPECT_EQ(s.cell(8, 9)->value, "200");
    EXPECT_EQ(s.cell(9, 2)->value.substr(0, 1), "F");
    EXPECT_EQ(s.formula(10, 9), "I9");
    EXPECT_EQ(s.cell(11, 1), nullptr);
}

// The statement lists every account met, also one without movements in the
// period, whose closing balance is its previous balance.
TEST(BankMovements, Statement) {
    const auto r = run("ctabc", "INFCTABC()", {"press &Salida a Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "EDOBCO.xls");
    EXPECT_EQ(s.cell(1, 1)->value, "Empresa Prueba RIF: J-00000001-0");
    EXPECT_EQ(s.cell(2, 1)->value, "ESTADO DE CUENTA. (    )");
    EXPECT_EQ(s.row(8, 8), "01020001            |||" + kUno + "|||Saldo Anterior.:|200");
    EXPECT_EQ(s.row(9, 8), "Fecha|Documento|Tip|Decripcion del|Comision (-)|Retiro (-)|Depositos (+)|Saldo");
    EXPECT_EQ(s.row(10, 8), "Operc|Operacion|Ope|Operacion|Bancaria|Creditos|Debitos|En Bs.");
    EXPECT_EQ(s.formula(11, 8), "H8+(G11+F11+E11)");
    EXPECT_EQ(s.formula(12, 8), "H11+(G12+F12+E12)");
    EXPECT_EQ(s.formula(15, 8), "H14");
    EXPECT_EQ(s.cell(15, 7)->value, "Saldo:31/03/2024");
    EXPECT_EQ(s.cell(18, 8)->value, "300");
    EXPECT_EQ(s.formula(21, 8), "H18");
    EXPECT_EQ(s.header(), "&CESTADO DE CUENTA EN EXCEL&");
}

// The reconciliation: by reconciliation date, without charges; "N" never
// counts; a blank mark without date counts in the previous balance.
TEST(BankMovements, Reconciliation) {
    const auto r = run("conbc", "INFCONBC()", {"press &Salida a Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "EDOBCO.xls");
    EXPECT_EQ(s.cell(2, 1)->value, "CONCILIACION . (    )");
    EXPECT_EQ(s.row(7, 7), "01020001            |||" + kUno + "||Saldo Anterior.:|100");
    EXPECT_EQ(s.row(10, 6).substr(0, 12), "06/03/2024|B");
    EXPECT_EQ(s.cell(10, 6)->value, "1000");
    EXPECT_EQ(s.formula(10, 7), "G7+(F10+E10)");
    EXPECT_EQ(s.row(11, 1), "21/03/2024");
    EXPECT_EQ(s.formula(12, 7), "G11");
    EXPECT_EQ(s.header(), "&CCONCILIACION  EN EXCEL&");
}

// Balances at 31/03/2024: the April movement is left out, every earlier one
// counts (0001: 200 + 1005 - 1005 - 100 + 30 = 130).
TEST(BankBalances, AtADate) {
    const auto r = report_test::run("sldbc", [](const auto& root) { cashbank_fixture::writeBanks(root); }, "INFSLDBC()",
                                    {"type cRgo_F1 31/03/2024", "press &Aceptar", "close-preview",
                                     "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "Banco01.xls");
    EXPECT_EQ(s.cell(3, 2)->value, " Hasta: 31/03/2024");
    EXPECT_EQ(s.row(4, 7), "|Sec.|Cod Cta Bco|Cod Contable|No de Cuenta|Nombre Cta Bancaria|Saldo Banco.");
    EXPECT_EQ(s.cell(5, 2)->value, "    1");
    EXPECT_EQ(s.cell(5, 3)->value, "0001" + std::string(16, ' '));
    EXPECT_EQ(s.cell(5, 7)->value, "130");
    EXPECT_EQ(s.cell(6, 7)->value, "300");
    EXPECT_EQ(s.cell(7, 6)->value, std::string(40, ' '));
    EXPECT_EQ(s.cell(7, 7)->value, "10");
    EXPECT_EQ(s.cell(8, 6)->value, "TOTALES ESTA LISTA:");
    EXPECT_EQ(s.formula(8, 7), "SUM(G5:G7)");
    const std::string d = r.dump();
    EXPECT_NE(d.find("    1 0001                 1102001         01020001                BANCO UNO"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find(" SALDO TOTAL Bs:           440.00"), std::string::npos) << d;
    EXPECT_TRUE(std::filesystem::exists(r.out.parent_path() / "drive" / "VURUZORE" / "KVRTEM" / "TAB_SLD00.DBF"));
}

// A bank-code range of one code: only that account.
TEST(BankBalances, OneAccount) {
    const auto r = report_test::run("sldbc_one", [](const auto& root) { cashbank_fixture::writeBanks(root); }, "INFSLDBC()",
                                    {"type cRgo_F1 31/01/2025", "type cRgo_I2 0001", "type cRgo_F2 0001",
                                     "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "Banco01.xls");
    EXPECT_EQ(s.cell(5, 7)->value, "180");
    EXPECT_EQ(s.cell(6, 6)->value, "TOTALES ESTA LISTA:");
}

}  // namespace
