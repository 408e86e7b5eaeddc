// The fixture stores of the cash and bank tests (see fixture.h).
#include "tests/cashbank/fixture.h"

#include "tests/support/store.h"

namespace cashbank_fixture {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::T;

namespace {

// Builds one QZCAJM row: the bank code, deposit date and deposit number default to empty, so only
// the two deposit movements fill them; every row gets origin "REC" and hour "10:00:00".
Row cashMovement(const char* numero, xb::Value fecha, const char* tipo, const char* operac, double monto,
                 const char* cli, const char* descri, const char* usu, const char* bco = "",
                 xb::Value fchdep = xb::Value::emptyDate(), const char* numdep = "") {
    return {{"CAJ_NUMERO", T(numero)}, {"CAJ_FECHA", fecha},      {"CAJ_TIPO", T(tipo)},
            {"CAJ_OPERAC", T(operac)}, {"CAJ_MONTO", N(monto)},   {"CAJ_CODCLI", T(cli)},
            {"CAJ_DESCRI", T(descri)}, {"CAJ_USUARI", T(usu)},    {"CAJ_CODBCO", T(bco)},
            {"CAJ_FCHDEP", fchdep},    {"CAJ_NUMDEP", T(numdep)}, {"CAJ_ORIGEN", T("REC")},
            {"CAJ_HORA", T("10:00:00")}};
}

// Builds one QZMOVB row whose description is "Mov " followed by the document letter, so each
// movement can be told apart by its letter; every row is recorded by user "00".
Row bankMovement(const char* cuenta, xb::Value fecha, const char* tipo, double monto, double idb,
                 const char* concil, xb::Value fchcon, const char* origen, const char* docume) {
    return {{"MOV_CUENTA", T(cuenta)}, {"MOV_FECHA", fecha},     {"MOV_TIPO", T(tipo)},
            {"MOV_MONTO", N(monto)},   {"MOV_IDB", N(idb)},      {"MOV_CONCIL", T(concil)},
            {"MOV_FCHCON", fchcon},    {"MOV_ORIGEN", T(origen)}, {"MOV_DOCUME", T(docume)},
            {"MOV_DESCRI", T("Mov " + std::string(docume))},      {"MOV_USUARI", T("00")}};
}

}  // namespace

// Writes nine cash movements. With the tests' range 09/03/2024 to 31/03/2024, 00000007 (April) and
// 00000008 (5 March) fall outside, leaving seven rows. The cash ("EF") rows in range sum to 200 -
// 500 - 50 - 20 = -370.
void writeCash(const std::filesystem::path& root) {
    report_test::writeBase(root);
    // Only customer 00000001 exists, so the receipts of 00000009 (rows 3 and 6) find no customer.
    report_test::writeTable("QZCLI", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("CLIENTE UNO")}}});
    // Only bank 0001 exists, so deposit 00000004 finds its account and deposit 00000005, naming
    // 0009, does not.
    report_test::writeTable("QZBCO", {{{"BCO_CODIGO", T("0001")}, {"BCO_DESCRI", T("BANCO UNO")}}});
    report_test::writeTable(
        "QZCAJM",
        {cashMovement("00000001", D(2024, 3, 9), "CH", "I", 100, "00000001", "RC: 0001", "00"),
         cashMovement("00000002", D(2024, 3, 10), "EF", "I", 200, "00000001", "Cobro", "00"),
         cashMovement("00000003", D(2024, 3, 10), "TC", "I", 300, "00000009", "", "01"),
         cashMovement("00000004", D(2024, 3, 11), "EF", "E", 500, "", "Deposito", "00", "0001",
                      D(2024, 3, 11), "D1"),
         cashMovement("00000005", D(2024, 3, 12), "EF", "E", 50, "", "Deposito", "00", "0009",
                      D(2024, 3, 12), "D2"),
         cashMovement("00000006", D(2024, 3, 12), "CH", "I", 70, "00000009", "RC: X", "00"),
         cashMovement("00000007", D(2024, 4, 1), "CH", "I", 1000, "00000001", "Abril", "00"),
         cashMovement("00000008", D(2024, 3, 5), "CH", "I", 9, "00000001", "Antes", "00"),
         cashMovement("00000000", D(2024, 3, 13), "EF", "E", 20, "", "Gasto", "00")});
}

// The user goes into the base settings, so the same store can be written for different users; the
// header makes "00" the default.
void writeBanks(const std::filesystem::path& root, const std::string& user) {
    report_test::Settings settings;
    settings.usuario = user;
    report_test::writeBase(root, settings);
    // The catalogues that the code checks reopen.
    for (const char* t : {"QZINV", "QZGRU", "QZMARCA", "QZALM", "QZCLI", "QZPRO", "QZVEN", "QZSUBGRU"})
        report_test::writeTable(t, {});
    // Two accounts are catalogued, while QZMOVB also holds movements of account 0003, which has no
    // row here.
    report_test::writeTable("QZBCO", {{{"BCO_CODIGO", T("0001")}, {"BCO_DESCRI", T("BANCO UNO")},
                                       {"BCO_CUENTA", T("1102001")}, {"BCO_CTABAN", T("01020001")}},
                                      {{"BCO_CODIGO", T("0002")}, {"BCO_DESCRI", T("BANCO DOS")},
                                       {"BCO_CUENTA", T("1102002")}, {"BCO_CTABAN", T("01340002")}}});
    // DEP is marked to add and CHE to subtract; movement type XXX has no row here.
    report_test::writeTable("TRABAN", {{{"TRA_CODIGO", T("DEP")}, {"TRA_UTILID", T("SUMA")}},
                                       {{"TRA_CODIGO", T("CHE")}, {"TRA_UTILID", T("RESTA")}}});
    // Account 0001 has one movement before March, four in March (adding, subtracting and unknown
    // types; conciled, not conciled and blank) and one in April; 0002 and 0003 have one each.
    report_test::writeTable(
        "QZMOVB",
        {bankMovement("0001", D(2024, 2, 15), "DEP", 200, 0, "S", D(2024, 2, 16), "CAJ", "A"),
         bankMovement("0001", D(2024, 3, 5), "DEP", 1000, 5, "S", D(2024, 3, 6), "VEN", "B"),
         bankMovement("0001", D(2024, 3, 6), "CHE", 1000, 5, "N", xb::Value::emptyDate(), "ORD", "C"),
         bankMovement("0001", D(2024, 3, 7), "XXX", 100, 0, " ", xb::Value::emptyDate(), "BCO", "D"),
         bankMovement("0001", D(2024, 4, 1), "DEP", 50, 0, "S", D(2024, 4, 2), "VEN", "E"),
         bankMovement("0001", D(2024, 3, 20), "DEP", 30, 0, "S", D(2024, 3, 21), "CAJ", "F"),
         bankMovement("0002", D(2024, 2, 10), "DEP", 300, 0, "S", D(2024, 2, 10), "VEN", "G"),
         bankMovement("0003", D(2024, 3, 8), "DEP", 10, 0, "S", D(2024, 3, 8), "VEN", "H")});
}

}  // namespace cashbank_fixture
