// The cash movement lists end to end: INFCAJM, INFDEPOS and INFPXDEP on a
// small cash box of March 2024 (inflows and outflows by cheque, cash and
// card, deposits with and without their bank account, receipts of found and
// missing customers, movements before and after the range).
#include <gtest/gtest.h>

#include "tests/cashbank/fixture.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

using report_test::Sheet;

report_test::Result run(const std::string& name, const std::string& entry, std::vector<std::string> middle) {
    std::vector<std::string> s = {"type cRgo_I1 09/03/2024", "type cRgo_F1 31/03/2024"};
    s.insert(s.end(), middle.begin(), middle.end());
    s.push_back("press &Salir");
    return report_test::run(name, cashbank_fixture::writeCash, entry, s);
}

// Date order from the from-date: outflows negative, "RC:" receipts with
// their customer's name (blank when the customer is missing), the
// customer's name for an empty description; the total sums column 6.
TEST(CashMovements, DateOrderSignedWithCustomers) {
    const auto r = run("cajm_date", "INFCAJM()", {"press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "ORDENP.xls");
    EXPECT_EQ(s.cell(2, 1)->value, "Movimiento de caja Ordenado Por Fecha.");
    EXPECT_EQ(s.cell(3, 1)->value, "Desde: 09/03/2024 Hasta: 31/03/2024");
    EXPECT_EQ(s.row(4, 11), "Fecha_Emi|Nro Documento.|Tipo|Descripcion|Origen|MONTO|USU|Fecha_dep|"
                            "Numero Deposito|Cod BCO|In/Eg");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"09/03/2024|00000001|CH", "RC: 0001 CLIENTE UNO" + std::string(29, ' ')},
        {"10/03/2024|00000002|EF", "Cobro" + std::string(35, ' ')},
        {"10/03/2024|00000003|TC", ""},
        {"11/03/2024|00000004|EF", "Deposito" + std::string(32, ' ')},
        {"12/03/2024|00000005|EF", "Deposito" + std::string(32, ' ')},
        {"12/03/2024|00000006|CH", "RC: X "},
        {"13/03/2024|00000000|EF", "Gasto" + std::string(35, ' ')}};
    const std::vector<std::string> amounts = {"100", "200", "300", "-500", "-50", "70", "-20"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = 5 + static_cast<int>(i);
        EXPECT_EQ(s.row(row, 3), rows[i].first) << row;
        EXPECT_EQ(s.cell(row, 4)->value, rows[i].second) << row;
        EXPECT_EQ(s.cell(row, 6)->value, amounts[i]) << row;
        EXPECT_EQ(s.cell(row, 6)->format, "#,##0.00");
    }
    EXPECT_EQ(s.cell(8, 8)->value, "11/03/2024");
    EXPECT_EQ(s.cell(8, 11)->value, "E");
    EXPECT_EQ(s.cell(13, 4)->value, "Totales..:");
    EXPECT_EQ(s.formula(13, 6), "SUM(F3:F12)");
    EXPECT_EQ(s.width(6), 15.57);
    EXPECT_EQ(s.header(), "&CMovimiento de caja en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
}

// Number order, written twice: both sheets in number order under its
// caption; the date range still applies.
TEST(CashMovements, NumberOrderStays) {
    const auto r = run("cajm_number", "INFCAJM()",
                       {"press &Ordenar", "press Salida a &Excel", "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "ORDENP.xls");
    EXPECT_EQ(s.cell(2, 1)->value, "Movimiento de caja Ordenado por Numero");
    EXPECT_EQ(s.row(5, 2), "13/03/2024|00000000");
    EXPECT_EQ(s.row(6, 2), "09/03/2024|00000001");
    EXPECT_EQ(s.row(11, 2), "12/03/2024|00000006");
    EXPECT_EQ(s.cell(12, 1), nullptr);
}

// Operation and payment-form criteria; a payment form that is only part of
// the list ("H,") is refused, a whole code accepted.
TEST(CashMovements, Criteria) {
    const auto r = run("cajm_criteria", "INFCAJM()",
                       {"type cRgo_C1 E", "type cRgo_C2 \"H,\"", "tab", "type cRgo_C2 EF", "tab",
                        "press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    // "H," keeps the focus; "EF" lets it go.
    const auto kept = r.transcript.find("focus kept in cRgo_C2");
    EXPECT_NE(kept, std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("focus kept", kept + 1), std::string::npos) << r.transcript;
    const Sheet s(r.out / "ORDENP.xls");
    EXPECT_EQ(s.cell(3, 1)->value, "Desde: 09/03/2024 Hasta: 31/03/2024 FORMA DE PAGO: EF");
    EXPECT_EQ(s.row(5, 2), "11/03/2024|00000004");
    EXPECT_EQ(s.row(6, 2), "12/03/2024|00000005");
    EXPECT_EQ(s.row(7, 2), "13/03/2024|00000000");
    EXPECT_EQ(s.cell(8, 1), nullptr);
}

// Deposits: the stored amount, the bank account's name or its absence.
TEST(CashMovements, Deposits) {
    const auto r = run("depos", "INFDEPOS()", {"press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "Deposito.xls");
    EXPECT_EQ(s.cell(2, 1)->value, "Listado  Deposito Ordenado Por Fecha.");
    EXPECT_EQ(s.row(4, 8), "Fecha_Emi|Nro Documento.|Tipo|Cod   Banco |Descripcion|Origen|MONTO|USU");
    EXPECT_EQ(s.cell(5, 4)->value, "0001 BANCO UNO" + std::string(31, ' '));
    EXPECT_EQ(s.cell(5, 7)->value, "500");
    EXPECT_EQ(s.cell(6, 4)->value, "NO EXISTE LA CUENTA");
    EXPECT_EQ(s.cell(6, 7)->value, "50");
    EXPECT_EQ(s.cell(7, 1), nullptr);
    EXPECT_EQ(s.cell(8, 5)->value, "Depositado :");
    EXPECT_EQ(s.formula(8, 7), "SUM(G3:G7)");
    EXPECT_EQ(s.cell(1, 6)->value.substr(0, 6), "Fecha:");
}

// Pending deposit: cheques and cards without deposit; cash is never listed
// but its inflows and outflows of the range make the cash line
// (200 - 500 - 50 - 20 = -370).
TEST(CashMovements, PendingDeposit) {
    const auto r = run("pxdep", "INFPXDEP()", {"press Salida a &Excel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const Sheet s(r.out / "Por_dep.xls");
    EXPECT_EQ(s.row(5, 3), "09/03/2024|00000001|CH");
    EXPECT_EQ(s.row(6, 3), "10/03/2024|00000003|TC");
    EXPECT_EQ(s.row(7, 3), "12/03/2024|00000006|CH");
    EXPECT_EQ(s.cell(8, 1), nullptr);
    EXPECT_EQ(s.cell(9, 4)->value, "Total a depositar en Cheque:");
    EXPECT_EQ(s.formula(9, 6), "SUM(F3:F8)");
    EXPECT_EQ(s.cell(10, 4)->value, "Total a depositar en Efectivo:");
    EXPECT_EQ(s.cell(10, 6)->value, "-370");
    EXPECT_EQ(s.cell(11, 4)->value, "Total General a depositar:");
    EXPECT_EQ(s.formula(11, 6), "SUM(F9:F10)");
}

// The printed version lists the same rows with their total.
TEST(CashMovements, Printed) {
    const auto r = run("cajm_print", "INFCAJM()", {"press &Aceptar", "close-preview"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("Movimiento de caja Ordenado Por Fecha."), std::string::npos) << d;
    EXPECT_NE(d.find("12/03/2024 00000006   CH   RC: X"), std::string::npos) << d;
    EXPECT_NE(d.find("Totales..:         100.00"), std::string::npos) << d;
}

}  // namespace
