// The income-tax withholding lists, the annual certificate, the monthly
// withholding file CRET.XML, the Z-closing sales book and the VAT
// withholding vouchers, end to end on a small store of March 2024.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "tests/support/recompute.h"
#include "tests/tax/fixture.h"

namespace {

using namespace tax_fixture;
using report_test::Sheet;

// Reads the whole file in binary mode, so the CRLF line ends and the trailing 0x1A byte of
// CRET.XML reach the comparisons unchanged. A file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- the store ------------------------------------------------------------------------

Row withholding(xb::Value fecha, const char* codpro, const char* tipdoc, const char* numdoc,
                const char* numcbt, const char* codtar, double sujeto, double porcen, double ret) {
    // Builds one QZRETCXP row. The date is passed as a ready value so that the store can hold rows
    // of February, of another year and of April beside the March ones.
    return {{"RXP_FECHA", fecha},        {"RXP_CODPRO", T(codpro)}, {"RXP_TIPDOC", T(tipdoc)},
            {"RXP_NUMDOC", T(numdoc)},   {"RXP_NUMCBT", T(numcbt)}, {"RXP_CODTAR", T(codtar)},
            {"RXP_MTOSUJ", N(sujeto)},   {"RXP_PORCEN", N(porcen)}, {"RXP_MTORET", N(ret)}};
}

// Builds one RETENC row with a fixed supplier, address and period (March 2024) and a 16 % rate.
// IVA_NETO is base times 1.16 and IVA_IMPTO is base times 0.16. For example, base 100 gives 116
// and 16, the figures the printed voucher expects. base 200 gives a net of 232.
Row voucher(const char* numtra, xb::Value emi, xb::Value pag, const char* tipdoc, const char* docpag,
            const char* numfis, const char* afecta, double base, double retiva) {
    // IVA_FCHPAG may be an empty date. The tests expect the voucher then to show its issue date. A
    // payment date in another month gives the voucher that month.
    return {{"IVA_NUMTRA", T(numtra)},   {"IVA_FCHEMI", emi},          {"IVA_FCHPAG", pag},
            {"IVA_INICIO", D(2024, 3, 1)}, {"IVA_FIN", D(2024, 3, 31)},  {"IVA_RIF", T("J-40000001-1")},
            {"IVA_CONTRI", T("PROVEEDOR UNO C.A.")}, {"IVA_DIR1", T(" Av. Bolivar ")},
            {"IVA_DIR2", T("Local 3")},  {"IVA_DIR3", T("Caracas")},   {"IVA_DIR4", T("")},
            {"IVA_TIPDOC", T(tipdoc)},   {"IVA_DOCPAG", T(docpag)},    {"IVA_NUMFIS", T(numfis)},
            {"IVA_NUMCON", T("00-77")},  {"IVA_AFECTA", T(afecta)},    {"IVA_NETO", N(base * 1.16)},
            {"IVA_EXENTO", N(0)},        {"IVA_BASE", N(base)},        {"IVA_PORCEN", N(16)},
            {"IVA_IMPTO", N(base * 0.16)}, {"IVA_RETIVA", N(retiva)}};
}

// The tables and settings laid on top of the fixture store. The defaults give a complete setup.
// Each test turns off or changes one member to reach a single branch of the program.
struct Extra {
    // cxp goes to QZRETCXP, cxc to QZRETCXC, z to REPORTZ, and vouchers to the RETENC table named
    // after the user.
    std::vector<Row> cxp, cxc, z, vouchers;
    bool voucherIndex = true;   // RETENC00.NTX written
    bool vouchersTable = true;  // RETENC00.DBF written
    bool kvrtxt = true;         // \VURUZORE\KVRTXT exists
    // Left empty, nothing is appended to the settings file, and the Z book's title ends after
    // "SERIAL:".
    std::string serial;         // SERIALIMP in the settings file
    // Also names the vouchers table, so "0/" looks for RETENC0/. Any value other than "00"
    // rewrites the user line in the settings file.
    std::string user = "00";
    bool oldArc = false;        // an earlier ARC00.DBF without its index
};

// The shared data set. Every expected row, total and file byte in the tests below is traced from
// these values.
Extra standardExtra() {
    Extra e;
    // Seven rows fall on 5 to 11 March 2024. The rows of 20 February 2024, 10 March 2023 and 12
    // April 2024 fall outside March, and only the annual certificate picks up the 2024 ones. The
    // 999JS rate code has no QZTABRET entry, the "ABC" document number is not numeric, and the XX
    // type lies outside "FCCRDBAN".
    e.cxp = {
        withholding(D(2024, 3, 5), "00000101", "FC", "00002001", "00000010", "053JS", 1000, 2, 20),
        withholding(D(2024, 3, 6), "00000101", "OP", "00003001", "00003001", "002NS", 500, 3, 15),
        withholding(D(2024, 3, 7), "00000102", "FC", "00009999", "00000011", "053JN", 300, 1, 3),
        withholding(D(2024, 3, 8), "00000101", "DB", "00002002", "00000012", "053JS", 200, 5, 10),
        withholding(D(2024, 3, 9), "00000109", "FC", "00002004", "00000013", "999JS", 200, 5, 10),
        withholding(D(2024, 3, 10), "00000103", "FC", "ABC", "00000014", "053JS", 100, 2, 2),
        withholding(D(2024, 3, 11), "00000201", "OP", "00003003", "00003003", "002NS", 400, 3, 12),
        withholding(D(2024, 2, 20), "00000101", "FC", "00002003", "00000009", "053JS", 800, 2, 16),
        withholding(D(2023, 3, 10), "00000101", "FC", "00002001", "00000008", "053JS", 900, 2, 18),
        withholding(D(2024, 4, 12), "00000101", "XX", "00000001", "00000015", "053JS", 50, 2, 1),
    };
    // Three receivable withholdings. The tests expect 00000123 to be an unknown customer, and only
    // 00000001 to lie in the range typed by the receivables test.
    e.cxc = {
        {{"RXC_FECHA", D(2024, 3, 4)}, {"RXC_CODCLI", T("00000001")}, {"RXC_TIPDOC", T("FC")},
         {"RXC_NUMDOC", T("00000998")}, {"RXC_NUMREC", T("R0000001")}, {"RXC_MTOSUJ", N(100)},
         {"RXC_PORCEN", N(2)}, {"RXC_MTORET", N(2)}},
        {{"RXC_FECHA", D(2024, 3, 6)}, {"RXC_CODCLI", T("00000123")}, {"RXC_TIPDOC", T("FC")},
         {"RXC_NUMDOC", T("00001002")}, {"RXC_NUMREC", T("R0000002")}, {"RXC_MTOSUJ", N(200)},
         {"RXC_PORCEN", N(3)}, {"RXC_MTORET", N(6)}},
        {{"RXC_FECHA", D(2024, 3, 7)}, {"RXC_CODCLI", T("00000002")}, {"RXC_TIPDOC", T("FC")},
         {"RXC_NUMDOC", T("00001004")}, {"RXC_NUMREC", T("R0000003")}, {"RXC_MTOSUJ", N(300)},
         {"RXC_PORCEN", N(2)}, {"RXC_MTORET", N(6)}},
    };
    // Builds one REPORTZ row: the closing number, its date, the invoice range, and the credit-note
    // range (empty when there were none).
    auto z = [](const char* n, xb::Value d, const char* des, const char* has, const char* cdes,
                const char* chas) {
        return Row{{"CAJ_NUMZZZ", T(n)},   {"CAJ_FCHZZZ", d},     {"CAJ_FACDES", T(des)},
                   {"CAJ_FACHAS", T(has)}, {"CAJ_CREDES", T(cdes)}, {"CAJ_CREHAS", T(chas)}};
    };
    // The first closing number has eight characters and the second only seven. Padded with a
    // blank, "0000001 " sorts before "00000012". This also lets the closing-number filter show
    // that it compares all eight characters.
    e.z = {z("00000012", D(2024, 2, 28), "00000100", "00000150", "", ""),
           z("0000001", D(2024, 3, 1), "00000151", "00000180", "00000005", "00000006")};
    // February's figures: general base 1000 with tax 160, reduced base 100 with tax 8, exempt 50,
    // and an additional-rate base of 10. The book's total 1278 is 1000+160+100+8+10; the exempt 50
    // stays in its own column.
    e.z[0]["CAJ_BIMVTA"] = N(1000);
    e.z[0]["CAJ_TIVAVE"] = N(160);
    e.z[0]["CAJ_BIMRED"] = N(100);
    e.z[0]["CAJ_TIVARE"] = N(8);
    e.z[0]["CAJ_TVTEXE"] = N(50);
    e.z[0]["CAJ_BIMADI"] = N(10);
    // March's credit notes are stored negative and add as they are. Base 500-100 = 400, tax 80-16
    // = 64, total 464.
    e.z[1]["CAJ_BIMVTA"] = N(500);
    e.z[1]["CAJ_TIVAVE"] = N(80);
    e.z[1]["CAJ_BIMCRE"] = N(-100);
    e.z[1]["CAJ_TIVANC"] = N(-16);
    // Written out of date order: the index puts the 5th before the 6th.
    e.vouchers = {
        voucher("2", D(2024, 3, 6), xb::Value::emptyDate(), "DB", "00002002", "", "00002001", 200, 24),
        voucher("1", D(2024, 3, 5), D(2024, 3, 7), "FC", "00002001", "F0002001", "", 100, 12),
        voucher("10", D(2024, 3, 8), D(2024, 4, 2), "CR", "00002003", "", "00002001", 50, 6),
        voucher("", D(2024, 3, 9), xb::Value::emptyDate(), "FC", "00002005", "F0002005", "", 10, 1.2),
        voucher("25", D(2024, 3, 10), D(2024, 3, 12), "FC", "00002006", "F0002006", "", 20, 2.4),
    };
    // Returns by value, so each test may change its own copy freely.
    return e;
}

// The fixture store with the extra parties these tests need. It is built anew on each call, so no
// test sees another's changes.
Store store() {
    Store s = standardStore();
    // The first supplier's person type; the certificate prints "Juridica Residente" for it.
    s.suppliers[0]["CLI_TIPPER"] = T("J");
    // A supplier whose RIF holds a dot, an underscore, a space and dashes. The expected data sheet
    // keeps "J40_00 0003", and CRET.XML expects "J40000003".
    s.suppliers.push_back({{"CLI_CODIGO", T("00000103")}, {"CLI_NOMBRE", T("TERCERO S.A.")},
                           {"CLI_RIF", T("J.40_00 0003-3")}});
    // A payee with the same code and RIF as the first supplier, so the payment orders get a block
    // of their own. Its name holds a CP850 byte, which the lists and the certificate expect
    // converted to UTF-8. It is non-resident, unlike the supplier.
    s.payees.push_back({{"BEN_CODIGO", T("00000101")}, {"BEN_NOMBRE", T("PROVEEDOR UNO PAGOS \xA5")} /* CP850 */,
                        {"BEN_RIF", T("J-40000001-1")}, {"BEN_TIPPER", T("J")}, {"BEN_RESIDE", T("N")}});
    // Control numbers of the purchases. The lists show "00-12345" for invoice 00002001.
    s.purchases[0]["FAC_NUMCON"] = T("00-12345");
    s.purchases[1]["FAC_NUMCON"] = T("ABC");
    // A payment order with an empty reference. The data sheet then shows "No.orden pag:00003003"
    // instead of a reference.
    s.payOrders.push_back({{"ORD_NUMERO", T("00003003")}, {"ORD_CODIGO", T("00000201")},
                           {"ORD_FECHA", D(2024, 3, 11)}, {"ORD_REFERE", T("")},
                           {"ORD_NUMCON", T("")}});
    return s;
}

// Called after write(), because it appends to and rewrites the settings file that write() creates.
// It also removes an index that writeTable has just written.
void writeExtra(const Extra& e, const std::filesystem::path& drive) {
    report_test::writeTable("QZRETCXP", e.cxp);
    report_test::writeTable("QZRETCXC", e.cxc);
    report_test::writeTable("REPORTZ", e.z);
    // Rate codes mapped to concept codes. 053JS and 053JN share 053, so the grouped list shows two
    // 053 groups. 999JS is left out, so its concept comes out empty.
    report_test::writeTable("QZTABRET", {{{"TBR_CODTAR", T("053JS")}, {"TBR_CODIGO", T("053")}},
                                         {{"TBR_CODTAR", T("053JN")}, {"TBR_CODIGO", T("053")}},
                                         {{"TBR_CODTAR", T("002NS")}, {"TBR_CODIGO", T("002")}}});
    // Concept descriptions. The tests expect 053 titled SERVICIOS and 002 titled HONORARIOS.
    report_test::writeTable("QZCONRET",
                            {{{"CTR_NUMERA", T("05")}, {"CTR_LITERA", T("3")}, {"CTR_DESCRI", T("SERVICIOS")}},
                             {{"CTR_NUMERA", T("00")}, {"CTR_LITERA", T("2")}, {"CTR_DESCRI", T("HONORARIOS")}}});
    // The table takes the user code in its name, so a changed user reads another file.
    if (e.vouchersTable) report_test::writeTable("RETENC" + e.user, e.vouchers);
    // Removes only the index, leaving the table, to test reading in record order.
    if (!e.voucherIndex)
        std::filesystem::remove(drive / "VURUZORE/KVRTEM" / ("RETENC" + e.user + ".NTX"));
    // Without this folder, CRET.XML has nowhere to go, and the generation ends in the error box.
    if (e.kvrtxt) std::filesystem::create_directories(drive / "VURUZORE/KVRTXT");
    // Appended with a CRLF in binary mode, so the line joins the settings file in its own
    // line-ending style.
    if (!e.serial.empty()) {
        std::ofstream ini(drive / "VURUZORE/exe/VURUZORE.Ini", std::ios::binary | std::ios::app);
        ini << "SERIALIMP=" << e.serial << "\r\n";
    }
    // Replaces the 12 characters of "Idusuario=00". The settings file must hold that text: if find
    // returns npos, std::string::replace throws std::out_of_range.
    if (e.user != "00") {
        // Another user code in the settings file.
        const auto p = drive / "VURUZORE/exe/VURUZORE.Ini";
        std::string ini = slurp(p);
        const auto at = ini.find("Idusuario=00");
        ini.replace(at, 12, "Idusuario=" + e.user);
        std::ofstream(p, std::ios::binary) << ini;
    }
    // An ARC00.DBF without its index, left from an earlier run. The certificate test expects it to
    // be emptied and to get ARC00.CDX.
    if (e.oldArc) {
        dbf::Table::create((drive / "VURUZORE/KVRTEM/ARC00.DBF").string(),
                           {{"CODPRO", 'C', 8, 0}, {"NOMBRE", 'C', 45, 0}});
    }
}

// Each run builds the extended store, writes it, and then writes the extras into the run's drive.
// The order matters because writeExtra edits the settings file that write() creates.
report_test::Result runWith(const std::string& name, const Extra& e, const std::string& entry,
                            const std::vector<std::string>& script) {
    const Store s = store();
    return report_test::run(
        name,
        [&](const std::filesystem::path& drive) {
            write(s, drive);
            writeExtra(e, drive);
        },
        entry, script);
}

// The period fields typed first in most scripts: the whole of March 2024.
const std::vector<std::string> kMarch = {"type cRgo_I1 01/03/2024", "type cRgo_F1 31/03/2024"};

// Takes the head by value and appends the tail, so kMarch itself is never changed.
std::vector<std::string> script(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---- CRET.XML -------------------------------------------------------------------------------

std::string record(const std::string& rif, const std::string& doc, const std::string& ctl,
                   const std::string& conceptCode, const std::string& amount, const std::string& pct) {
    // One CRET.XML line. The document and control numbers are joined with no tab between them, an
    // empty field follows them, and the line ends with a tab. For example, r1 is "J400000011",
    // tab, "000000200100000000", two tabs, "053", tab, an amount right-aligned in 15 places, tab,
    // " 2.00", tab.
    return rif + "\t" + doc + ctl + "\t\t" + conceptCode + "\t" + amount + "\t" + pct + "\t";
}

// The declaration ends in CRLF, as does the last record line, and a 0x1A byte closes the file.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";
// The RIF loses its dashes, the document number is padded to ten digits, the control number is all
// zeros, the amount is 15 wide and the percentage 5 wide.
const std::string r1 = record("J400000011", "0000002001", "00000000", "053", "        1000.00", " 2.00");
const std::string r2 = record("J400000011", "0000003001", "00000000", "002", "         500.00", " 3.00");
// The second supplier has no RIF, so its code takes the RIF's place.
const std::string r3 = record("00000102", "0000009999", "00000000", "053", "         300.00", " 1.00");

// Runs the generator three times, from 5 March to the 5th, 6th and 7th in turn, giving one, two
// and three records.
TEST(WithholdingFile, BytesForOneTwoAndThreeWithholdings) {
    struct Case {
        const char* to;
        std::string records;
    };
    // Voucher-number order: 00000010, 00000011, then the payment order 00003001.
    const std::vector<Case> cases = {{"05/03/2024", r1}, {"06/03/2024", r1 + r2}, {"07/03/2024", r1 + r3 + r2}};
    // Counts the runs so that each one gets its own folder name.
    int n = 0;
    for (const auto& c : cases) {
        auto r = runWith("cret_" + std::to_string(++n), standardExtra(), "INFRTCP1()",
                         {"type cRgo_I1 05/03/2024", std::string("type cRgo_F1 ") + c.to,
                          "press &Generar XML", "answer ok"});
        ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
        // KVRTXT lies in the run's drive, beside the output folder and not inside it.
        const auto folder = r.out.parent_path() / "drive/VURUZORE/KVRTXT";
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(folder))
            names.push_back(f.path().filename().string());
        // Only CRET.XML may be in the folder; no temporary or second file is left behind.
        ASSERT_EQ(names, std::vector<std::string>{"CRET.XML"});
        EXPECT_EQ(slurp(folder / "CRET.XML"), kDecl + c.records + "\r\n" + "\x1A") << c.to;
        EXPECT_NE(r.transcript.find("wait window [Por Favor Espere]: Generando: \\VURUZORE\\KVRTXT\\CRET.XML "),
                  std::string::npos);
        EXPECT_NE(r.transcript.find("box info [IMPORTANTE]: Archivo Generado Sastifactoriamente.:"
                                    "\\VURUZORE\\KVRTXT\\CRET.XML "),
                  std::string::npos);
        // Success closes the dialog.
        EXPECT_NE(r.transcript.find("dialog closed: Declaracion Mensual"), std::string::npos);
    }
}

// The whole of March. The same records are written to the check sheet RTLISRL.XLS and to the file,
// and the test compares both.
TEST(WithholdingFile, RecordsOfTheMonthMatchTheCheckSheet) {
    auto r = runWith("cret_month", standardExtra(), "INFRTCP1()",
                     script(kMarch, {"press &Salida a Excel", "press &Generar XML", "answer ok"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string file = slurp(r.out.parent_path() / "drive/VURUZORE/KVRTXT/CRET.XML");
    const std::string r4 = record("J400000011", "0000002002", "00000000", "053", "         200.00", " 5.00");
    // The unknown supplier with rate 999JS gives "J-0000000000" and an empty concept code.
    const std::string r5 = record("J-0000000000", "0000002004", "00000000", "", "         200.00", " 5.00");
    // The "ABC" document number becomes ten zeros.
    const std::string r6 = record("J40000003", "0000000000", "00000000", "053", "         100.00", " 2.00");
    const std::string r7 = record("V111111111", "0000003003", "00000000", "002", "         400.00", " 3.00");
    // Voucher-number order: 00000010 to 00000014, then payment orders 00003001 and 00003003. The
    // February, 2023 and April rows are left out.
    EXPECT_EQ(file, kDecl + r1 + r3 + r4 + r5 + r6 + r2 + r7 + "\r\n" + "\x1A");

    Sheet s(r.out / "RTLISRL.XLS");
    EXPECT_EQ(s.row(4, 6), "RIF RETEN. |Nro Factura|Nro Control|Codigo Concepto|Monto Operacion|Porcentaje Retencion");
    EXPECT_EQ(s.row(5, 6), "J400000011|0000002001|00000000|053|1000|2");
    EXPECT_EQ(s.row(9, 6), "J40000003|0000000000|00000000|053|100|2");
    EXPECT_EQ(s.row(11, 6), "V111111111|0000003003|00000000|002|400|3");
    EXPECT_EQ(txt(s, 12, 1), "<none>");
    EXPECT_EQ(txt(s, 13, 4), "Totales..:");
    // The sum starts at row 3, above the first data row at 5, and ends one row past the last
    // record at 11.
    EXPECT_EQ(s.formula(13, 5), "SUM(E3:E12)");
    EXPECT_EQ(txt(s, 2, 6), "PERIODO:202403");
    EXPECT_EQ(s.header(), "&CRetenciones Mensual ISRL CXP  en  Excel&");
}

// No withholdings in May.
TEST(WithholdingFile, NothingToWriteAsksWhetherToGoOn) {
    // "Yes" goes back to the dialog, "No" closes it; no file either way.
    auto r = runWith("cret_none", standardExtra(), "INFRTCP1()",
                     {"type cRgo_I1 01/05/2024", "type cRgo_F1 31/05/2024", "press &Generar XML",
                      "answer yes", "press &Generar XML", "answer no"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_FALSE(std::filesystem::exists(r.out.parent_path() / "drive/VURUZORE/KVRTXT/CRET.XML"));
    std::size_t boxes = 0;
    // The first search matches the whole question text. The next searches match only the box
    // prefix from one past the previous hit, so each box is counted once.
    for (std::size_t p = r.transcript.find("box yesno [Aviso de Error]: \xC2\xBF" "Archivo txt no se pudo genera  Desea Continuar ?");
         p != std::string::npos; p = r.transcript.find("box yesno [Aviso de Error]", p + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2u) << r.transcript;
    // Nothing to write means the wait window for generating never opens.
    EXPECT_EQ(r.transcript.find("wait window"), std::string::npos);
}

// With data but no folder, the wait window appears, then the error box, and never the success box.
TEST(WithholdingFile, MissingFolderIsAFailure) {
    Extra e = standardExtra();
    e.kvrtxt = false;
    auto r = runWith("cret_nofolder", e, "INFRTCP1()",
                     script(kMarch, {"press &Generar XML", "answer no"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("wait window"), std::string::npos);
    EXPECT_NE(r.transcript.find("box yesno [Aviso de Error]"), std::string::npos);
    EXPECT_EQ(r.transcript.find("IMPORTANTE"), std::string::npos);
}

// ---- the withholding lists ------------------------------------------------------------------

TEST(WithholdingLists, PayablesInDateOrderAndByNumber) {
    // Prints first, then writes the sheet, in date order.
    auto r = runWith("rtcxp", standardExtra(), "INFRTCXP()",
                     script(kMarch, {"press &Aceptar", "close-preview", "press Salida a &Excel",
                                     "press &Salir"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("Nro  COMPROBANTE     NOMBRE O RAZON SOCIAL    R.I.F."), std::string::npos);
    // The printed line of voucher 00000010 shows zero in every amount column and its percentage at
    // the end. The last running total sums the month's percentages: 2+3+1+5+5+2+3 = 21.
    const std::string zero = str(0, 12, 2);
    EXPECT_EQ(lineStarting(d, "  5 00000010"),
              "  5 00000010 FC PROVEEDOR UNO C.A.      J-40000001-1 " + zero + " " + zero + " " + zero +
                  " " + zero + "  0.00%    " + zero + "   0.00%         2.00");
    // Percentages summed in the last running total.
    EXPECT_NE(d.find(str(21, 12, 2) + "\n"), std::string::npos) << d;

    // The sheet holds the same March rows in date order, starting at row 5.
    Sheet s(r.out / "RTISRLCP.xls");
    EXPECT_EQ(txt(s, 2, 1), "Listado Retencion ISRL CXP Ordenado Por Fecha.");
    EXPECT_EQ(s.row(4, 9), "FECHA|Nro COMPROBANTE.|NOMBRE O RAZON SOCIAL|R.I.F|%|Sujeto|RET.ISRL.|Tp Numero Documento|Numero Control");
    EXPECT_EQ(s.row(5, 9), "05/03/2024|00000010|" + pad("PROVEEDOR UNO C.A.", 40) +
                               "|J-40000001-1|2|1000|20|FC  00002001|00-12345");
    // A payment order: the payee and the order's reference.
    EXPECT_EQ(s.row(6, 9), "06/03/2024|00003001|PROVEEDOR UNO PAGOS \xC3\x91" + std::string(19, ' ') +
                               "|J-40000001-1|3|500|15|OP  00003001|REF00001");
    // No RIF: the code; document not found: no control number.
    EXPECT_EQ(s.row(7, 9), "07/03/2024|00000011|" + pad("PROVEEDOR DOS", 40) + "|00000102|1|300|3|FC  00009999");
    // A supplier in neither table: "No registrado" and a zero RIF.
    EXPECT_EQ(s.row(9, 4), "09/03/2024|00000013|No registrado            |J-0000000000");
    EXPECT_EQ(txt(s, 13, 5), "Totales..:");
    // Sujeto sums to 2700 and the withheld amounts to 72; LibreOffice checks this in its own test
    // below.
    EXPECT_EQ(s.formula(13, 6), "SUM(F3:F12)");
    EXPECT_EQ(s.formula(13, 7), "SUM(G3:G12)");
    EXPECT_EQ(s.header(), "&CRetenciones ISRL CXP  en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");

    // After "&Ordenar": voucher-number order from the first voucher; the
    // dialog's title keeps its caption.
    auto n = runWith("rtcxp_numero", standardExtra(), "INFRTCXP()",
                     script(kMarch, {"press &Ordenar", "press &Aceptar", "close-preview",
                                     "press Salida a &Excel", "press &Salir"}));
    ASSERT_EQ(n.status, 0) << n.stderrText << n.transcript;
    const std::string nd = n.dump();
    EXPECT_LT(nd.find(" 10 00000014 FC"), nd.find("  6 00003001 OP"));
    EXPECT_LT(nd.find("  6 00003001 OP"), nd.find(" 11 00003003 OP"));
    Sheet t(n.out / "RTISRLCP.xls");
    EXPECT_EQ(txt(t, 2, 1), "Listado Retencion ISRL CXP Ordenado por Numero");
    // The seven March vouchers in ascending number order.
    const char* numbers[] = {"00000010", "00000011", "00000012", "00000013", "00000014", "00003001", "00003003"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(txt(t, 5 + i, 2), numbers[i]);
    // The dialog title keeps the date-order caption even after the order changed.
    EXPECT_NE(n.transcript.find("dialog closed: Listado de Retencion ISRL CXP :Ordenado Por Fecha."),
              std::string::npos);
}

// The data sheet and the printed list drop the RIF's dashes and dots but keep the other
// characters.
TEST(WithholdingLists, DataSheetStripsTheRif) {
    auto r = runWith("rtcx1", standardExtra(), "INFRTCX1()",
                     script(kMarch, {"press &Aceptar", "close-preview", "press Salida a &Excel",
                                     "press &Salir"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(lineStarting(r.dump(), " 10 00000014 FC TERCERO S.A.            J40_00 0003").size(), 0u) << r.dump();
    EXPECT_NE(lineStarting(r.dump(), "  9 00000013 FC No registrado           J0000000000").size(), 0u);
    Sheet s(r.out / "RTI_DATOS.xls");
    EXPECT_EQ(s.row(4, 7), "ID|RIF|FACTURA|CONTROL|CONCEPTO|MONTO|PORCENTAJE");
    EXPECT_EQ(s.row(5, 7), "1|J400000011|00002001|00-12345|053|1000|2");
    // For a payment order, the invoice column holds its reference and the control column is eight
    // blanks.
    EXPECT_EQ(s.row(6, 7), "2|J400000011|REF00001|        |002|500|3");
    EXPECT_EQ(s.row(9, 7), "5|J-0000000000|00002004|        |999|200|5");
    EXPECT_EQ(s.row(10, 2), "6|J40_00 0003");
    EXPECT_EQ(s.row(11, 3), "7|V111111111|No.orden pag:00003003");
}

// Goes straight to the sheet; no printed page is expected.
TEST(WithholdingLists, GroupedByRateWithConceptAndPersonType) {
    auto r = runWith("rcxpd", standardExtra(), "INFRCXPD()",
                     script(kMarch, {"press &Aceptar", "press Salida a &Excel", "press &Salir"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_TRUE(r.dumps.empty());
    Sheet s(r.out / "RTCXPD.xls");
    // Groups follow the concept code: 002 first, then the two 053 rate codes (053JN before 053JS),
    // then 999.
    EXPECT_EQ(txt(s, 6, 1), "002 " + pad("HONORARIOS", 80));
    EXPECT_EQ(txt(s, 7, 1), "Persona Natural Domiciliado ");
    EXPECT_EQ(txt(s, 8, 2), "00003001");
    EXPECT_EQ(txt(s, 9, 2), "00003003");
    EXPECT_EQ(txt(s, 11, 5), "Totales..: 002NS          8");
    EXPECT_EQ(s.formula(11, 6), "SUM(F8:F10)");
    // Two rate codes with the same conceptCode: two groups.
    EXPECT_EQ(txt(s, 12, 1), "053 " + pad("SERVICIOS", 80));
    EXPECT_EQ(txt(s, 13, 1), "Persona Juridica No Domiciliado ");
    EXPECT_EQ(txt(s, 16, 5), "Totales..: 053JN         14");
    EXPECT_EQ(txt(s, 17, 1), "053 " + pad("SERVICIOS", 80));
    EXPECT_EQ(txt(s, 18, 1), "Persona Juridica Domiciliado ");
    EXPECT_EQ(s.formula(23, 7), "SUM(G19:G22)");
    // A code missing from the concepts: the code alone.
    EXPECT_EQ(txt(s, 24, 1), "999 ");
    EXPECT_EQ(txt(s, 28, 5), "Totales..: 999JS ");
    EXPECT_EQ(s.formula(28, 6), "SUM(F26:F27)");
    // Grand totals over all seven March rows. Sujeto: 1000+500+300+200+200+100+400 = 2700.
    // Withheld: 20+15+3+10+10+2+12 = 72.
    EXPECT_EQ(s.row(30, 7), "||||Totales General.:|2700|72");
}

// Typing 123 is padded to eight digits. The unknown code raises a question box; answering No keeps
// the focus in the field. Typing 1 then becomes 00000001.
TEST(WithholdingLists, ReceivablesForACustomerRange) {
    // 123 typed becomes 00000123, unknown: answered No, the focus stays.
    auto r = runWith("rtcxc", standardExtra(), "INFRTCXC()",
                     script(kMarch, {"type cRgo_I2 123", "tab", "answer no", "expect-focus cRgo_I2",
                                     "type cRgo_I2 1", "tab", "expect-text cRgo_I2 00000001",
                                     "type cRgo_F2 00000001", "tab", "press &Aceptar", "close-preview",
                                     "press Salida a &Excel", "press &Salir"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_NE(r.transcript.find("El Cliente numero: 00000123 No Existe\n  \xC2\xBF" "Desea Seleccionar del Catalogo de Cliente?"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.dump().find("Nro  RECIBO     NOMBRE O RAZON SOCIAL"), std::string::npos);
    EXPECT_NE(lineStarting(r.dump(), "  4 R0000001 FC ALFA C.A.").size(), 0u) << r.dump();
    // R0000003 belongs to customer 00000002, outside the range, so it is not printed.
    EXPECT_EQ(lineStarting(r.dump(), "  7 R0000003"), "");
    Sheet s(r.out / "RTISRLCC.xls");
    EXPECT_EQ(txt(s, 4, 2), "Nro RECIBO.");
    EXPECT_EQ(s.row(5, 9), "04/03/2024|R0000001|" + pad("ALFA C.A.", 40) + "|J-31234567-8   |2|100|2|FC  00000998|00-00001");
    // The single customer gives a single detail row.
    EXPECT_EQ(txt(s, 6, 1), "<none>");
    EXPECT_EQ(s.header(), "&CRetenciones ISRL CxC  en  Excel&");
}

// ---- the annual certificate ---------------------------------------------------------------

TEST(AnnualCertificate, OneBlockPerPartyAndClass) {
    // Typing the from date fills in the same day as the to date and disables that field. The
    // printed list covers that one day, while the sheet covers the whole year of the date.
    Extra e = standardExtra();
    e.oldArc = true;  // an earlier table without its index: emptied, indexed
    auto r = runWith("arcp", e, "INFARCP()",
                     {"type cRgo_I1 05/03/2024", "tab", "expect-text cRgo_F1 05/03/2024",
                      "expect-disabled cRgo_F1", "press &Aceptar", "close-preview",
                      "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The printed list: the one day of the from date.
    EXPECT_NE(lineStarting(r.dump(), "  5 00000010 FC").size(), 0u);
    EXPECT_EQ(lineStarting(r.dump(), "  6 00003001"), "");
    const auto kvrtem = r.out.parent_path() / "drive/VURUZORE/KVRTEM";
    EXPECT_TRUE(std::filesystem::exists(kvrtem / "ARC00.CDX"));

    // One block per party and person class. The months are rows 8 to 19, January to December.
    Sheet s(r.out / "ARC_001.xls");
    EXPECT_EQ(txt(s, 2, 1), "Borrador ARC de Retenciones de Impuesto sobre la Renta ");
    EXPECT_EQ(txt(s, 3, 1), "Periodo Anual Desde: 01/01/2024 Hasta: 31/12/2024");
    EXPECT_EQ(txt(s, 5, 1), "NOMBRE: " + pad("PROVEEDOR UNO C.A.", 45) + " RIF/CI: J-40000001-1");
    EXPECT_EQ(txt(s, 6, 1), "TIPO PERSONA:  Juridica Residente");
    EXPECT_EQ(s.row(7, 7), "|MESES|MONTO SUJETO|IMPTO. RETENIDO|ACUMULADO|IMPTO  ACUM.|No DOC");
    // February, then March with the invoice and the debit note; the other
    // year stays out.
    EXPECT_EQ(num(s, 9, 3), 800);
    EXPECT_EQ(num(s, 9, 4), 16);
    // March adds invoice 00002001 (1000, 20) and the debit note (200, 10): 1200 and 30 from 2
    // documents. The 2023 row stays out.
    EXPECT_EQ(num(s, 10, 3), 1200);
    EXPECT_EQ(num(s, 10, 4), 30);
    EXPECT_EQ(num(s, 10, 7), 2);
    EXPECT_EQ(num(s, 8, 3), 0);
    // Running sums: the first month is C8 alone, and each later month adds its own amount to the
    // month above.
    EXPECT_EQ(s.formula(8, 5), "C8");
    EXPECT_EQ(s.formula(9, 5), "E8+C9");
    EXPECT_EQ(s.formula(19, 6), "F18+D19");
    EXPECT_EQ(rtrim(txt(s, 22, 2)).substr(0, 33), "Firma y Sello Agente de Retencion");
    EXPECT_EQ(txt(s, 22, 2).substr(txt(s, 22, 2).size() - 10), "         1");
    // The payment orders of the same supplier: a block of their own, from
    // the payees.
    // The name converted from the OEM code page.
    EXPECT_EQ(txt(s, 35, 1),
              "NOMBRE: PROVEEDOR UNO PAGOS \xC3\x91" + std::string(24, ' ') + " RIF/CI: J-40000001-1");
    EXPECT_EQ(txt(s, 36, 1), "TIPO PERSONA:  Juridica No Residente");
    EXPECT_EQ(num(s, 40, 3), 500);
    // The party in neither table, and a type outside "FCCRDBAN" in a row of
    // its own.
    EXPECT_EQ(txt(s, 95, 1), "NOMBRE: " + pad("No Registrado", 45) + " RIF/CI: " + std::string(12, ' '));
    // The XX row gets a block of its own for the same supplier; its April amount is 50.
    EXPECT_EQ(txt(s, 185, 1), "NOMBRE: " + pad("PROVEEDOR UNO C.A.", 45) + " RIF/CI: J-40000001-1");
    EXPECT_EQ(num(s, 191, 3), 50);  // April
    EXPECT_EQ(txt(s, 211, 1), "<none>");
    EXPECT_EQ(s.header(), "&CBorrador ARC CXP  en  Excel&");
    // Column widths, number formats and borders are fixed by the sheet writer itself, not by the
    // data.
    EXPECT_NEAR(s.width(3), 13.71, 0.01);
    EXPECT_EQ(s.cell(8, 3)->format, "#,##0.00");
    EXPECT_EQ(s.cell(8, 3)->border, "1111");
}

// No withholdings in 2022: the sheet keeps its header and footer and has no rows.
TEST(AnnualCertificate, YearWithoutWithholdingsGivesThePageSetupOnly) {
    auto r = runWith("arcp_empty", standardExtra(), "INFARCP()",
                     {"type cRgo_I1 01/01/2022", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "ARC_001.xls");
    EXPECT_EQ(s.lastRow(), 0);
    EXPECT_EQ(s.header(), "&CBorrador ARC CXP  en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
}

// The user "0/" is refused before any table is opened or created, so no ARC file appears. The
// RETENC table is not written, so it cannot be the cause of the refusal.
TEST(AnnualCertificate, BadUserCodeIsRefusedBeforeAnyTable) {
    Extra e = standardExtra();
    e.user = "0/";
    e.vouchersTable = false;
    auto r = runWith("arcp_baduser", e, "INFARCP()", {"press Salida a &Excel", "press &Salir"});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.hasFile("ARC_001.xls"));
    for (const auto& f : std::filesystem::directory_iterator(r.out.parent_path() / "drive/VURUZORE/KVRTEM"))
        EXPECT_EQ(f.path().filename().string().find("ARC"), std::string::npos);
}

// ---- the Z-closing sales book ----------------------------------------------------------

TEST(ZClosingBook, TwoMonthsWithAndWithoutCreditNotes) {
    // The serial in the settings file goes into the title. The range covers both closings, and
    // March's sorts first.
    Extra e = standardExtra();
    e.serial = "Z1B0001";
    auto r = runWith("rpoz1", e, "INFRPOZ1()",
                     {"type cRgo_I1 01/02/2024", "type cRgo_F1 31/03/2024", "press &Aceptar",
                      "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "REPOZ1.XLS");
    EXPECT_EQ(txt(s, 3, 2), "RIF: J-31234567-8 MAQUINA FISCAL SERIAL:Z1B0001");
    EXPECT_EQ(txt(s, 4, 3), "Desde: 01/02/2024 Hasta: 31/03/2024");
    EXPECT_EQ(txt(s, 6, 1), "<none>");
    EXPECT_EQ(txt(s, 8, 1), "Oper");
    EXPECT_EQ(txt(s, 6, 24), "");
    EXPECT_EQ(s.cell(6, 24)->border, "0010");
    EXPECT_EQ(s.cell(8, 12)->align, 3);
    // In the order of the closing numbers: "0000001 " before "00000012".
    EXPECT_EQ(s.row(9, 17),
              "  1|01/03/2024||VENTAS DEL MES DE MARZO|-|Z1B0001|||0||0000001 |FC:00000151|00000180||NC:00000005 00000006|01|0");
    // Credit notes add as stored.
    EXPECT_EQ(s.row(9, 29).substr(s.row(9, 17).size()), "|464|0|10%|0|400|12%|64|0|0||0|0");
    EXPECT_EQ(txt(s, 10, 4), "VENTAS DEL MES DE FEBRERO");
    EXPECT_EQ(txt(s, 10, 11), "00000012");
    // February had no credit notes, so its credit-note range is empty.
    EXPECT_EQ(txt(s, 10, 15), "");
    // The additional rate adds to the total without a column of its own.
    EXPECT_EQ(s.row(10, 29).substr(s.row(10, 17).size()), "|1278|100|10%|8|1000|12%|160|0|50||0|0");
    EXPECT_EQ(txt(s, 12, 17), "Totales..:");
    EXPECT_EQ(s.formula(12, 18), "SUM(R5:R11)");
    EXPECT_EQ(s.formula(12, 29), "SUM(AC5:AC11)");
    EXPECT_EQ(txt(s, 12, 23), "<none>");
    EXPECT_EQ(s.header(), "&CLibro de Ventas&");
    EXPECT_EQ(s.footer(), "Realizado...Voruzav ");
    EXPECT_EQ(r.transcript.find("start program"), std::string::npos);
}

// The closing-number filter compares all eight characters. "0000001" matches only the
// seven-character closing, padded with a blank; "00000012" matches only the other; "99999999"
// matches neither.
TEST(ZClosingBook, ClosingNumberComparesAllEightCharacters) {
    struct Case {
        const char* typed;
        int rows;
    };
    const std::vector<Case> cases = {{"0000001", 1}, {"00000012", 1}, {"99999999", 0}};
    int n = 0;
    for (const auto& c : cases) {
        auto r = runWith("rpoz1_z" + std::to_string(++n), standardExtra(), "INFRPOZ1()",
                         {"type cRgo_I1 01/02/2024", "type cRgo_F1 31/03/2024",
                          std::string("type cRgo_C1 ") + c.typed, "press &Salida a Excel", "press &Salir"});
        ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
        Sheet s(r.out / "REPOZ1.XLS");
        // The totals row sits right below the matched rows, at row 10 plus their count.
        EXPECT_EQ(txt(s, 10 + c.rows, 17), "Totales..:") << c.typed;
        if (c.rows) EXPECT_EQ(rtrim(txt(s, 9, 11)), c.typed);
        // No serial in the settings: the sheet is written all the same.
        EXPECT_EQ(txt(s, 3, 2), "RIF: J-31234567-8 MAQUINA FISCAL SERIAL:");
    }
}

// ---- the VAT withholding vouchers ----------------------------------------------------------

TEST(Vouchers, PrintedPageWhole) {
    // The sequence range 1 to 2 is compared as numbers, so voucher 10 is left out. Each voucher
    // fills one page, so two vouchers give exactly two pages.
    auto r = runWith("comrt", standardExtra(), "INFCOMRT()",
                     {"type cRgo_I1 1", "type cRgo_F1 2", "press &Aceptar", "close-preview",
                      "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    // The two heads of the number and the date, set closer than the grid's
    // columns, both whole on the row.
    EXPECT_NE(d.find("\n" + std::string(50, ' ') + "NRO COMPROBANTE FECHA\n"), std::string::npos) << d;
    // 1 to 2 compares numbers: 10 is not selected. Index order: 1, then 2.
    EXPECT_NE(d.find("--- page 2 ---"), std::string::npos);
    EXPECT_EQ(d.find("--- page 3 ---"), std::string::npos);
    EXPECT_LT(d.find("2024-03-00000001"), d.find("2024-03-00000002"));
    const std::string money = "9,999,999,999.99";
    // Formats x 16 wide with two decimals and puts a comma before every third digit counted from
    // the right. Blanks are skipped in the count and take no comma. The result keeps the last 16
    // characters, so each comma uses up one blank of padding. For example, 1234 becomes "
    // 1,234.00".
    auto t = [](double x) {
        std::string s = str(x, 16, 2);
        // "9,999,999,999.99" with commas between digits only.
        std::string digits = s.substr(0, s.find('.'));
        std::string out;
        int k = 0;
        for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
            char c = digits[static_cast<std::size_t>(i)];
            if (c != ' ' && k && k % 3 == 0) out.insert(out.begin(), ',');
            out.insert(out.begin(), c);
            if (c != ' ') ++k;
        }
        out += s.substr(s.find('.'));
        return out.substr(out.size() - 16);
    };
    // Voucher 0001: net 116, exempt 0, base 100, rate 16.0, tax 16, withheld 12.
    EXPECT_NE(d.find("0001 05/03/2024 00002001 F0002001                   01-Reg           " + t(116) + " " +
                     t(0) + " " + t(100) + "   16.0   " + t(16) + " " + t(12)),
              std::string::npos)
        << d;
    // A debit note: its number in the debit column and the affected invoice.
    const std::string blank(8, ' ');
    // The debit note: blank invoice and control columns, its number in the debit column, the
    // affected invoice 00002001, and a net of 232 from base 200.
    EXPECT_NE(d.find("0002 06/03/2024 " + blank + " " + blank + " 00002002 " + blank + " 01-Reg  00002001 " +
                     t(232)),
              std::string::npos)
        << d;
    // Each page's total shows only its own voucher, so page one totals 116.
    EXPECT_NE(d.find("                                                             Totales:" + t(116)),
              std::string::npos);
    EXPECT_NE(d.find("A\xC3\xB1o:   2024  /  Mes:  03"), std::string::npos);
    (void)money;

    Sheet s(r.out / "plani.xls");
    EXPECT_EQ(txt(s, 7, 11), "2024-03-00000001");
    EXPECT_EQ(txt(s, 7, 14), "07/03/2024");
    EXPECT_EQ(s.cell(6, 11)->font, "Arial,7,1,u");
    // Year and month come from the voucher's period or payment date, printed with a UTF-8 ñ.
    EXPECT_EQ(txt(s, 12, 13), "A\xC3\xB1o:2024 Mes:03");
    EXPECT_EQ(txt(s, 19, 1), "Av. Bolivar Local 3");
    EXPECT_EQ(s.row(25, 14), "0001|05/03/2024|F0002001|00-77   |        |        |1Reg|        |116|0|100|16|16|12");
    EXPECT_EQ(s.cell(25, 12)->format, "0.0");
    EXPECT_EQ(txt(s, 28, 8), "Total");
    // The second block: no payment date, the issue date.
    EXPECT_EQ(txt(s, 47, 11), "2024-03-00000002");
    EXPECT_EQ(txt(s, 47, 14), "06/03/2024");
    // Each voucher takes 40 rows, so the page breaks fall at 40 and 80.
    EXPECT_EQ(s.breaks(), (std::vector<int>{40, 80}));
    EXPECT_EQ(s.header(), "&CCOMPROBANTE DE RETENCION &");
    EXPECT_NEAR(s.width(1), 2.86, 0.01);
    EXPECT_NEAR(s.width(14), 7.71, 0.01);
    EXPECT_EQ(s.cell(22, 14)->border, "1110");
    EXPECT_EQ(s.cell(24, 14)->border, "1101");
    EXPECT_EQ(s.cell(25, 14)->border, "1111");
}

// Without the index the workbook follows record order, so voucher "2" opens it. Each block is 40
// rows, so the third voucher starts at row 87 and the fourth at row 127.
TEST(Vouchers, WorkbookDateAndEmptySequence) {
    Extra e = standardExtra();
    e.voucherIndex = false;  // record order
    auto r = runWith("comrt_all", e, "INFCOMRT()", {"press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "plani.xls");
    EXPECT_EQ(txt(s, 7, 11), "2024-03-00000002");
    // The payment date of another month gives the voucher's month.
    EXPECT_EQ(txt(s, 87, 11), "2024-04-00000010");
    EXPECT_EQ(txt(s, 87, 14), "02/04/2024");
    EXPECT_EQ(txt(s, 92, 13), "A\xC3\xB1o:2024 Mes:04");
    // A credit note: its number, the affected invoice, no invoice number.
    EXPECT_EQ(s.row(105, 8), "0010|08/03/2024|        |00-77   |        |00002003|1Reg|00002001");
    // An empty sequence prints as 00000000 in the voucher number and as "0000" in the operation
    // column.
    EXPECT_EQ(txt(s, 127, 11), "2024-03-00000000");
    EXPECT_EQ(txt(s, 145, 1), "0000");
}

// A five-digit sequence fills the four-place operation column and pushes the rest of the line one
// place right. It is printed whole, not cut.
TEST(Vouchers, SequencePastItsWidthPrintsWhole) {
    Extra e = standardExtra();
    e.vouchers = {voucher("12345", D(2024, 3, 5), D(2024, 3, 7), "FC", "00002001", "F0002001", "", 100, 12)};
    auto r = runWith("comrt_long", e, "INFCOMRT()",
                     {"press &Aceptar", "close-preview", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // Four places in the operation column: the voucher line grows by one.
    EXPECT_NE(r.dump().find("\n12345 05/03/2024 00002001 F0002001 "), std::string::npos) << r.dump();
    EXPECT_NE(r.dump().find("2024-03-00012345"), std::string::npos);
    Sheet s(r.out / "plani.xls");
    EXPECT_EQ(txt(s, 25, 1), "12345");
}

// A thousand vouchers all dated 5 March: sequence 999 fits three places and 1000 prints as four.
TEST(VoucherSummary, SequencePastItsWidthPrintsWhole) {
    // A thousand vouchers: the list's sequence outgrows its three places.
    Extra e = standardExtra();
    e.vouchers.clear();
    for (int i = 1; i <= 1000; ++i)
        e.vouchers.push_back(voucher(std::to_string(i).c_str(), D(2024, 3, 5), D(2024, 3, 7), "FC", "00002001",
                                     "F0002001", "", 10, 1.2));
    auto r = runWith("ccom_thousand", e, "INFCCOM()", {"press &Aceptar", "close-preview", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    EXPECT_NE(d.find("\n999 05/03/2024 07/03/2024 "), std::string::npos);
    EXPECT_NE(d.find("\n1000 05/03/2024 07/03/2024 "), std::string::npos);
}

// A user for whom the suite wrote no vouchers (no RETENC of the user): a box
// says so, both entries end normally without their dialog.
TEST(Vouchers, NoInputTableForTheUserSaysSoInABox) {
    // The table is left unwritten for both entries. Each must show the info box, close without a
    // dialog, print nothing and leave no error.log.
    Extra e = standardExtra();
    e.vouchersTable = false;
    for (const char* entry : {"INFCOMRT()", "INFCCOM()"}) {
        SCOPED_TRACE(entry);
        // strlen minus 2 drops the "()" from the entry name, giving the run's folder name.
        auto r = runWith("vouchers_missing_" + std::string(entry, std::strlen(entry) - 2), e, entry, {"answer ok"});
        EXPECT_EQ(r.status, 0) << r.transcript << r.stderrText;
        EXPECT_FALSE(r.hasFile("error.log")) << slurp(r.out / "error.log");
        EXPECT_NE(r.transcript.find("box info"), std::string::npos) << r.transcript;
        EXPECT_NE(r.transcript.find("No hay comprobantes de retenci\xC3\xB3n para el usuario 00"), std::string::npos)
            << r.transcript;
        EXPECT_EQ(r.transcript.find("dialog opened"), std::string::npos) << r.transcript;
        EXPECT_TRUE(r.dumps.empty());
    }
}

// Five standard vouchers plus 55 more makes 60. Those from i = 40 on are dated in April with an
// April period, so the second page, headed by its own first record, shows April.
TEST(VoucherSummary, PagesAndTotalsInIndexOrderAndWithoutTheIndex) {
    Extra e = standardExtra();
    // 60 vouchers: the second page's period is that of its first record.
    for (int i = 0; i < 55; ++i) {
        Row v = voucher(std::to_string(100 + i).c_str(), D(2024, 3, 20), xb::Value::emptyDate(), "FC",
                        "00009000", "F0009000", "", 10, 1.2);
        // i from 40 to 54 gives 15 April vouchers.
        if (i >= 40) {
            v["IVA_FCHEMI"] = D(2024, 4, 2);
            v["IVA_INICIO"] = D(2024, 4, 1);
            v["IVA_FIN"] = D(2024, 4, 30);
        }
        e.vouchers.push_back(v);
    }
    auto r = runWith("ccom", e, "INFCCOM()",
                     {"press &Aceptar", "close-preview", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const std::string d = r.dump();
    const auto p2 = d.find("--- page 2 ---");
    ASSERT_NE(p2, std::string::npos);
    EXPECT_NE(d.find("Desde: 01/03/2024 Hasta: 31/03/2024"), std::string::npos);
    EXPECT_NE(d.find("Desde: 01/04/2024 Hasta: 30/04/2024", p2), std::string::npos) << d.substr(p2, 800);
    EXPECT_NE(d.find(" Pagina          2", p2), std::string::npos);
    EXPECT_NE(d.find("=== ========== ========== ===========  ============================ ==== ========"),
              std::string::npos);
    // Index order: the issue dates ascending, the 5th of March first.
    EXPECT_NE(d.find("  1 05/03/2024 07/03/2024 J-40000001-1     PROVEEDOR UNO C.A." ), std::string::npos) << d.substr(0, 2000);
    Sheet s(r.out / "LISCOM.xls");
    EXPECT_EQ(txt(s, 1, 11), "Fecha:" + report_test::today());
    EXPECT_EQ(txt(s, 3, 1), "Desde: 01/03/2024 Hasta: 31/03/2024");
    EXPECT_EQ(s.row(4, 3), "Sec|Fecha|Fecha ");
    // The first detail row is the 5 March voucher, in index order; its sequence is 1.
    EXPECT_EQ(s.row(6, 10), "    1|05/03/2024|07/03/2024|J-40000001-1   |" + pad("PROVEEDOR UNO C.A.", 40) +
                                "|FC|F0002001|00-77   |1       |00000001");
    // The total sums the 60 detail rows at 6 to 65, one row past them and from row 5.
    EXPECT_EQ(s.formula(67, 11), "SUM(K5:K66)");
    EXPECT_EQ(txt(s, 67, 15), "");
    EXPECT_EQ(s.header(), "&CResumen de Retencion en  Excel&");

    // Without the index: record order, no failure.
    e.voucherIndex = false;
    // Without the index: record order, so voucher "2" comes before "1", and the run still ends
    // with status 0.
    auto n = runWith("ccom_noindex", e, "INFCCOM()", {"press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(n.status, 0) << n.stderrText << n.transcript;
    Sheet t(n.out / "LISCOM.xls");
    EXPECT_EQ(txt(t, 6, 9), "2       ");
    EXPECT_EQ(txt(t, 7, 9), "1       ");
}

}  // namespace

namespace {

// LibreOffice recomputes the running formulas. February carries 800, March adds 1200 to make 2000,
// and tax runs 16+30 = 46. The months after March add nothing, so December still holds 2000 and
// 46.
TEST(AnnualCertificate, RunningSumsRecomputedByTheSpreadsheetProgram) {
    if (!report_test::haveLibreOffice()) GTEST_SKIP() << "soffice is not installed";
    auto r = runWith("arcp_office", standardExtra(), "INFARCP()",
                     {"type cRgo_I1 05/03/2024", "press Salida a &Excel", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const report_test::Recomputed rows(report_test::soffice(), r.out / "ARC_001.xls");
    ASSERT_TRUE(rows.ok());
    EXPECT_NEAR(rows.num(8, 5), 0, 1e-9);      // January
    EXPECT_NEAR(rows.num(9, 5), 800, 1e-9);    // February
    EXPECT_NEAR(rows.num(10, 5), 2000, 1e-9);  // March
    EXPECT_NEAR(rows.num(10, 6), 46, 1e-9);
    EXPECT_NEAR(rows.num(19, 5), 2000, 1e-9);  // December: carried unchanged
    EXPECT_NEAR(rows.num(19, 6), 46, 1e-9);
    // Row 49 is the payment orders' block, with its 500 in March.
    EXPECT_NEAR(rows.num(49, 5), 500, 1e-9);   // the payment orders' block
}

// The same totals as the formula check in the payables list, 2700 and 72, now recomputed by
// LibreOffice.
TEST(WithholdingLists, TotalsRecomputedByTheSpreadsheetProgram) {
    if (!report_test::haveLibreOffice()) GTEST_SKIP() << "soffice is not installed";
    auto r = runWith("rtcxp_office", standardExtra(), "INFRTCXP()",
                     script(kMarch, {"press Salida a &Excel", "press &Salir"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    const report_test::Recomputed rows(report_test::soffice(), r.out / "RTISRLCP.xls");
    ASSERT_TRUE(rows.ok());
    EXPECT_NEAR(rows.num(13, 6), 2700, 1e-9);
    EXPECT_NEAR(rows.num(13, 7), 72, 1e-9);
}

}  // namespace

namespace {

// An empty QZRETCXP still gives the heading rows and the totals row, whose sum range runs over no
// detail rows. The XML generator answers with the error box.
TEST(WithholdingLists, EmptyWithholdingTable) {
    Extra e = standardExtra();
    e.cxp.clear();
    auto r = runWith("rtcxp_empty", e, "INFRTCXP()",
                     script(kMarch, {"press &Aceptar", "close-preview", "press Salida a &Excel",
                                     "press &Salir"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "RTISRLCP.xls");
    // With no rows, the totals land at row 6, directly after the heading rows.
    EXPECT_EQ(txt(s, 6, 5), "Totales..:");
    EXPECT_EQ(s.formula(6, 6), "SUM(F3:F5)");
    // The same empty table as the list run, fed to the file generator.
    auto f = runWith("cret_empty", e, "INFRTCP1()", script(kMarch, {"press &Generar XML", "answer no"}));
    ASSERT_EQ(f.status, 0) << f.stderrText << f.transcript;
    EXPECT_NE(f.transcript.find("box yesno [Aviso de Error]"), std::string::npos);
}

}  // namespace
