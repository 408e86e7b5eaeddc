// The demo company: tables open with their tags, every order seeks, and the
// documents, payments, stock and books add up.
#include "tools/demo/demo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/catalogue.h"
#include "core/settings.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"

namespace {

namespace fs = std::filesystem;

// One demo store is shared by the whole suite. It is generated once with seed 7 and scale 1 under
// a temp directory named after the process id, so concurrent runs do not collide. Tests must only
// read it.
class Demo : public ::testing::Test {
protected:
    // Any leftover directory of the same name is cleared before generating. The table functions
    // and index drivers are registered before any test opens a table.
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() / ("reportes_demo_" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        demo::Options o;
        o.root = root_->string();
        o.seed = 7;
        o.scale = 1;
        summary_ = new demo::Summary(demo::generate(o));
        dbf::registerTableFunctions();
        dbf::installIndexDrivers();
    }
    // All workspace areas are closed before the directory is removed, so no table is still open on
    // files being deleted. The heap-held path and summary are freed last.
    static void TearDownTestSuite() {
        dbf::workspace().closeAll();
        fs::remove_all(*root_);
        delete root_;
        delete summary_;
    }
    // Looks the name up in the catalogue and opens the table shared with the DBFCDX driver, at its
    // path under the "\\VURUZORE\\" drive. The name must be one findTable resolves, because its
    // result is dereferenced.
    static std::unique_ptr<dbf::Table> open(const std::string& name) {
        auto t = core::findTable(name);
        dbf::OpenOptions o;
        o.shared = true;
        o.driver = "DBFCDX";
        return dbf::Table::open(dbf::path::resolve(core::tablePath(*t, "\\VURUZORE\\")), o);
    }
    // Rounds to cents: 10.006 becomes 1000.6, which rounds to 1001 and gives 10.01.
    static double near(double a) { return std::round(a * 100) / 100; }

    // Both are null until SetUpTestSuite runs and are owned by the fixture until
    // TearDownTestSuite.
    static fs::path* root_;
    static demo::Summary* summary_;
};
fs::path* Demo::root_ = nullptr;
demo::Summary* Demo::summary_ = nullptr;

// FECHA is expected as dd/mm/yyyy, so substr(6) is the year: "15/03/2025" gives "2025".
TEST_F(Demo, SettingsHoldAWorkingDateInsideTheSecondYear) {
    core::Settings s(dbf::path::resolve("\\VURUZORE\\exe\\VURUZORE.Ini"));
    std::string fecha = s.readString("Belkane", "FECHA", "");
    EXPECT_EQ(fecha, summary_->workingDate);
    EXPECT_EQ(fecha.substr(6), "2025");
    EXPECT_EQ(s.readString("VIZADA", "UBICAP", ""), "\\VURUZORE\\");
    EXPECT_GT(summary_->documentLines, 2000u);
}

// Every table of the store opens with its tags in catalogue order, and in
// every order the key of its first and last record is found by a seek.
TEST_F(Demo, EveryTableOpensWithItsTagsAndEveryOrderSeeks) {
    dbf::Workspace& ws = dbf::workspace();
    // The catalogue list is extended with these tables, each looked up by name, so they are opened
    // and sought as well.
    std::vector<core::TableDef> all = core::catalogue();
    for (const char* n : {"D2401MA", "D2501MA", "CIE2023", "CIE2024", "D2401CD", "D2401MD", "D2501CD", "D2501MD"})
        all.push_back(*core::findTable(n));
    int seeks = 0;
    for (const auto& t : all) {
        SCOPED_TRACE(t.name);
        dbf::Workspace::Use how;
        how.alias = "T";
        // An NTX table brings no orders of its own. Its index files are attached below so that
        // orderCount compares the same way as for CDX tags.
        how.driver = t.index == core::IndexKind::Ntx ? "DBFNTX" : "DBFCDX";
        ASSERT_TRUE(ws.use(core::tablePath(t, "\\VURUZORE\\"), how));
        dbf::Table& tab = ws.area("T");
        if (t.index == core::IndexKind::Ntx) {
            for (const auto& p : core::indexPaths(t, "\\VURUZORE\\")) {
                auto ntx = dbf::NtxFile::open(dbf::path::resolve(p));
                // Each NTX key expression is bound to the open table before its order is added;
                // otherwise the order has no fields to evaluate.
                ntx->index().bind(dbf::bindToTable(tab, ntx->index().keyExpr, ""));
                tab.addOrder(ntx->order());
            }
        }
        // A count mismatch ends the test, because order n would no longer line up with catalogue
        // tag n-1.
        ASSERT_EQ(tab.orderCount(), static_cast<int>(t.tags.size()));
        if (t.name != "QZMOV") {  // QZMOV is only opened, never read
            EXPECT_GT(tab.recCount(), 0u);
        }
        for (int n = 1; n <= tab.orderCount(); ++n) {
            EXPECT_EQ(tab.order(n).name(), t.tags[static_cast<std::size_t>(n - 1)].name);
            tab.setOrder(n);
            // The key is compiled from the catalogue's own tag expression. Its eval reads the
            // record the order currently stands on, as this loop relies on.
            auto key = xb::Expression::compile(t.tags[static_cast<std::size_t>(n - 1)].key);
            // end 0 checks the first record in key order and end 1 the last. An empty table is at
            // eof and is skipped for both.
            for (int end = 0; end < 2; ++end) {
                if (end == 0) tab.goTop();
                else tab.goBottom();
                if (tab.eof()) continue;
                std::uint32_t rec = tab.recno();
                xb::Value k = key.eval();
                // The pointer is moved away first, so a successful seek has to find the key rather
                // than merely stay where it was.
                tab.goTop();
                ASSERT_TRUE(tab.seek(k)) << "order " << n << " record " << rec;
                // Only the key is compared, in all three forms, because a key of any type must
                // match. The record number is not compared: a duplicate key may land on an earlier
                // record, and rec only labels the failure.
                EXPECT_TRUE(key.eval().str() == k.str() && key.eval().num() == k.num() &&
                            key.eval().day() == k.day());
                ++seeks;
            }
        }
        ws.close("T");
    }
    // Every non-empty order contributes two seeks, one at each end.
    EXPECT_GT(seeks, 150);
}

// A table with a production CDX says so in its header (byte 28, bit 0), as
// the business suite's own files do; a table without one does not.
TEST_F(Demo, TablesWithAProductionIndexCarryItsFlag) {
    std::vector<core::TableDef> all = core::catalogue();
    for (const char* n : {"D2401MA", "CIE2023", "D2401CD", "D2501MD"}) all.push_back(*core::findTable(n));
    int flagged = 0;
    for (const auto& t : all) {
        SCOPED_TRACE(t.name);
        const std::string host = dbf::path::resolve(core::tablePath(t, "\\VURUZORE\\"));
        // Tables the demo leaves unwritten have no file and are skipped, so they count toward
        // neither outcome.
        if (!fs::exists(host)) continue;  // tables the demo does not write
        std::ifstream in(host, std::ios::binary);
        char header[32] = {};
        // The read fails, and the assertion with it, if the file is shorter than the 32-byte
        // header.
        ASSERT_TRUE(in.read(header, sizeof header));
        const bool flag = (static_cast<unsigned char>(header[28]) & 0x01) != 0;
        // The flag must match exactly: set for Cdx tables, clear for every other index kind.
        EXPECT_EQ(flag, t.index == core::IndexKind::Cdx);
        if (flag) ++flagged;
    }
    EXPECT_GT(flagged, 50);
}

// Line totals add up to their invoices; settled invoices are paid in full by
// their applications and receipts.
TEST_F(Demo, InvoicesAddUpAndAreSettledByTheirReceipts) {
    auto fac = open("QZFAC");
    auto mov = open("QZMOVI");
    auto facp = open("QZFACP");
    auto rec = open("QZRECC");
    // Order 1 of each table is the one whose key the seeks below are built for.
    mov->setOrder(1);
    facp->setOrder(1);
    rec->setOrder(1);
    int invoices = 0, settled = 0;
    for (fac->goTop(); !fac->eof(); fac->skip()) {
        std::string tipo = fac->get("FAC_TIPO").str();
        // Only FC documents are checked, and those in state A are skipped.
        if (tipo != "FC" || fac->get("FAC_ESTADO").str() == "A") continue;
        ++invoices;
        std::string cli = fac->get("FAC_CODCLI").str(), num = fac->get("FAC_NUMERO").str();
        double lines = 0;
        // The lines are found by seeking module "3" plus customer plus number. The field checks
        // stop the loop at the first line of another document, so only this invoice's lines are
        // summed.
        for (mov->seek(xb::Value::text("3" + cli + num));
             !mov->eof() && mov->get("MOV_MODULO").str() == "3" && mov->get("MOV_CODCLI").str() == cli &&
             mov->get("MOV_DOCUME").str() == num;
             mov->skip())
            lines += mov->get("MOV_TOTAL").num();
        // The lines are summed unrounded and rounded once, e.g. 10.004 + 5.003 = 15.007, which
        // becomes 15.01 and must equal FAC_BRUTO.
        ASSERT_NEAR(near(lines), fac->get("FAC_BRUTO").num(), 0.001) << num;
        double neto = fac->get("FAC_NETO").num();
        EXPECT_NEAR(neto, near(fac->get("FAC_BRUTO").num() + fac->get("FAC_IMPTO").num()), 0.001);
        // Only state C counts as settled. Other invoices are checked for their totals alone.
        if (fac->get("FAC_ESTADO").str() != "C") continue;
        ++settled;
        EXPECT_NEAR(fac->get("FAC_PAGADO").num(), neto, 0.001);
        // The application is keyed customer + "FC" + number. Its FAC_RECNUM value is then the key
        // of the receipt in QZRECC.
        ASSERT_TRUE(facp->seek(xb::Value::text(cli + "FC" + num))) << num;
        EXPECT_NEAR(facp->get("FAC_NETO").num(), neto, 0.001);
        ASSERT_TRUE(rec->seek(facp->get("FAC_RECNUM")));
        // The paid amount plus the three retention fields make up the invoice's net.
        EXPECT_NEAR(near(rec->get("FAC_PAGADO").num() + rec->get("FAC_RETIVA").num() +
                         rec->get("FAC_MTORET").num() + rec->get("FAC_RETMUN").num()),
                    neto, 0.001);
    }
    EXPECT_GT(invoices, 400);
    EXPECT_GT(settled, invoices / 2);
}

// Stock at the working date, under the stock rule, is never negative.
TEST_F(Demo, StockNeverGoesNegative) {
    auto mov = open("QZMOVI");
    xb::DayNumber cut = xb::date::ctod(summary_->workingDate, 2000);
    std::map<std::string, double> stock;
    for (mov->goTop(); !mov->eof(); mov->skip()) {
        // Lines dated after the working date do not count toward the stock at that date.
        if (mov->get("MOV_FECHA").day() > cut) continue;
        std::string origin = mov->get("MOV_ORIGEN").str(), asotip = mov->get("MOV_ASOTIP").str();
        // This is the stock rule. A FAC-origin line with a non-blank associated type and document
        // is left out unless that type begins with "PD". For example, asotip "NE" with asodoc
        // "00000001" is skipped, while asotip "PD" is counted.
        if (origin.rfind("FAC", 0) == 0 && asotip != "  " && mov->get("MOV_ASODOC").str() != std::string(8, ' ') &&
            asotip.rfind("PD", 0) != 0)
            continue;
        // MOV_ES true adds the quantity; false subtracts it.
        double q = mov->get("MOV_CANUND").num() * (mov->get("MOV_ES").log() ? 1 : -1);
        stock[mov->get("MOV_CODIGO").str() + mov->get("MOV_ALMACE").str()] += q;
    }
    EXPECT_GT(stock.size(), 100u);
    // Only the final balance of each product and warehouse is checked here. stock_test checks it
    // day by day.
    for (const auto& [k, q] : stock) EXPECT_GE(q, 0) << k;
}

// Every voucher of the books balances, and so does every month's movements.
TEST_F(Demo, BooksBalance) {
    for (const char* name : {"D2401CD", "D2501CD"}) {
        auto cd = open(name);
        int n = 0;
        // Each voucher record must carry equal debit and credit.
        for (cd->goTop(); !cd->eof(); cd->skip(), ++n)
            EXPECT_NEAR(cd->get("COM_DEBE").num(), cd->get("COM_HABER").num(), 0.001);
        EXPECT_GT(n, 50);
    }
    for (const char* name : {"D2401MA", "D2501MA"}) {
        auto ma = open(name);
        std::map<int, double> month;
        for (ma->goTop(); !ma->eof(); ma->skip())
            month[xb::date::toYmd(ma->get("MOV_FECHA").day()).month] += ma->get("MOV_MONTO").num();
        EXPECT_EQ(month.size(), 12u);
        for (const auto& [m, sum] : month) EXPECT_NEAR(sum, 0, 0.005) << name << " month " << m;
    }
    auto cie = open("CIE2024");
    double total = 0;
    // The closing balances of CIE2024 must sum to zero as well.
    for (cie->goTop(); !cie->eof(); cie->skip()) total += cie->get("CIE_SALDO").num();
    EXPECT_NEAR(total, 0, 0.01);
}

// The workshop's jobs: each starts from a quotation of its customer, whose
// number every later document carries; the working month holds quotations
// at every stage of the chain.
TEST_F(Demo, WorkshopJobsFollowTheirQuotations) {
    auto cot = open("QZCOTZ");
    cot->setOrder(1);
    // Every quotation is recorded here. Only those with pieces (FAC_TOTBOT > 0) are workshop jobs.
    std::map<std::string, std::string> customerOf;  // quotation -> customer
    std::set<std::string> jobs;                      // the workshop's: pieces to embroider
    for (cot->goTop(); !cot->eof(); cot->skip()) {
        customerOf[cot->get("FAC_NUMERO").str()] = cot->get("FAC_CODCLI").str();
        if (cot->get("FAC_TOTBOT").num() > 0) jobs.insert(cot->get("FAC_NUMERO").str());
    }
    // The quotation must exist, and when a customer is given it must be the quotation's customer.
    // The ASSERT inside the lambda returns only from the lambda, so the scan goes on after a
    // failure.
    auto expectQuote = [&](const std::string& quote, const std::string& customer, const char* what) {
        auto it = customerOf.find(quote);
        ASSERT_NE(it, customerOf.end()) << what << " " << quote;
        if (!customer.empty()) EXPECT_EQ(it->second, customer) << what << " " << quote;
    };
    std::map<std::string, std::string> programmeOf, orderOf;  // quotation -> document
    auto prog = open("PROGRAMA");
    for (prog->goTop(); !prog->eof(); prog->skip()) {
        expectQuote(prog->get("PRO_NUMCOT").str(), prog->get("PRO_CODCLI").str(), "programme");
        programmeOf[prog->get("PRO_NUMCOT").str()] = prog->get("PRO_DOCUME").str();
    }
    auto prod = open("PRODUCC");
    for (prod->goTop(); !prod->eof(); prod->skip()) {
        expectQuote(prod->get("PCC_NUMCOT").str(), prod->get("PCC_CODCLI").str(), "order");
        orderOf[prod->get("PCC_NUMCOT").str()] = prod->get("PCC_DOCUME").str();
    }
    auto promov = open("PROMOV");
    for (promov->goTop(); !promov->eof(); promov->skip())
        expectQuote(promov->get("MOV_NUMCOT").str(), promov->get("MOV_CODCLI").str(), "programme line");
    std::map<std::string, std::pair<double, double>> progress;  // order -> (units, done)
    auto pccmov = open("PCCMOV");
    for (pccmov->goTop(); !pccmov->eof(); pccmov->skip()) {
        // Order lines are checked only for their quotation, because an empty customer skips the
        // customer comparison.
        expectQuote(pccmov->get("MOV_NUMCTZ").str(), "", "order line");
        // The units and done quantities are summed per production order, so an order's stage can
        // later be read from its totals.
        auto& [u, d] = progress[pccmov->get("MOV_DOCUME").str()];
        u += pccmov->get("MOV_CANUND").num();
        d += pccmov->get("MOV_CANPCC").num();
    }
    std::set<std::string> delivered, invoiced;
    auto nte = open("QZNOTAE");
    for (nte->goTop(); !nte->eof(); nte->skip())
        if (jobs.count(nte->get("FAC_ASODOC").str())) {
            expectQuote(nte->get("FAC_ASODOC").str(), nte->get("FAC_CODCLI").str(), "delivery note");
            delivered.insert(nte->get("FAC_ASODOC").str());
        }
    auto fac = open("QZFAC");
    for (fac->goTop(); !fac->eof(); fac->skip()) {
        const std::string q = fac->get("FAC_DOCNIT").str();
        if (!jobs.count(q)) continue;
        expectQuote(q, fac->get("FAC_CODCLI").str(), "invoice");
        // Delivery notes are all read before invoices, so the delivered set is complete when each
        // invoice is checked against it.
        EXPECT_TRUE(delivered.count(q)) << "invoiced before its delivery: " << q;
        invoiced.insert(q);
    }
    EXPECT_GT(invoiced.size(), 20u);

    // The stages of the working month's quotations.
    const xb::DayNumber working = xb::date::ctod(summary_->workingDate, 2000);
    std::set<std::string> stages;
    for (cot->goTop(); !cot->eof(); cot->skip()) {
        // Only jobs whose quotation date has the same xb::inimes as the working date are staged.
        if (!jobs.count(cot->get("FAC_NUMERO").str()) ||
            xb::inimes(cot->get("FAC_FECHA").day()) != xb::inimes(working))
            continue;
        const std::string q = cot->get("FAC_NUMERO").str();
        // The checks run in chain order and the first missing step decides the stage. Once
        // everything is done, invoiced outranks delivered, which outranks finished. For example,
        // u=10 with d=4 is "in process", and d=10 with no note is "finished".
        if (!programmeOf.count(q)) { stages.insert("quoted"); continue; }
        if (!orderOf.count(q)) { stages.insert("programmed"); continue; }
        // operator[] yields (0, 0) for an order without lines, which counts as "ordered".
        const auto [u, d] = progress[orderOf[q]];
        if (d == 0) stages.insert("ordered");
        else if (d < u) stages.insert("in process");
        else if (invoiced.count(q)) stages.insert("invoiced");
        else if (delivered.count(q)) stages.insert("delivered");
        else stages.insert("finished");
    }
    // Each of the seven stages must occur at least once in the working month.
    EXPECT_EQ(stages, (std::set<std::string>{"quoted", "programmed", "ordered", "in process", "finished",
                                             "delivered", "invoiced"}));
}

// Scale is left at its default here. The second store goes under the shared root, so
// TearDownTestSuite removes it too.
TEST_F(Demo, SameSeedSameStore) {
    fs::path other = *root_ / "again";
    demo::Options o;
    o.root = other.string();
    o.seed = 7;
    demo::Summary s = demo::generate(o);
    // Drive resolution is pointed back at the suite's root, so paths resolved by later tests lead
    // to the shared store.
    dbf::path::setDriveRoot(root_->string());
    EXPECT_EQ(s.rows, summary_->rows);
}

}  // namespace
