// The payroll journal entry's balance: a month whose voucher would not
// balance (an employer charge recorded without its counterpart, a worker of
// an AMS department whose pay only the net payroll payable counts) is
// posted only when the user says so; the question names the difference and
// the groups without a counterpart account, and its "No" writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace {

namespace fs = std::filesystem;
using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::T;

Row his(const char* worker, const char* con, double amount) {
    return {{"HIS_CODTRA", T(worker)}, {"HIS_CODCON", T(con)},   {"HIS_MONTO", N(amount)},
            {"HIS_HASTA", D(2024, 3, 31)}, {"HIS_TIPONM", T("Q")}, {"HIS_OTRANM", T("")}};
}

Row depcta(const char* dep, const char* con, const char* cta) {
    return {{"DEP_CODDEP", T(dep)}, {"DEP_CODCON", T(con)}, {"DEP_CODCTA", T(cta)}};
}

// W1 of department 002 earns 1000 and costs the employer 90 (H010, no
// counterpart); W2 of department AMS earns 100. The voucher: 0001 1000,
// H001 22 and H002 -22 (the training levy on 1100), H010 90, N999 -1100:
// debits 1112, credits 1122.
void unbalancedStore(const fs::path& root) {
    report_test::writeBase(root);
    report_test::writeTable("QZTRABJ", {{{"TRA_CODIGO", T("W1")}, {"COD_DPTO", T("002")}},
                                        {{"TRA_CODIGO", T("W2")}, {"COD_DPTO", T("AMS")}}});
    report_test::writeTable("QZCONCT", {{{"CON_CODIGO", T("A301")}, {"CON_DESCRI", T("Sueldo")}},
                                        {{"CON_CODIGO", T("H010")}, {"CON_DESCRI", T("Aporte patronal")}}});
    report_test::writeTable("QZDEPCTA", {depcta("002", "A301", "5102"), depcta("002", "H010", "5201"),
                                         depcta("002", "H001", "5202"), depcta("002", "H002", "2105"),
                                         depcta("002", "H409", "2102"), depcta("002", "N999", "2103")});
    report_test::writeTable("QZHISTO", {his("W1", "A301", 1000), his("W1", "H010", 90), his("W2", "A301", 100)});
    report_test::writeTable("D2401CD", {});
    report_test::writeTable("D2401MD", {});
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path dataFolder(const report_test::Result& r) { return r.out.parent_path() / "drive" / "VURUZORE"; }

// The amounts of the live voucher lines, in record order.
std::vector<double> postedAmounts(const report_test::Result& r) {
    auto md = dbf::Table::open((dataFolder(r) / "D2401MD.dbf").string(),
                               {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    std::vector<double> out;
    for (std::uint32_t n = 1; n <= md->recCount(); ++n) {
        md->goTo(n);
        if (!md->deleted()) out.push_back(md->field("MOV_MONTO").num());
    }
    return out;
}

const std::vector<std::string> kPost = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024", "press &Aceptar"};

TEST(PayrollBalance, TheQuestionNamesTheDifferenceAndItsGroups) {
    std::vector<std::string> script = kPost;
    script.insert(script.end(), {"answer no", "press &Salir"});
    const report_test::Result r = report_test::run("payroll_balance_no", unbalancedStore, "INFCONT1()", script);
    ASSERT_EQ(r.status, 0) << r.transcript << r.stderrText;
    EXPECT_NE(r.transcript.find("box noyes [Comprobante Contable ]: El asiento NOMINA del 31/03/2024 no cuadra:"
                                "\n  Debe: 1,112.00   Haber: 1,122.00   Diferencia: -10.00"
                                "\n  Grupos sin cuenta de contrapartida:"
                                "\n    0001 Sueldo y Salarios (AMS/PST, sin cuenta): 100.00"
                                "\n    H010 Aporte patronal: 90.00"
                                "\n  \xC2\xBF" "Desea registrarlo de todas formas?"),
              std::string::npos)
        << r.transcript;
    // No: nothing written, no closing message, no stop box; the dialog
    // stays for another try.
    EXPECT_EQ(r.transcript.find("Creado Satifactoriamente"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("box stop"), std::string::npos) << r.transcript;
    EXPECT_TRUE(postedAmounts(r).empty());
    auto cd = dbf::Table::open((dataFolder(r) / "D2401CD.dbf").string(),
                               {.shared = true, .readOnly = true, .driver = "DBFNTX"});
    EXPECT_EQ(cd->recCount(), 0u);
    EXPECT_FALSE(fs::exists(dataFolder(r) / "INFCONT1.JRN"));
}

TEST(PayrollBalance, YesPostsTheVoucherAsItStands) {
    std::vector<std::string> script = kPost;
    script.insert(script.end(), {"answer yes", "answer ok"});
    const report_test::Result r = report_test::run("payroll_balance_yes", unbalancedStore, "INFCONT1()", script);
    ASSERT_EQ(r.status, 0) << r.transcript << r.stderrText;
    EXPECT_NE(r.transcript.find("Asiento de Nomina Creado Satifactoriamente"), std::string::npos) << r.transcript;
    EXPECT_EQ(postedAmounts(r), std::vector<double>({1000, 22, -22, 90, -1100}));
}

}  // namespace
