// Every entry of the payables, statement, receipts and directories on a
// store whose tables are empty: the run ends normally and each workbook
// holds its header and heads.
#include <gtest/gtest.h>

#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;

// CONFIG is the only table given a row, so a current exchange rate of 40 exists. Each other listed
// table is written with no rows, so every entry opens its tables and finds nothing to list.
void writeEmpty(const std::filesystem::path& root) {
    report_test::writeBase(root);
    report_test::writeTable("CONFIG", {{{"CON_CAMBIO", N(40)}}});
    for (const char* t : {"QZCLI", "QZPRO", "QZVEN", "QZFAC", "QZCOM", "QZFACP", "QZSUBGRU", "QZRECC",
                          "QZRECP", "QZORD", "QZBEN", "QZBCO", "QZCLICLA", "QZZONA", "QZINV", "QZGRU", "QZMARCA", "QZALM"})
        report_test::writeTable(t, {});
}

// Each case names the entry to run, the steps before closing, the workbook it writes, and a row
// and column whose cell must hold the given text. For INFEDOCL the press is "&Salida a Excel",
// while the others use "Salida a &Excel". INFCLIEN, INFBCO and INFBEN tab and cancel before the
// export.
TEST(EmptyStore, EveryEntryWritesItsHeads) {
    struct Case {
        const char* entry;
        std::vector<std::string> script;
        const char* file;
        int row, col;
        const char* text;
    } cases[] = {
        {"INFCXP()", {"press Salida a &Excel"}, "cxp.XLS", 2, 1, "Documentos (Cuentas por Pagar) Vencidos"},
        {"INFDOCXP()", {"press Salida a &Excel"}, "DOC_cxp.XLS", 2, 1, "Documentos (Cuentas por Pagar) "},
        {"INFDOCXC()", {"press Salida a &Excel"}, "DOC_cxp.XLS", 2, 1, "Documentos (Cuentas por COBRAR) "},
        {"INFGRUPO()", {"press Salida a &Excel"}, "CXCGRUPO.XLS", 2, 1,
         "Documentos (Cuentas por Cobrar) por Grupos"},
        {"INFEDOCL()", {"press &Salida a Excel"}, "ESTADO01.xls", 4, 2, "TIPO"},
        {"INFRECIN()", {"press Salida a &Excel"}, "RECIING.xls", 4, 1, "DIA"},
        {"INFRECPG()", {"press Salida a &Excel"}, "RECIPAG.xls", 4, 1, "DIA"},
        {"INFPAGB()", {"press Salida a &Excel"}, "ORDENP.xls", 4, 1, "Fecha_Emi"},
        {"INFCLIEN()", {"tab", "cancel", "press Salida a &Excel"}, "CLIENTE.XLS", 2, 1, "Listado de Cliente"},
        {"INFPROVE()", {"press Salida a &Excel"}, "Provee.XLS", 2, 1, "Listado de Proveedor"},
        {"INFBCO()", {"tab", "cancel", "press Salida a &Excel"}, "CuentBco.XLS", 2, 1,
         "Listado de Cuenta Bancaria"},
        {"INFBEN()", {"tab", "cancel", "press Salida a &Excel"}, "Ben.XLS", 2, 1, "Listado de Beneficiario"},
    };
    // The counter gives each run its own name, from EmptyStore.1 upward.
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::string> script = c.script;
        // Each script ends by pressing &Salir after the export.
        script.push_back("press &Salir");
        Result r = report_test::run("EmptyStore." + std::to_string(++n), writeEmpty, c.entry, script);
        // ASSERT stops the test at the first entry that fails. The entry name in each message
        // tells which case it was.
        ASSERT_EQ(r.status, 0) << c.entry << r.stderrText << r.transcript;
        EXPECT_FALSE(r.hasFile("error.log")) << c.entry;
        Sheet s(r.out / c.file);
        // The cell is checked for null before the next line reads its value.
        ASSERT_NE(s.cell(c.row, c.col), nullptr) << c.entry;
        EXPECT_EQ(s.cell(c.row, c.col)->value, c.text) << c.entry;
    }
}

}  // namespace
