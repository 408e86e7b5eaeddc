// Name criteria against names stored in mixed case: the "@!" picture puts
// what is typed in capitals, the names are compared without regard to
// letter case, accented letters of the store's code page (CP850) included;
// names stored in capitals match as they always did.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;

// Six customers whose names mix capitals, small letters and accented CP850 bytes. The class and
// zone tables are written with no rows.
void customersStore(const std::filesystem::path& root) {
    report_test::writeBase(root);
    auto customer = [](const char* code, const char* name) {
        return Row{{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_RIF", T("J-1")}};
    };
    report_test::writeTable("QZCLI", {customer("00000001", "Abastos Maracay"),
                                      customer("00000002", "ABASTOS EL SOL"),
                                      customer("00000003", "Mini abastos"),
                                      // "Panadería ñandú" and "BODEGA ÑANDÚ" in CP850.
                                      customer("00000004", "Panader\xA1" "a \xA4" "and\xA3"),
                                      customer("00000005", "BODEGA \xA5" "AND\xE9"),
                                      customer("00000006", "Bodega Central")});
    report_test::writeTable("QZCLICLA", {});
    report_test::writeTable("QZZONA", {});
}

// The customer codes of the listing's detail lines.
std::set<std::string> listedCodes(const std::string& dump) {
    // A detail line is optional spaces, a number, a space, an eight-digit code and two spaces, and
    // only the code is kept. For example, "  4 00000004  Panader..." yields 00000004.
    static const std::regex detail(R"(^ *\d+ (\d{8})  )");
    // A set, so a code listed twice counts once and the order of the listing does not matter.
    std::set<std::string> codes;
    std::istringstream in(dump);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, detail)) codes.insert(m[1]);
    return codes;
}

// Each case runs the report under its own name. The typed text goes into cRgo_C1 between "cancel"
// and "&Aceptar", and SCOPED_TRACE labels any failure with the case. Case "Mixed" expects "Mini
// abastos" too, so the text may occur anywhere in the name, not only at its start. Case "Accented"
// types ñandú as UTF-8 and expects both the small and the capital CP850 spellings.
TEST(NameCriteria, CustomersWhateverTheCase) {
    const struct {
        const char* name;
        const char* typed;  // UTF-8, as a person types it
        std::set<std::string> codes;
    } cases[] = {
        {"Mixed", "Abastos", {"00000001", "00000002", "00000003"}},
        {"Small", "abastos el", {"00000002"}},
        {"Accented", "\xC3\xB1" "and\xC3\xBA", {"00000004", "00000005"}},
        {"Capitals", "BODEGA", {"00000005", "00000006"}},
        {"None", "Charcuteria", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = report_test::run(std::string("NameCriteria.") + c.name, customersStore, "INFCLIEN()",
                                    {"tab", "cancel", std::string("type cRgo_C1 \"") + c.typed + "\"",
                                     "press &Aceptar", "close-preview", "press &Salir"});
        // The run must end with status 0 before its listing is compared; stderr and the transcript
        // are shown when it does not.
        ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
        // Case "None" expects an empty set: no detail line at all.
        EXPECT_EQ(listedCodes(r.dump()), c.codes) << r.dump();
    }
}

// INFCXP: overdue documents of the suppliers whose name holds the text.
void suppliersStore(const std::filesystem::path& root) {
    report_test::writeBase(root);
    // The exchange rate 40 in CONFIG is the same as each document's FAC_CAMBIO.
    report_test::writeTable("CONFIG", {{{"CON_CAMBIO", N(40)}}});
    report_test::writeTable("QZPRO", {{{"CLI_CODIGO", T("00000001")}, {"CLI_NOMBRE", T("Distribuidora Canaima")}},
                                      {{"CLI_CODIGO", T("00000002")}, {"CLI_NOMBRE", T("BRAVO")}}});
    report_test::writeTable("QZCLI", {});
    report_test::writeTable("QZVEN", {});
    for (const char* t : {"QZINV", "QZGRU", "QZMARCA", "QZALM", "QZSUBGRU", "QZFACP", "QZRECC", "QZRECP",
                          "QZORD", "QZBEN", "QZBCO", "QZCLICLA", "QZZONA"})
        report_test::writeTable(t, {});
    // The two documents differ only in number and party. Both are issued 1 March, due 10 March,
    // pending, with net 100 and nothing paid, so only the supplier name can tell them apart.
    auto doc = [](const char* numero, const char* party) {
        return Row{{"FAC_TIPO", T("FC")},         {"FAC_NUMERO", T(numero)},        {"FAC_CODCLI", T(party)},
                   {"FAC_FECHA", D(2024, 3, 1)},  {"FAC_FECHAV", D(2024, 3, 10)},   {"FAC_DIAS", N(0)},
                   {"FAC_ESTADO", T("P")},        {"FAC_NETO", N(100)},             {"FAC_PAGADO", N(0)},
                   {"FAC_CAMBIO", N(40)}};
    };
    report_test::writeTable("QZCOM", {doc("00000011", "00000001"), doc("00000012", "00000002")});
    report_test::writeTable("QZFAC", {});
}

TEST(NameCriteria, OverduePayablesOfOneSupplier) {
    // The issue range covers March and the cut-off of 31/03/2024 falls after the due date.
    // "Canaima" in mixed case should select supplier 00000001 ("Distribuidora Canaima") and leave
    // out 00000002 ("BRAVO").
    Result r = report_test::run("NameCriteria.Cxp", suppliersStore, "INFCXP()",
                                {"type cRgo_I3 01/03/2024", "type cRgo_F3 31/03/2024", "type cRgo_C1 31/03/2024",
                                 "type cRgo_C2 Canaima", "press &Aceptar",
                                 "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // Document 00000011 belongs to the matching supplier; 00000012 belongs to BRAVO.
    EXPECT_NE(d.find("00000011"), std::string::npos) << d;
    EXPECT_EQ(d.find("00000012"), std::string::npos) << d;
}

// INFPROVE: the supplier directory by name.
TEST(NameCriteria, SupplierDirectory) {
    // The same store, with the name typed all in small letters; only supplier 00000001 may be
    // listed.
    Result r = report_test::run("NameCriteria.Prove", suppliersStore, "INFPROVE()",
                                {"type cRgo_C1 canaima", "press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_EQ(listedCodes(r.dump()), std::set<std::string>{"00000001"}) << r.dump();
}

}  // namespace
