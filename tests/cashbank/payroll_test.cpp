// The payroll journal entry end to end: the real reportes run headless on a
// fixture store (the payroll system's tables, the voucher tables of 2024 and
// 2007 with earlier vouchers and their tags), the voucher compared field by
// field with what was worked out by hand, every production tag walked; each
// stop box; tables held by another process; and the posting stopped at every
// one of its writes (killed, or failed by a full disk) by a library loaded
// into the child, then run again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/lock.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/date.h"
#include "tests/support/store.h"
#include "tests/support/bounded.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;
using report_test::D;
using report_test::L;
using report_test::N;
using report_test::Row;
using report_test::T;

// ---- the fixture ---------------------------------------------------------------------

struct Options {
    int year = 2024;           // year of the payroll month (March) and of the vouchers
    bool zeroH001 = false;     // a zero-amount H001 record in the month
    bool headerOnly = false;   // the month's header already there, without lines
};

Row his(const char* worker, const char* con, double amount, xb::Value hasta, const char* tipo = "Q",
        const char* otra = "") {
    return {{"HIS_CODTRA", T(worker)}, {"HIS_CODCON", T(con)}, {"HIS_MONTO", N(amount)},
            {"HIS_HASTA", hasta},      {"HIS_TIPONM", T(tipo)}, {"HIS_OTRANM", T(otra)}};
}

Row depcta(const char* dep, const char* con, const char* cta) {
    return {{"DEP_CODDEP", T(dep)}, {"DEP_CODCON", T(con)}, {"DEP_CODCTA", T(cta)}};
}

Row header(const char* numero, xb::Value fecha) {
    return {{"COM_NUMERO", T(numero)}, {"COM_FECHA", fecha}, {"COM_DEBE", N(10)}, {"COM_HABER", N(10)},
            {"COM_USUARI", T("01")}, {"COM_TIPO", T("DIA")}, {"COM_ACTUAL", T("S")}, {"COM_OK", L(true)},
            {"COM_DESCRI", T("ASIENTO ANTERIOR")}};
}

Row line(const char* compro, xb::Value fecha, const char* cuenta, double monto) {
    return {{"MOV_CUENTA", T(cuenta)}, {"MOV_FECHA", fecha}, {"MOV_MONTO", N(monto)}, {"MOV_TIPO", T("DI")},
            {"MOV_DOCUME", T("X1")}, {"MOV_COMPRO", T(compro)}, {"MOV_ORIGEN", T("CON")},
            {"MOV_USUARI", T("01")}, {"MOV_DESCRI", T("ANTERIOR")}, {"MOV_ACTUAL", T("S")},
            {"MOV_NUMREG", N(7)}, {"MOV_ALTERA", L(true)}, {"MOV_CODMAE", T("M1")}};
}

std::string yy(int year) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", year % 100);
    return b;
}

// Workers of departments 001, 002, AMS, PST and 003; the default concept
// lists, with A301 also typed into the commissions list by the script.
void writeStore(const fs::path& root, const Options& o = {}) {
    report_test::writeBase(root);
    const int y = o.year;
    report_test::writeTable("QZTRABJ", {{{"TRA_CODIGO", T("W1")}, {"COD_DPTO", T("001")}},
                                        {{"TRA_CODIGO", T("W2")}, {"COD_DPTO", T("002")}},
                                        {{"TRA_CODIGO", T("W3")}, {"COD_DPTO", T("AMS")}},
                                        {{"TRA_CODIGO", T("W4")}, {"COD_DPTO", T("PST")}},
                                        {{"TRA_CODIGO", T("W5")}, {"COD_DPTO", T("003")}}});
    report_test::writeTable("QZCONCT", {{{"CON_CODIGO", T("A301")}, {"CON_DESCRI", T("Sueldo")}},
                                        {{"CON_CODIGO", T("A777")}, {"CON_DESCRI", T("Bono especial")}},
                                        {{"CON_CODIGO", T("H400")}, {"CON_DESCRI", T("Antiguedad")}}});
    report_test::writeTable("QZDEPCTA", {depcta("001", "A301", "5101"), depcta("002", "A301", "5102"),
                                         depcta("003", "A301", "5199"), depcta("002", "A505", "5300"),
                                         depcta("001", "A199", "5103"), depcta("002", "A777", "5104"),
                                         depcta("002", "H400", "5105"), depcta("001", "H400", "5106"),
                                         depcta("002", "H001", "2101"), depcta("002", "H409", "2102"),
                                         depcta("002", "N999", "2103")});
    const xb::Value mar = D(y, 3, 15);
    std::vector<Row> h = {
        his("W1", "A301", 1000, mar),              // 0001, department 001
        his("W2", "A301", 2000, D(y, 3, 31)),      // 0001, account met first
        his("W5", "A301", 500, mar, "S"),          // 0001, another account for the group
        his("W3", "A301", 300, mar, "M"),          // AMS: counted, never posted
        his("W3", "D026", -250, mar),              // AMS: so that the voucher balances
        his("W4", "D026", -50, mar),               // PST
        his("W2", "D026", -80, mar),               // 0001
        his("W2", "A505", 0, mar),                 // zero amount: its account stays its own
        his("W5", "A505", 250, mar),               // 0002, no account for 003
        his("W1", "A199", 150, mar, "O", "CS VAC"),  // 0003, special payroll CS
        his("W1", "A199", 999, mar, "O", "XX"),    // special payroll of another kind
        his("W2", "A777", 70, mar),                // a group of its own
        his("W2", "H400", 120, mar),               // seniority
        his("W1", "H400", 30, mar),
        his("W2", "A301", 5000, D(y, 2, 29)),      // another month
        his("W2", "A301", 6000, D(y - 1, 3, 15)),  // the same month of another year
        his("W2", "X100", 10, mar),                // not A, D or H
        his("W2", "A301", 10, mar, "T"),           // another payroll type
    };
    if (o.zeroH001) h.push_back(his("W2", "H001", 0, mar));
    report_test::writeTable("QZHISTO", h);

    const std::string cd = "D" + yy(y) + "01CD", md = "D" + yy(y) + "01MD";
    std::vector<Row> heads = {header("000001", D(y, 1, 10)), header("NOMINA", D(y, 2, 29))};
    if (o.headerOnly) heads.push_back(header("NOMINA", mar));
    report_test::writeTable(cd, heads);
    report_test::writeTable(md, {line("000001", D(y, 1, 10), "1101", 10), line("000001", D(y, 1, 10), "2101", -10),
                                 line("NOMINA", D(y, 2, 29), "5101", 10), line("NOMINA", D(y, 2, 29), "2103", -10)});
}

// The voucher lines worked out by hand: account | group | name | amount.
std::vector<std::string> expectedLines(bool ince = true, double factor = 1) {
    auto l = [&](const char* cta, const char* code, const char* name, double m) {
        char b[64];
        std::snprintf(b, sizeof b, "%.2f", m * factor);
        return std::string(cta) + "|" + code + "|" + name + "|" + b;
    };
    std::vector<std::string> v = {l("5102", "0001", "Sueldo y Salarios", 2420),
                                  l("5101", "0001", "Sueldo y Salarios", 1000),
                                  l("", "0002", "Comisiones", 250),
                                  l("5103", "0003", "Bonificaciones", 150),
                                  l("5104", "A777", "Bono especial", 70)};
    if (ince) {
        v.push_back(l("2101", "H001", "INCE", 85.40));
        v.push_back(l("", "H002", "Provision INCE", -85.40));
    }
    v.push_back(l("5105", "H400", "Antiguedad", 120));
    v.push_back(l("5106", "H400", "Antiguedad", 30));
    v.push_back(l("2102", "H409", "Provision de Antiguedad", -150));
    v.push_back(l("2103", "N999", "Nomina Por Pagar", -3890));
    return v;
}

// ---- running reportes -------------------------------------------------------------------

struct Place {
    fs::path base, drive, out;
};

Place place(const std::string& name) {
    Place p;
    p.base = fs::absolute(fs::path("runs") / "payroll" / name);
    fs::remove_all(p.base);
    p.drive = p.base / "drive";
    p.out = p.base / "out";
    fs::create_directories(p.out);
    return p;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> postScript(const std::string& end, std::vector<std::string> tail = {"answer ok"}) {
    std::vector<std::string> s = {"type cRgo_I1 01/03/2024", "type cRgo_F1 " + end,
                                  "type cRgo_C2 A505,A301", "press &Aceptar"};
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

// Starts reportes headless on the place's drive, its output in `out`.
pid_t spawn(const Place& p, const fs::path& out, const std::vector<std::string>& script,
            const std::map<std::string, std::string>& env = {}) {
    fs::create_directories(out);
    fs::remove(out / "transcript.txt");
    const fs::path scriptFile = out / "script.txt";
    {
        std::ofstream s(scriptFile, std::ios::binary);
        for (const auto& l : script) s << l << "\n";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(out.c_str()) != 0) ::_exit(126);
        ::setenv("REPORTES_KIT", "headless", 1);
        ::setenv("REPORTES_DRIVE", p.drive.c_str(), 1);
        ::setenv("REPORTES_SCRIPT", scriptFile.c_str(), 1);
        ::setenv("REPORTES_OUT", out.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execl(REPORTES_BIN, REPORTES_BIN, "INFCONT1()", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

struct Outcome {
    int status = -1;     // exit status; -1 when killed
    std::string transcript;
};

Outcome wait(pid_t pid, const fs::path& out) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out / "transcript.txt")};
}

Outcome run(const Place& p, const std::vector<std::string>& script, const std::map<std::string, std::string>& env = {},
            const fs::path& out = {}) {
    const fs::path o = out.empty() ? p.out : out;
    return wait(spawn(p, o, script, env), o);
}

// ---- reading the voucher tables ----------------------------------------------------------------

fs::path tableFile(const Place& p, const std::string& name) { return p.drive / "VURUZORE" / (name + ".dbf"); }
bool journalLeft(const Place& p) { return fs::exists(p.drive / "VURUZORE" / "INFCONT1.JRN"); }

std::unique_ptr<dbf::Table> openRaw(const Place& p, const std::string& name) {
    return dbf::Table::open(tableFile(p, name).string(), {.shared = true, .readOnly = true, .driver = "DBFNTX"});
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The live records of voucher NOMINA of the date.
std::vector<std::uint32_t> ours(dbf::Table& t, const char* numberField, const char* dateField, xb::DayNumber d) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (!t.deleted() && trim(t.field(numberField).str()) == "NOMINA" && t.field(dateField).day() == d)
            out.push_back(r);
    }
    return out;
}

std::vector<std::string> postedLines(const Place& p, int year) {
    auto md = openRaw(p, "D" + yy(year) + "01MD");
    const auto end = xb::date::fromYmd(year, 3, 15);
    std::vector<std::string> v;
    for (std::uint32_t r : ours(*md, "MOV_COMPRO", "MOV_FECHA", end)) {
        md->goTo(r);
        char b[64];
        std::snprintf(b, sizeof b, "%.2f", md->field("MOV_MONTO").num());
        v.push_back(trim(md->field("MOV_CUENTA").str()) + "|" + trim(md->field("MOV_DOCUME").str()) + "|" +
                    trim(md->field("MOV_DESCRI").str()) + "|" + b);
        // The fields every line carries.
        EXPECT_EQ(md->field("MOV_TIPO").str(), "NM");
        EXPECT_EQ(md->field("MOV_ORIGEN").str(), "NOM");
        EXPECT_EQ(trim(md->field("MOV_USUARI").str()), "00");
        EXPECT_EQ(md->field("MOV_ACTUAL").str(), "N");
        EXPECT_EQ(md->field("MOV_NUMREG").num(), 0);
        EXPECT_FALSE(md->field("MOV_ALTERA").log());
        EXPECT_EQ(trim(md->field("MOV_CODMAE").str()), "");
    }
    return v;
}

int postedHeaders(const Place& p, int year) {
    auto cd = openRaw(p, "D" + yy(year) + "01CD");
    const auto end = xb::date::fromYmd(year, 3, 15);
    const auto rows = ours(*cd, "COM_NUMERO", "COM_FECHA", end);
    for (std::uint32_t r : rows) {
        cd->goTo(r);
        EXPECT_EQ(cd->field("COM_DEBE").num(), 0);
        EXPECT_EQ(cd->field("COM_HABER").num(), 0);
        EXPECT_EQ(trim(cd->field("COM_USUARI").str()), "00");
        EXPECT_EQ(cd->field("COM_TIPO").str(), "NOM");
        EXPECT_EQ(cd->field("COM_ACTUAL").str(), "N");
        EXPECT_FALSE(cd->field("COM_OK").log());
        EXPECT_EQ(trim(cd->field("COM_DESCRI").str()), "ASIENTO NOMINA");
    }
    return static_cast<int>(rows.size());
}

// Every tag of the table's production index, walked in key order: one key
// per live record, keys ascending (key: number field + DTOS(date field)).
void checkTags(const Place& p, const std::string& name, const char* numberField, const char* dateField) {
    auto t = dbf::Table::open(tableFile(p, name).string(), {.shared = true, .readOnly = true, .driver = "DBFCDX"});
    if (t->orderCount() == 0) dbf::openProductionIndex(*t);
    ASSERT_GE(t->orderCount(), 1) << name;
    std::set<std::uint32_t> live;
    t->setOrder(0);
    for (t->goTop(); !t->eof(); t->skip()) live.insert(t->recno());
    for (int n = 1; n <= t->orderCount(); ++n) {
        t->setOrder(n);
        std::string before;
        std::set<std::uint32_t> walked;
        for (t->goTop(); !t->eof(); t->skip()) {
            const std::string key = t->field(numberField).str() + xb::date::dtos(t->field(dateField).day());
            EXPECT_LE(before, key) << name << " tag " << n << " record " << t->recno();
            before = key;
            EXPECT_TRUE(walked.insert(t->recno()).second) << name << " tag " << n;
        }
        EXPECT_EQ(walked, live) << name << " tag " << n;
    }
}

// The header sought as the business suite seeks it.
bool headerSought(const Place& p, int year) {
    auto t = dbf::Table::open(tableFile(p, "D" + yy(year) + "01CD").string(),
                              {.shared = true, .readOnly = true, .driver = "DBFCDX"});
    if (t->orderCount() == 0) dbf::openProductionIndex(*t);
    t->setOrder(1);
    return t->seek(xb::Value::text("NOMINA" + std::to_string(year) + "0315")) && !t->deleted();
}

// The bytes of the records a table held before the posting.
std::string earlierRecords(const fs::path& file, std::uint32_t count) {
    const std::string all = slurp(file);
    const std::uint32_t headLen = static_cast<unsigned char>(all[8]) | static_cast<unsigned char>(all[9]) << 8;
    const std::uint32_t recLen = static_cast<unsigned char>(all[10]) | static_cast<unsigned char>(all[11]) << 8;
    return all.substr(headLen, std::size_t(count) * recLen);
}

std::uint32_t recCount(const Place& p, const std::string& name) { return openRaw(p, name)->recCount(); }

// The whole voucher, once, on its tags.
void expectPostedOnce(const Place& p, int year = 2024, bool ince = true, double factor = 1) {
    EXPECT_EQ(postedHeaders(p, year), 1);
    EXPECT_EQ(postedLines(p, year), expectedLines(ince, factor));
    checkTags(p, "D" + yy(year) + "01CD", "COM_NUMERO", "COM_FECHA");
    checkTags(p, "D" + yy(year) + "01MD", "MOV_COMPRO", "MOV_FECHA");
    EXPECT_TRUE(headerSought(p, year));
    EXPECT_FALSE(journalLeft(p));
}

// ---- the voucher ------------------------------------------------------------------------------

TEST(Payroll, PostsTheHandWorkedVoucherOnceAndWhole) {
    Place p = place("Posts");
    writeStore(p.drive);
    const std::string cdBefore = earlierRecords(tableFile(p, "D2401CD"), 2);
    const std::string mdBefore = earlierRecords(tableFile(p, "D2401MD"), 4);

    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("box list [Alert]: Asiento de Nomina Creado Satifactoriamente"), std::string::npos)
        << o.transcript;
    EXPECT_NE(o.transcript.find("dialog closed: Comprobante Contable"), std::string::npos);
    expectPostedOnce(p);
    EXPECT_EQ(earlierRecords(tableFile(p, "D2401CD"), 2), cdBefore);
    EXPECT_EQ(earlierRecords(tableFile(p, "D2401MD"), 4), mdBefore);
    EXPECT_EQ(recCount(p, "D2401CD"), 3u);
    EXPECT_EQ(recCount(p, "D2401MD"), 4u + expectedLines().size());
    // The work table stays in the data root with its index.
    EXPECT_TRUE(fs::exists(p.drive / "VURUZORE" / "TABLAP.DBF"));
    EXPECT_TRUE(fs::exists(p.drive / "VURUZORE" / "TABLAP1.NTX"));

    // A second run for the date writes nothing.
    Outcome again = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
    EXPECT_EQ(again.status, 0) << again.transcript;
    EXPECT_NE(again.transcript.find("El asiento NOMINA del 15/03/2024 ya fue registrado"), std::string::npos)
        << again.transcript;
    EXPECT_EQ(recCount(p, "D2401CD"), 3u);
    EXPECT_EQ(recCount(p, "D2401MD"), 4u + expectedLines().size());
    expectPostedOnce(p);
}

TEST(Payroll, AZeroAmountH001LeavesOutTheTrainingLevyRows) {
    Place p = place("ZeroH001");
    writeStore(p.drive, {.zeroH001 = true});
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    expectPostedOnce(p, 2024, false);
}

TEST(Payroll, BeforeTwoThousandEightEveryAmountIsTimesAThousand) {
    Place p = place("Year2007");
    writeStore(p.drive, {.year = 2007});
    std::vector<std::string> s = postScript("15/03/2007");
    s[0] = "type cRgo_I1 01/03/2007";
    Outcome o = run(p, s);
    ASSERT_EQ(o.status, 0) << o.transcript;
    expectPostedOnce(p, 2007, true, 1000);
}

TEST(Payroll, AHeaderWithoutLinesGetsItsLinesAndIsNotRepeated) {
    Place p = place("HeaderOnly");
    writeStore(p.drive, {.headerOnly = true});
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    EXPECT_EQ(recCount(p, "D2401CD"), 3u);
    EXPECT_EQ(postedLines(p, 2024), expectedLines());
    checkTags(p, "D2401MD", "MOV_COMPRO", "MOV_FECHA");
}

// ---- what stops a posting before it writes --------------------------------------------------------

struct StopCase {
    const char* name;
    const char* end;              // "" = the end date left empty
    const char* remove;           // a file of the store removed first ("" = none)
    std::string box;              // the box's line in the transcript
};

TEST(Payroll, EachStopBoxLeavesTheStoreAsItWas) {
    // A missing table is captioned as the system captions a file that does
    // not open; the posting's other stops keep the kit's stop caption.
    const std::string missing = "box stop [Error de Apertura]: No existe ";
    const StopCase cases[] = {
        {"NoEndDate", "", "", "box stop [Stop]: Indique la fecha final"},
        {"NoHistory", "15/03/2024", "QZNM/PELDRANO/QZHISTO.BD", missing + "\\QZNM\\PELDRANO\\QZHISTO.BD"},
        {"NoConcepts", "15/03/2024", "QZNM/PELDRANO/QZCONCT.BD", missing + "\\QZNM\\PELDRANO\\QZCONCT.BD"},
        {"NoWorkerIndex", "15/03/2024", "QZNM/PELDRANO/QZTRABJ1.NTX",
         missing + "F:\\QZNM\\PELDRANO\\QZTRABJ1.NTX"},
        {"NoAccountIndex", "15/03/2024", "QZNM/PELDRANO/QZDEPCTA.NTX",
         missing + "F:\\QZNM\\PELDRANO\\QZDEPCTA.NTX"},
        {"NoLineTable", "15/03/2024", "VURUZORE/D2401MD.dbf", missing + "\\VURUZORE\\D2401MD.dbf"},
        {"NoHeaderTable", "15/03/2024", "VURUZORE/D2401CD.dbf", missing + "\\VURUZORE\\D2401CD.dbf"},
        {"NoPayroll", "30/04/2024", "", "box stop [Stop]: No hay n\xC3\xB3mina para 04/2024"},
        {"OtherYearNoTables", "15/03/2023", "", missing + "\\VURUZORE\\D2301MD.dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place p = place(std::string("Stop.") + c.name);
        writeStore(p.drive);
        if (*c.remove) fs::remove(p.drive / c.remove);
        const std::string cdBefore = slurp(tableFile(p, "D2401CD"));
        const std::string mdBefore = slurp(tableFile(p, "D2401MD"));
        std::vector<std::string> s;
        if (*c.end) {
            s = postScript(c.end, {"answer ok", "press &Salir"});
            if (std::string(c.end).substr(6) == "2023") s[0] = "type cRgo_I1 01/03/2023";
        } else {
            s = {"press &Aceptar", "answer ok", "press &Salir"};
        }
        Outcome o = run(p, s);
        EXPECT_EQ(o.status, 0) << o.transcript;
        EXPECT_NE(o.transcript.find(c.box + "\n"), std::string::npos) << o.transcript;
        EXPECT_EQ(o.transcript.find("Creado"), std::string::npos);
        EXPECT_EQ(slurp(tableFile(p, "D2401CD")), cdBefore);
        EXPECT_EQ(slurp(tableFile(p, "D2401MD")), mdBefore);
        EXPECT_FALSE(journalLeft(p));
    }
}

// A process that holds a table until told to let go.
class Holder {
public:
    // exclusive: opened exclusively; else opened shared with its file lock.
    Holder(const fs::path& file, bool exclusive) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            try {
                auto t = dbf::Table::open(file.string(), {.shared = !exclusive, .driver = "DBFNTX"});
                if (!exclusive && !t->lockFile()) ::_exit(2);
                char c = 1;
                if (::write(ready[1], &c, 1) != 1) ::_exit(3);
                while (::read(go[0], &c, 1) > 0) {
                }
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the holder could not take " << file;
        ::close(ready[0]);
    }
    void release() {
        if (go_ < 0) return;
        ::close(go_);
        go_ = -1;
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    ~Holder() { release(); }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

TEST(Payroll, ATableHeldByAnotherUserStopsThePostingUntilItIsLetGo) {
    Place p = place("Held");
    writeStore(p.drive);
    const std::string mdBefore = slurp(tableFile(p, "D2401MD"));
    for (const bool exclusive : {true, false}) {
        Holder h(tableFile(p, "D2401MD"), exclusive);
        Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
        EXPECT_EQ(o.status, 0) << o.transcript;
        EXPECT_NE(o.transcript.find("La tabla D2401MD est\xC3\xA1 en uso por otro usuario"), std::string::npos)
            << o.transcript;
        h.release();
        EXPECT_EQ(slurp(tableFile(p, "D2401MD")), mdBefore);
        EXPECT_EQ(postedHeaders(p, 2024), 0);
        EXPECT_FALSE(journalLeft(p));
    }
    // The header table held while the lines table is free.
    {
        Holder h(tableFile(p, "D2401CD"), false);
        Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
        EXPECT_NE(o.transcript.find("La tabla D2401CD est\xC3\xA1 en uso por otro usuario"), std::string::npos)
            << o.transcript;
    }
    EXPECT_EQ(slurp(tableFile(p, "D2401MD")), mdBefore);
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    expectPostedOnce(p);
}

// A process that holds an index file's write lock (as a program changing
// the index in place holds it) until told to let go.
class IndexHolder {
public:
    explicit IndexHolder(const fs::path& index) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(index.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || !dbf::lock::tryLock(fd, dbf::lock::kHeaderByte, 1, dbf::lock::Kind::Write)) ::_exit(2);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            while (::read(go[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the holder could not take " << index;
        ::close(ready[0]);
    }
    void release() {
        if (go_ < 0) return;
        ::close(go_);
        go_ = -1;
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    ~IndexHolder() { release(); }

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

// A run of the posting, killed when it outlasts `limit`; its time.
struct Timed {
    Outcome outcome;
    double seconds = 0;
};
Timed timedRun(const Place& p, const std::vector<std::string>& script, std::chrono::seconds limit) {
    const auto from = std::chrono::steady_clock::now();
    const pid_t pid = spawn(p, p.out, script);
    int st = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() - from < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    }
    Timed t;
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    t.outcome = {done != 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(p.out / "transcript.txt")};
    return t;
}

// The production index of a voucher table, as the fixture names it.
fs::path indexFile(const Place& p, const std::string& name) {
    for (const auto& e : fs::directory_iterator(p.drive / "VURUZORE")) {
        std::string n = e.path().filename().string();
        for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (n == name + ".CDX") return e.path();
    }
    return p.drive / "VURUZORE" / (name + ".cdx");
}

// Another program changing a voucher index (its lock held) for longer than
// an index write waits: the posting waits for it once, as long as README
// says a write of an index waits (5 s), not once for every write it would
// try; it stops before writing anything, with a box that names the index
// and its table and says to post again later. Once the index is let go, the
// posting posts once. Which index is held: the lines' or the headers'.
TEST(Payroll, AnIndexHeldByAnotherProgramStopsThePostingWithinTheWaitREADMEStates) {
    const std::vector<std::string> free = postScript("15/03/2024");
    for (const char* held : {"D2401MD", "D2401CD"}) {
        SCOPED_TRACE(held);
        // The time of a posting that meets no held index, on this machine now.
        Place calm = place(std::string("IndexHeld.Calm.") + held);
        writeStore(calm.drive);
        const Timed unheld = timedRun(calm, free, std::chrono::seconds(180));
        ASSERT_EQ(unheld.outcome.status, 0) << unheld.outcome.transcript;

        Place p = place(std::string("IndexHeld.") + held);
        writeStore(p.drive);
        const std::string cdBefore = slurp(tableFile(p, "D2401CD")), mdBefore = slurp(tableFile(p, "D2401MD"));
        const std::string cdxBefore = slurp(indexFile(p, "D2401CD")), mdxBefore = slurp(indexFile(p, "D2401MD"));
        {
            IndexHolder h(indexFile(p, held));
            const Timed t = timedRun(p, postScript("15/03/2024", {"answer ok", "press &Salir"}),
                                     std::chrono::seconds(180));
            EXPECT_EQ(t.outcome.status, 0) << t.outcome.transcript;
            const std::string box = "box stop [Aviso de la Red]: No se grab\xC3\xB3 el asiento NOMINA: otro programa "
                                    "(el sistema administrativo u otro usuario) est\xC3\xA1 cambiando el \xC3\xADndice " +
                                    indexFile(p, held).filename().string() + " de la tabla de comprobantes " + held +
                                    " y no termin\xC3\xB3 en 5 segundos. No se grab\xC3\xB3 nada: registre el asiento "
                                    "de nuevo en unos momentos, cuando ese programa haya terminado.";
            EXPECT_NE(t.outcome.transcript.find(box), std::string::npos) << t.outcome.transcript;
            // One wait of 5 s beside the time of a free posting (each run
            // starts and scans alike): four waits would be 20 s.
            EXPECT_GE(t.seconds, 4.5);
            EXPECT_LT(t.seconds - unheld.seconds, 12.0) << t.seconds << " s held, " << unheld.seconds << " s free";
        }
        EXPECT_EQ(slurp(tableFile(p, "D2401CD")), cdBefore);
        EXPECT_EQ(slurp(tableFile(p, "D2401MD")), mdBefore);
        EXPECT_EQ(slurp(indexFile(p, "D2401CD")), cdxBefore);
        EXPECT_EQ(slurp(indexFile(p, "D2401MD")), mdxBefore);
        EXPECT_FALSE(journalLeft(p));
        const Timed again = timedRun(p, free, std::chrono::seconds(180));
        ASSERT_EQ(again.outcome.status, 0) << again.outcome.transcript;
        expectPostedOnce(p);
    }
}

TEST(Payroll, TheWorkTableOfAnotherPostingIsNeverShared) {
    Place p = place("TablapHeld");
    writeStore(p.drive);
    // A posting of another user holds TABLAP.
    const fs::path tablap = p.drive / "VURUZORE" / "TABLAP.DBF";
    dbf::Table::create(tablap.string(), {{"CODIGO", 'C', 4},
                                         {"MONTO", 'N', 17, 2},
                                         {"MONTO1", 'N', 17, 2},
                                         {"MONTO2", 'N', 17, 2},
                                         {"NOMBRE", 'C', 40},
                                         {"CUENTA1", 'C', 15},
                                         {"CUENTA2", 'C', 15}});
    {
        Holder h(tablap, false);
        Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
        EXPECT_EQ(o.status, 0) << o.transcript;
        // A lock problem is captioned as the system's network and lock boxes.
        EXPECT_NE(o.transcript.find("box stop [Aviso de la Red]: La tabla TABLAP est\xC3\xA1 en uso por otro usuario"),
                  std::string::npos)
            << o.transcript;
        EXPECT_EQ(postedHeaders(p, 2024), 0);
    }
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    expectPostedOnce(p);
}

TEST(Payroll, TwoPostingsStartedAtOnceMakeOneVoucher) {
    Place p = place("Twice");
    writeStore(p.drive);
    // Each answers the box it gets; the one that posts then finds no dialog.
    const auto s = postScript("15/03/2024", {"answer ok", "press &Salir"});
    const pid_t a = spawn(p, p.base / "a", s);
    const pid_t b = spawn(p, p.base / "b", s);
    const Outcome oa = wait(a, p.base / "a");
    const Outcome ob = wait(b, p.base / "b");
    const int created = (oa.transcript.find("Creado Satifactoriamente") != std::string::npos) +
                        (ob.transcript.find("Creado Satifactoriamente") != std::string::npos);
    EXPECT_EQ(created, 1) << oa.transcript << "\n----\n" << ob.transcript;
    expectPostedOnce(p);
}

// ---- interruptions ------------------------------------------------------------------------------------

// The files whose writes are counted: the voucher tables and the journal.
const std::string kVoucherFiles = "D2401CD.,D2401MD.,INFCONT1.JRN";

std::map<std::string, std::string> interruptEnv(const Place& p, long at, const char* mode,
                                                const std::string& watch = kVoucherFiles) {
    return {{"LD_PRELOAD", PAYROLL_INTERRUPT_LIB},
            {"PAYROLL_WATCH", watch},
            {"PAYROLL_AT", std::to_string(at)},
            {"PAYROLL_MODE", mode},
            {"PAYROLL_COUNT", (p.base / "count.txt").string()}};
}

// The writes a clean posting makes to the voucher files and the journal.
long writesOfAPosting(const std::string& mode, const std::string& watch) {
    Place p = place("Interrupt.Count." + mode);
    writeStore(p.drive);
    Outcome o = run(p, postScript("15/03/2024"), interruptEnv(p, 0, mode.c_str(), watch));
    EXPECT_EQ(o.status, 0) << o.transcript;
    expectPostedOnce(p);
    return std::stol(slurp(p.base / "count.txt"));
}

// Work-table files of a run cut short while it wrote them beside their
// place ("TABLAP~...") that are still in the data root.
std::string leftBeside(const Place& p) {
    std::string names;
    for (const auto& e : fs::directory_iterator(p.drive / "VURUZORE"))
        if (e.path().filename().string().find('~') != std::string::npos) names += e.path().filename().string() + " ";
    return names;
}

void interruptAtEveryWrite(const char* mode) {
    const bool kill = std::string(mode) == "kill";
    // A kill also stops the first posting (on a folder without TABLAP, as
    // every store here) while it makes its work table, fills and indexes it.
    const std::string watch = kill ? "TABLAP," + kVoucherFiles : kVoucherFiles;
    const long writes = writesOfAPosting(mode, watch);
    ASSERT_GT(writes, 10);
    int undone = 0;  // runs that undid a posting left whole in its journal
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE(std::string(mode) + " at write " + std::to_string(n) + " of " + std::to_string(writes));
        Place p = place(std::string("Interrupt.") + mode);
        writeStore(p.drive);
        const std::string cdBefore = earlierRecords(tableFile(p, "D2401CD"), 2);
        const std::string mdBefore = earlierRecords(tableFile(p, "D2401MD"), 4);

        Outcome o =
            run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}), interruptEnv(p, n, mode, watch));
        if (kill) {
            EXPECT_EQ(o.status, -1) << o.transcript;
        } else {
            EXPECT_NE(o.transcript.find("No se grab\xC3\xB3 el asiento NOMINA: "), std::string::npos) << o.transcript;
            EXPECT_FALSE(journalLeft(p));
        }
        EXPECT_EQ(earlierRecords(tableFile(p, "D2401CD"), 2), cdBefore);
        EXPECT_EQ(earlierRecords(tableFile(p, "D2401MD"), 4), mdBefore);
        const bool pending = journalLeft(p);
        // A journal cut short was written before any append: it is just removed.
        const std::string journal = pending ? slurp(p.drive / "VURUZORE" / "INFCONT1.JRN") : std::string();
        const bool wholeJournal = journal.size() >= 4 && journal.compare(journal.size() - 4, 4, "FIN\n") == 0;
        if (!pending) {
            // Nothing of the voucher, or all of it.
            const int heads = postedHeaders(p, 2024);
            const auto lines = postedLines(p, 2024);
            if (heads == 0) EXPECT_TRUE(lines.empty());
            else EXPECT_EQ(lines, expectedLines());
        }

        // A whole voucher is not posted again; anything else is posted now.
        const bool whole = !pending && postedHeaders(p, 2024) == 1;
        Outcome again = run(p, whole ? postScript("15/03/2024", {"answer ok", "press &Salir"}) : postScript("15/03/2024"));
        EXPECT_EQ(again.status, 0) << again.transcript;
        if (whole) EXPECT_NE(again.transcript.find("ya fue registrado"), std::string::npos) << again.transcript;
        EXPECT_TRUE(leftBeside(p).empty()) << leftBeside(p);
        undone += wholeJournal;
        if (wholeJournal)
            EXPECT_NE(again.transcript.find("Se anul\xC3\xB3 el asiento NOMINA interrumpido del 15/03/2024"),
                      std::string::npos)
                << again.transcript;
        expectPostedOnce(p);
        EXPECT_EQ(earlierRecords(tableFile(p, "D2401CD"), 2), cdBefore);
        EXPECT_EQ(earlierRecords(tableFile(p, "D2401MD"), 4), mdBefore);
        if (::testing::Test::HasFailure()) break;
    }
    // A killed posting leaves its journal for the next one; a failed write
    // is undone by the posting itself.
    if (kill) EXPECT_GT(undone, 0);
    else EXPECT_EQ(undone, 0);
}

TEST(PayrollInterrupted, KilledAtEveryWriteThenPostedWhole) { interruptAtEveryWrite("kill"); }

TEST(PayrollInterrupted, FullDiskAtEveryWriteIsUndoneAtOnce) { interruptAtEveryWrite("enospc"); }

// The first posting on a folder without TABLAP, on a full disk when it
// makes the work table: the stop box names the cause (never "in use"),
// nothing is left of the table and nothing is posted; once there is room
// the posting goes through.
TEST(PayrollInterrupted, FullDiskWhenTheFirstPostingMakesItsWorkTable) {
    Place p = place("Interrupt.TablapFull");
    writeStore(p.drive);
    const fs::path tablap = p.drive / "VURUZORE" / "TABLAP.DBF";
    ASSERT_FALSE(fs::exists(tablap));
    Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}), interruptEnv(p, 1, "enospc", "TABLAP"));
    EXPECT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("No se pudo crear la tabla de trabajo TABLAP"), std::string::npos)
        << o.transcript;
    EXPECT_NE(o.transcript.find("no queda espacio en el disco"), std::string::npos) << o.transcript;
    EXPECT_EQ(o.transcript.find("en uso"), std::string::npos) << o.transcript;
    EXPECT_FALSE(fs::exists(tablap));
    EXPECT_TRUE(leftBeside(p).empty()) << leftBeside(p);
    EXPECT_EQ(postedHeaders(p, 2024), 0);
    EXPECT_FALSE(journalLeft(p));

    Outcome again = run(p, postScript("15/03/2024"));
    ASSERT_EQ(again.status, 0) << again.transcript;
    expectPostedOnce(p);
}

// A work table left damaged (by a run cut short, or by an older version of
// the program): the next posting makes it anew and posts.
TEST(PayrollInterrupted, ADamagedWorkTableIsMadeAnew) {
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
    } cases[] = {
        {"EmptyTable", "TABLAP.DBF", ""},
        {"HalfAHeader", "TABLAP.DBF", std::string("\x03\x7e\x0c\x0e", 4)},
        {"JunkIndex", "TABLAP1.NTX", std::string(100, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place p = place(std::string("Interrupt.Damaged.") + c.name);
        writeStore(p.drive);
        std::ofstream(p.drive / "VURUZORE" / c.file, std::ios::binary) << c.bytes;
        Outcome o = run(p, postScript("15/03/2024"));
        EXPECT_EQ(o.status, 0) << o.transcript;
        expectPostedOnce(p);
    }
}

}  // namespace

namespace {

// The tables of a killed posting held by another user: the next posting
// says so and leaves the journal; once they are free it undoes and posts.
TEST(PayrollInterrupted, AKilledPostingWhoseTablesAreHeldWaitsForThem) {
    Place p = place("Interrupt.Held");
    writeStore(p.drive);
    run(p, postScript("15/03/2024"), interruptEnv(p, 10, "kill"));
    ASSERT_TRUE(journalLeft(p));
    {
        Holder h(tableFile(p, "D2401MD"), true);
        Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
        EXPECT_EQ(o.status, 0) << o.transcript;
        EXPECT_NE(o.transcript.find("La tabla D2401MD est\xC3\xA1 en uso por otro usuario"), std::string::npos)
            << o.transcript;
        EXPECT_TRUE(journalLeft(p));
    }
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("box list [Alert]: Se anul\xC3\xB3 el asiento NOMINA interrumpido del 15/03/2024"),
              std::string::npos)
        << o.transcript;
    expectPostedOnce(p);
}

}  // namespace

namespace {

// November of the demo company's working year: every line on an account,
// the seniority provision among them, the net payroll to the wages-due
// account, debits and credits equal (no question asked); a second run
// writes nothing.
TEST(PayrollDemo, NovemberPostsOnTheDemoCompanyOnce) {
    Place p = place("Demo");
    demo::Options opts;
    opts.root = p.drive.string();
    demo::generate(opts);
    const std::vector<std::string> script = {"type cRgo_I1 01/11/2025", "type cRgo_F1 30/11/2025", "press &Aceptar",
                                             "answer ok"};
    Outcome o = run(p, script);
    ASSERT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("Asiento de Nomina Creado Satifactoriamente"), std::string::npos) << o.transcript;

    const auto end = xb::date::fromYmd(2025, 11, 30);
    auto md = openRaw(p, "D2501MD");
    const auto lines = ours(*md, "MOV_COMPRO", "MOV_FECHA", end);
    EXPECT_GE(lines.size(), 6u);
    EXPECT_EQ(o.transcript.find("no cuadra"), std::string::npos) << o.transcript;
    std::set<std::string> groups;
    double balance = 0;
    for (std::uint32_t r : lines) {
        md->goTo(r);
        const std::string group = trim(md->field("MOV_DOCUME").str());
        groups.insert(group);
        balance += md->field("MOV_MONTO").num();
        EXPECT_NE(trim(md->field("MOV_CUENTA").str()), "") << group;
        if (group == "N999") {
            EXPECT_EQ(trim(md->field("MOV_CUENTA").str()), "2104001");
            EXPECT_LT(md->field("MOV_MONTO").num(), 0);
        }
    }
    EXPECT_EQ(groups.count("H409"), 1u);
    EXPECT_EQ(groups.count("N999"), 1u);
    EXPECT_NEAR(balance, 0, 0.005);
    const std::uint32_t mdCount = md->recCount();
    md.reset();
    auto cd = openRaw(p, "D2501CD");
    EXPECT_EQ(ours(*cd, "COM_NUMERO", "COM_FECHA", end).size(), 1u);
    const std::uint32_t cdCount = cd->recCount();
    cd.reset();

    std::vector<std::string> again = script;
    again.push_back("press &Salir");
    Outcome second = run(p, again);
    EXPECT_EQ(second.status, 0) << second.transcript;
    EXPECT_NE(second.transcript.find("El asiento NOMINA del 30/11/2025 ya fue registrado"), std::string::npos)
        << second.transcript;
    EXPECT_EQ(recCount(p, "D2501MD"), mdCount);
    EXPECT_EQ(recCount(p, "D2501CD"), cdCount);
}

// The workers' index copied over the index of the accounts by department
// and concept: the open refuses it, naming the file, its order and the field
// it keys on that the accounts' table lacks, and the posting writes nothing
// (it would post the month's lines without their accounts).
TEST(PayrollDemo, AnIndexOfAnotherTableStopsThePostingBeforeItWrites) {
    Place p = place("DemoForeignIndex");
    demo::Options opts;
    opts.root = p.drive.string();
    demo::generate(opts);
    const fs::path payroll = p.drive / "QZNM" / "PELDRANO";
    fs::copy_file(payroll / "QZTRABJ1.NTX", payroll / "QZDEPCTA.NTX", fs::copy_options::overwrite_existing);
    const std::string mdBefore = slurp(tableFile(p, "D2501MD"));
    const std::string cdBefore = slurp(tableFile(p, "D2501CD"));

    Outcome o = run(p, {"type cRgo_I1 01/11/2025", "type cRgo_F1 30/11/2025", "press &Aceptar", "answer ok"});
    EXPECT_EQ(o.status, 1) << o.transcript;
    const std::string log = slurp(p.out / "error.log");
    for (const char* part : {"QZNM/PELDRANO/QZDEPCTA.NTX", "no corresponde a la tabla QZDEPCTA (orden QZDEPCTA: ",
                             "expresión de clave \"TRA_CODIGO\"", "TRA_CODIGO no es un campo de QZDEPCTA.BD",
                             "reportes --rebuild-indexes QZDEPCTA` o con el sistema administrativo"})
        EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
    EXPECT_EQ(o.transcript.find("Creado"), std::string::npos) << o.transcript;
    // Compared whole, told in one line (the files are long).
    EXPECT_TRUE(slurp(tableFile(p, "D2501MD")) == mdBefore) << "D2501MD changed";
    EXPECT_TRUE(slurp(tableFile(p, "D2501CD")) == cdBefore) << "D2501CD changed";
    EXPECT_FALSE(journalLeft(p));
}

}  // namespace

namespace {

// The undo of a killed posting killed in its turn, at each of its first
// writes: the journal stays until the undo is whole, and the posting that
// finally runs through undoes and posts once.
TEST(PayrollInterrupted, AnUndoCutShortIsDoneAgain) {
    Place p = place("Interrupt.Undo");
    writeStore(p.drive);
    const std::string mdBefore = earlierRecords(tableFile(p, "D2401MD"), 4);
    run(p, postScript("15/03/2024"), interruptEnv(p, 10, "kill"));
    ASSERT_TRUE(journalLeft(p));
    for (long n = 1; n <= 8; ++n) {
        SCOPED_TRACE("undo killed at write " + std::to_string(n));
        Outcome o = run(p, postScript("15/03/2024"), interruptEnv(p, n, "kill"));
        EXPECT_EQ(o.status, -1) << o.transcript;
        EXPECT_TRUE(journalLeft(p));
        EXPECT_EQ(earlierRecords(tableFile(p, "D2401MD"), 4), mdBefore);
    }
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("Se anul\xC3\xB3 el asiento NOMINA interrumpido del 15/03/2024"), std::string::npos)
        << o.transcript;
    expectPostedOnce(p);
    EXPECT_EQ(earlierRecords(tableFile(p, "D2401MD"), 4), mdBefore);
}

// The journal's place taken by a pipe: the posting is refused naming it
// within a bound (a pipe opened the ordinary way would hold the posting for
// ever, with the voucher tables locked), nothing is written, and nothing is
// left held: once the pipe is gone the next posting posts the voucher whole.
TEST(Payroll, APipeInPlaceOfTheJournalIsRefusedNamingIt) {
    Place p = place("JournalPipe");
    writeStore(p.drive);
    const std::string cdBefore = slurp(tableFile(p, "D2401CD")), mdBefore = slurp(tableFile(p, "D2401MD"));
    const fs::path jrn = p.drive / "VURUZORE" / "INFCONT1.JRN";
    ASSERT_EQ(::mkfifo(jrn.c_str(), 0644), 0);
    {
        std::ofstream s(p.out / "script.txt", std::ios::binary);
        for (const auto& l : postScript("15/03/2024", {"answer ok", "press &Salir"})) s << l << "\n";
    }
    const bounded::Run r = bounded::program({REPORTES_BIN, "INFCONT1()"}, p.out,
                                            {{"REPORTES_KIT", "headless"},
                                             {"REPORTES_DRIVE", p.drive.string()},
                                             {"REPORTES_SCRIPT", (p.out / "script.txt").string()},
                                             {"REPORTES_OUT", p.out.string()},
                                             {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(r.ended) << "the posting still waited after " << bounded::kSeconds << " s";
    const std::string told = slurp(p.out / "transcript.txt") + slurp(p.out / "error.log");
    EXPECT_NE(told.find("INFCONT1.JRN"), std::string::npos) << told;
    EXPECT_NE(told.find("no es un archivo sino una tubería (FIFO)"), std::string::npos) << told;
    EXPECT_EQ(slurp(tableFile(p, "D2401CD")), cdBefore);
    EXPECT_EQ(slurp(tableFile(p, "D2401MD")), mdBefore);
    fs::remove(jrn);
    fs::remove(p.out / "error.log");
    Outcome o = run(p, postScript("15/03/2024"));
    ASSERT_EQ(o.status, 0) << o.transcript;
    expectPostedOnce(p);
}

}  // namespace

namespace {

// ---- indexes the posting will not write through ------------------------------------------

// The file `name` of the folder, whatever its letter case.
fs::path inFolder(const fs::path& dir, const std::string& name) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& e : fs::directory_iterator(dir))
        if (lower(e.path().filename().string()) == lower(name)) return e.path();
    return dir / name;
}

fs::path company(const Place& p, const std::string& name) { return inFolder(p.drive / "VURUZORE", name); }
fs::path payrollFile(const Place& p, const std::string& name) {
    return inFolder(p.drive / "QZNM" / "PELDRANO", name);
}

// A company table opened with its production index.
std::unique_ptr<dbf::Table> withIndex(const fs::path& file, bool exclusive = false) {
    auto t = dbf::Table::open(file.string(), {.shared = !exclusive, .readOnly = !exclusive, .driver = "DBFCDX"});
    if (t->orderCount() == 0) dbf::openProductionIndex(*t);
    return t;
}

// A table opened as a program that keeps no index opens it.
std::unique_ptr<dbf::Table> withoutIndex(const fs::path& file) {
    return dbf::Table::open(file.string(), {.shared = false, .driver = "DBFNTX"});
}

// Waits up to `seconds` for one byte from `fd`; false on a time-out or an
// end of the pipe.
bool awaitByte(int fd, int seconds) {
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, seconds * 1000) <= 0) return false;
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

// A program that keeps both voucher tables and their indexes open across a
// posting (the business suite's accounting module), forked: it opens them
// shared, says so on `ready`, waits for a byte on `go`, then finds every line
// and the header of the posted voucher through its own open indexes, and
// appends a voucher line of its own ("000009") with its index upkeep under
// its record lock. Ends with 0 when all of it went as it should, else with
// the step that failed.
int holdAcrossAPosting(const Place& p, int ready, int go) {
    try {
        auto md = dbf::Table::open(company(p, "D2401MD.dbf").string(), {.shared = true, .driver = "DBFCDX"});
        auto cd = dbf::Table::open(company(p, "D2401CD.dbf").string(), {.shared = true, .driver = "DBFCDX"});
        if (md->orderCount() == 0) dbf::openProductionIndex(*md);
        if (cd->orderCount() == 0) dbf::openProductionIndex(*cd);
        md->setOrder(1);
        cd->setOrder(1);
        md->goTop();
        cd->goTop();
        if (::write(ready, "o", 1) != 1) return 2;
        if (!awaitByte(go, 120)) return 3;
        const std::string key = "NOMINA20240315";
        if (!cd->seek(xb::Value::text(key))) return 4;
        if (!md->seek(xb::Value::text(key))) return 5;
        std::size_t lines = 0;
        for (; !md->eof() && trim(md->field("MOV_COMPRO").str()) == "NOMINA" &&
               md->field("MOV_FECHA").day() == xb::date::fromYmd(2024, 3, 15);
             md->skip())
            ++lines;
        if (lines != expectedLines().size()) return 6;
        if (!md->append()) return 7;
        md->put("MOV_COMPRO", xb::Value::text("000009"));
        md->put("MOV_FECHA", xb::Value::date(xb::date::fromYmd(2024, 3, 20)));
        md->put("MOV_CUENTA", xb::Value::text("1101"));
        md->put("MOV_MONTO", xb::Value::number(5));
        md->commit();
        md->unlock();
        if (!md->seek(xb::Value::text("00000920240320"))) return 8;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 9;
    }
}

// The bytes of every file of the company's voucher tables of `year`.
std::map<std::string, std::string> voucherFiles(const Place& p, int year = 2024) {
    std::map<std::string, std::string> m;
    for (const char* suffix : {"01CD.dbf", "01MD.dbf", "01CD.cdx", "01MD.cdx"}) {
        const fs::path f = company(p, "D" + yy(year) + suffix);
        m[f.filename().string()] = fs::exists(f) ? slurp(f) : std::string("(none)");
    }
    return m;
}

void swapRecords(dbf::Table& t, std::uint32_t a, std::uint32_t b) {
    std::vector<xb::Value> va, vb;
    t.goTo(a);
    for (int i = 0; i < t.fieldCount(); ++i) va.push_back(t.get(i));
    t.goTo(b);
    for (int i = 0; i < t.fieldCount(); ++i) vb.push_back(t.get(i));
    for (int i = 0; i < t.fieldCount(); ++i) t.put(i, va[static_cast<std::size_t>(i)]);
    t.goTo(a);
    for (int i = 0; i < t.fieldCount(); ++i) t.put(i, vb[static_cast<std::size_t>(i)]);
    t.commit();
}

// A tag of the debit lines (FOR MOV_MONTO>0) added to the lines table's
// production index, as a business suite may keep one.
void addDebitTag(const Place& p) {
    auto t = withIndex(company(p, "D2401MD.dbf"), true);
    dbf::TagOptions o;
    o.forExpr = "MOV_MONTO>0";
    dbf::indexOnTag(*t, "MOV_CUENTA", "DEBE", o);
}

struct StaleCase {
    const char* name;
    std::function<void(const Place&)> change;
    const char* index;               // the file the refusal names
    std::vector<std::string> says;   // further parts of it
};

}  // namespace

// Each way the voucher tables' indexes (or a payroll index) disagree with
// their tables stops the posting before it writes, naming the index and
// telling the user to rebuild it; the voucher tables stay byte for byte.
TEST(PayrollStaleIndex, EachStaleIndexStopsThePostingBeforeItWrites) {
    const StaleCase cases[] = {
        {"RowsAppendedWithoutIndex",
         [](const Place& p) {
             auto t = withoutIndex(company(p, "D2401MD.dbf"));
             for (int i = 0; i < 2; ++i) {
                 t->append();
                 t->put("MOV_COMPRO", xb::Value::text("000002"));
                 t->put("MOV_FECHA", D(2024, 3, 2));
             }
             t->commit();
         },
         "D2401MD.cdx",
         {"con la tabla D2401MD (orden", "tiene 4 claves para los 6 registros"}},
        {"KeyEdited",
         [](const Place& p) {
             auto t = withoutIndex(company(p, "D2401CD.dbf"));
             t->goTo(1);
             t->put("COM_NUMERO", xb::Value::text("000009"));
             t->commit();
         },
         "D2401CD.cdx",
         {"con la tabla D2401CD (orden", "registro 1 bajo la clave", "la clave del registro es \"00000920240110\""}},
        {"RecordsTraded",
         [](const Place& p) {
             auto t = withoutIndex(company(p, "D2401MD.dbf"));
             swapRecords(*t, 1, 3);
         },
         "D2401MD.cdx",
         {"con la tabla D2401MD (orden", "bajo la clave", "pero la clave del registro es"}},
        {"AnotherCompanysIndex",
         [](const Place& p) {
             // The lines index of a company whose vouchers are of 2007.
             Place other = place("Stale.Other");
             writeStore(other.drive, {.year = 2007});
             fs::copy_file(company(other, "D0701MD.cdx"), company(p, "D2401MD.cdx"),
                           fs::copy_options::overwrite_existing);
         },
         "D2401MD.cdx",
         {"con la tabla D2401MD (orden", "lleva al registro 1 bajo la clave \"00000120070110\", pero la clave del registro es \"00000120240110\""}},
        {"ForConditionNoLongerHolds",
         [](const Place& p) {
             addDebitTag(p);
             auto t = withoutIndex(company(p, "D2401MD.dbf"));
             t->goTo(1);
             t->put("MOV_MONTO", xb::Value::number(-10));
             t->commit();
         },
         "D2401MD.cdx",
         {"con la tabla D2401MD (orden DEBE:", "registro 1", "FOR \"MOV_MONTO>0\""}},
        {"PayrollNtxDisagrees",
         [](const Place& p) {
             auto t = withoutIndex(payrollFile(p, "QZDEPCTA.BD"));
             t->goTo(2);
             t->put("DEP_CODCON", xb::Value::text("A302"));
             t->commit();
         },
         "QZDEPCTA.NTX",
         {"con la tabla QZDEPCTA (orden", "registro 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Place p = place(std::string("Stale.") + c.name);
        writeStore(p.drive);
        c.change(p);
        const auto before = voucherFiles(p);
        Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
        EXPECT_EQ(o.status, 1) << o.transcript;
        const std::string log = slurp(p.out / "error.log");
        for (const std::string& part :
             std::vector<std::string>{c.index, "no concuerda con la tabla", "` o con el sistema administrativo"})
            EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
        for (const std::string& part : c.says) EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
        EXPECT_EQ(o.transcript.find("Creado"), std::string::npos) << o.transcript;
        EXPECT_TRUE(voucherFiles(p) == before) << "a voucher file changed";
        EXPECT_FALSE(journalLeft(p));
    }
}

// A voucher table whose index is not beside it (a restore that brought
// back the table alone): told in a stop box, nothing written.
TEST(PayrollStaleIndex, AMissingVoucherIndexStopsThePosting) {
    Place p = place("Stale.Missing");
    writeStore(p.drive);
    fs::remove(company(p, "D2401CD.cdx"));
    const auto before = voucherFiles(p);
    Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
    EXPECT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("No existe el \xC3\xADndice D2401CD.cdx de la tabla D2401CD.dbf"), std::string::npos)
        << o.transcript;
    EXPECT_TRUE(voucherFiles(p) == before) << "a voucher file changed";
    EXPECT_FALSE(journalLeft(p));
}

// The lines index of the demo company with the key "MOV_COMPRO+DTOS(MOV_TIPO )"
// (the table's own fields, the true key's length, but a date function of a
// text): refused at the open, naming the file and the cause, with nothing
// written; once the good index is back the posting posts once and whole,
// and so does the next month's.
TEST(PayrollDemo, AnIndexKeyThatCannotBeWorkedOutIsRefusedAndTheGoodOneThenPosts) {
    Place p = place("DemoUnworkable");
    demo::Options opts;
    opts.root = p.drive.string();
    demo::generate(opts);
    const fs::path cdx = company(p, "D2501MD.cdx");
    const std::string good = slurp(cdx);
    {
        std::string bad = good;
        const auto at = bad.find("MOV_COMPRO+DTOS(MOV_FECHA)");
        ASSERT_NE(at, std::string::npos);
        bad.replace(at, 26, "MOV_COMPRO+DTOS(MOV_TIPO )");
        std::ofstream(cdx, std::ios::binary | std::ios::trunc) << bad;
    }
    const auto before = voucherFiles(p, 2025);
    const std::vector<std::string> november = {"type cRgo_I1 01/11/2025", "type cRgo_F1 30/11/2025", "press &Aceptar",
                                               "answer ok"};
    Outcome o = run(p, november);
    EXPECT_EQ(o.status, 1) << o.transcript;
    const std::string log = slurp(p.out / "error.log");
    for (const char* part : {"D2501MD.cdx", "expresión de clave \"MOV_COMPRO+DTOS(MOV_TIPO )\"",
                             "no se puede calcular sobre el registro en blanco", "no se puede calcular sobre la tabla D2501MD",
                             "reportes --rebuild-indexes D2501MD` o con el sistema administrativo"})
        EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
    EXPECT_TRUE(voucherFiles(p, 2025) == before) << "a voucher file changed";
    EXPECT_FALSE(journalLeft(p));

    // The good index put back.
    std::ofstream(cdx, std::ios::binary | std::ios::trunc) << good;
    fs::remove(p.out / "error.log");
    for (const auto& [month, last] : {std::pair{11, 30}, std::pair{10, 31}}) {
        SCOPED_TRACE(month);
        char from[16], to[16];
        std::snprintf(from, sizeof from, "01/%02d/2025", month);
        std::snprintf(to, sizeof to, "%02d/%02d/2025", last, month);
        Outcome posted = run(p, {std::string("type cRgo_I1 ") + from, std::string("type cRgo_F1 ") + to,
                                 "press &Aceptar", "answer ok"});
        ASSERT_EQ(posted.status, 0) << posted.transcript;
        EXPECT_NE(posted.transcript.find("Asiento de Nomina Creado Satifactoriamente"), std::string::npos)
            << posted.transcript;
        EXPECT_FALSE(fs::exists(p.out / "error.log"));
        const auto end = xb::date::fromYmd(2025, month, last);
        auto md = openRaw(p, "D2501MD");
        EXPECT_GE(ours(*md, "MOV_COMPRO", "MOV_FECHA", end).size(), 6u);
        md.reset();
        auto cd = openRaw(p, "D2501CD");
        EXPECT_EQ(ours(*cd, "COM_NUMERO", "COM_FECHA", end).size(), 1u);
        cd.reset();
        // Read by another reader of tables (python3-dbf, where installed):
        // the same live lines of the voucher.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0) {
            const fs::path script = p.base / "count.py";
            std::ofstream(script) << "import dbf, sys, datetime\n"
                                     "t = dbf.Table(sys.argv[1])\n"
                                     "t.open(dbf.READ_ONLY)\n"
                                     "d = datetime.date(2025, int(sys.argv[2]), int(sys.argv[3]))\n"
                                     "print(sum(1 for r in t if not dbf.is_deleted(r) and "
                                     "r.mov_compro.strip() == 'NOMINA' and r.mov_fecha == d))\n";
            const std::string cmd = "/usr/bin/python3 " + script.string() + " " + company(p, "D2501MD.dbf").string() +
                                    " " + std::to_string(month) + " " + std::to_string(last) + " > " +
                                    (p.base / "count.txt").string() + " 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << slurp(p.base / "count.txt");
            auto again = openRaw(p, "D2501MD");
            EXPECT_EQ(slurp(p.base / "count.txt"),
                      std::to_string(ours(*again, "MOV_COMPRO", "MOV_FECHA", end).size()) + "\n");
        }
        // Both indexes agree with their tables, tag for tag.
        for (const char* name : {"D2501MD.dbf", "D2501CD.dbf"}) {
            auto t = withIndex(company(p, name));
            EXPECT_GE(t->orderCount(), 1) << name;
            EXPECT_NO_THROW(dbf::checkIndexes(*t)) << name;
        }
        EXPECT_FALSE(journalLeft(p));
    }
}

namespace {

// The journal of a posting, written by hand as an earlier version wrote it.
void writeOldJournal(const Place& p, const std::vector<std::string>& mdTags, const std::vector<std::string>& cdTags) {
    std::ofstream j(company(p, "INFCONT1.JRN"), std::ios::binary);
    j << "INFCONT1 JOURNAL 1\nFECHA 20240315\nCD 2\nMD 4\nLINEAS 12\n";
    for (const auto& t : mdTags) j << "TAG MD " << t << "\n";
    for (const auto& t : cdTags) j << "TAG CD " << t << "\n";
    j << "FIN\n";
}

// The tags of a table's production index as the journal lists them.
std::vector<std::string> journalTags(const Place& p, const std::string& table) {
    auto t = withIndex(company(p, table));
    std::vector<std::string> v;
    for (int n = 1; n <= t->orderCount(); ++n) {
        dbf::Order& o = t->order(n);
        v.push_back(o.name() + "|" + (o.descending() ? "1" : "0") + "|" + (o.unique() ? "1" : "0") + "|" +
                    o.keyExpression() + "|" + o.forExpression());
    }
    return v;
}

// Two lines of voucher NOMINA of 15/03/2024 appended with their index
// upkeep: what a posting cut short left.
void appendCutShortLines(const Place& p) {
    auto t = withIndex(company(p, "D2401MD.dbf"), true);
    for (const char* cuenta : {"5102", "5101"}) {
        t->append();
        t->put("MOV_CUENTA", xb::Value::text(cuenta));
        t->put("MOV_COMPRO", xb::Value::text("NOMINA"));
        t->put("MOV_FECHA", D(2024, 3, 15));
        t->put("MOV_MONTO", xb::Value::number(100));
    }
    t->commit();
}

int tagCount(const Place& p, const std::string& table) {
    return withIndex(company(p, table))->orderCount();
}

}  // namespace

// A journal of the earlier version is still undone; an index whose tags
// are not the ones it lists (here one more) is left as it is and named,
// never replaced by an index of fewer tags; with the tags it lists, the
// undo brings the index up to date and the posting posts once and whole.
TEST(PayrollInterrupted, AnOldJournalIsUndoneAndNeverLeavesAnIndexOfFewerTags) {
    for (const bool allTags : {false, true}) {
        SCOPED_TRACE(allTags ? "the journal lists every tag" : "the journal lists one tag of two");
        Place p = place(allTags ? "OldJournal.All" : "OldJournal.Fewer");
        writeStore(p.drive);
        addDebitTag(p);
        std::vector<std::string> mdTags = journalTags(p, "D2401MD.dbf");
        ASSERT_EQ(mdTags.size(), 2u);
        if (!allTags) mdTags.pop_back();
        writeOldJournal(p, mdTags, journalTags(p, "D2401CD.dbf"));
        appendCutShortLines(p);
        const std::string cdxBefore = slurp(company(p, "D2401MD.cdx"));

        Outcome o = run(p, allTags ? postScript("15/03/2024") : postScript("15/03/2024", {"answer ok", "press &Salir"}));
        EXPECT_EQ(o.status, 0) << o.transcript;
        EXPECT_FALSE(journalLeft(p));
        EXPECT_EQ(tagCount(p, "D2401MD.dbf"), 2);
        // The cut-short lines are marked deleted either way.
        auto md = openRaw(p, "D2401MD");
        for (std::uint32_t r : {5u, 6u}) {
            md->goTo(r);
            EXPECT_TRUE(md->deleted() || trim(md->field("MOV_COMPRO").str()) != "NOMINA" ||
                        md->field("MOV_MONTO").num() != 100)
                << r;
        }
        md.reset();
        if (!allTags) {
            EXPECT_NE(o.transcript.find("No se toc\xC3\xB3 D2401MD.cdx al anular el asiento NOMINA interrumpido del "
                                        "15/03/2024: tiene otras etiquetas"),
                      std::string::npos)
                << o.transcript;
            EXPECT_EQ(o.transcript.find("Creado"), std::string::npos) << o.transcript;
            EXPECT_TRUE(slurp(company(p, "D2401MD.cdx")) == cdxBefore) << "the index was written";
        } else {
            EXPECT_NE(o.transcript.find("Se anul\xC3\xB3 el asiento NOMINA interrumpido del 15/03/2024"),
                      std::string::npos)
                << o.transcript;
            EXPECT_NE(o.transcript.find("Asiento de Nomina Creado Satifactoriamente"), std::string::npos)
                << o.transcript;
            EXPECT_EQ(postedHeaders(p, 2024), 1);
            EXPECT_EQ(postedLines(p, 2024), expectedLines());
            for (const char* name : {"D2401MD.dbf", "D2401CD.dbf"}) {
                auto t = withIndex(company(p, name));
                EXPECT_NO_THROW(dbf::checkIndexes(*t)) << name;
            }
        }
    }
}

// A journal of a version this program does not know is refused in words,
// and nothing is written.
TEST(PayrollInterrupted, AJournalOfAnotherVersionIsRefusedClearly) {
    Place p = place("OtherJournal");
    writeStore(p.drive);
    std::ofstream(company(p, "INFCONT1.JRN"), std::ios::binary) << "INFCONT1 JOURNAL 9\nFECHA 20240315\nFIN\n";
    const auto before = voucherFiles(p);
    Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
    EXPECT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("no es de esta versi\xC3\xB3n del programa"), std::string::npos) << o.transcript;
    EXPECT_TRUE(voucherFiles(p) == before) << "a voucher file changed";
    EXPECT_TRUE(journalLeft(p));
}

// A posting killed after its journal; the user then puts back the lines
// index saved before the posting (another file renamed into its place).
// The undo leaves that file as it is and names it; the next posting finds
// it stale and writes nothing; once the index is rebuilt, the posting
// posts once and whole.
// The voucher files stay the ones a program holds open across a posting:
// it sees the posting through its own open indexes, and its own index upkeep
// afterwards keeps the posting's keys. The index files keep their place on
// the disk and never get shorter.
TEST(PayrollShared, AProgramThatKeepsTheVoucherFilesOpenSeesThePostingAndKeepsItsIndexes) {
    Place p = place("Shared.Held");
    writeStore(p.drive);
    struct stat mdBefore {}, cdBefore {};
    ASSERT_EQ(::stat(company(p, "D2401MD.cdx").c_str(), &mdBefore), 0);
    ASSERT_EQ(::stat(company(p, "D2401CD.cdx").c_str(), &cdBefore), 0);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        ::_exit(holdAcrossAPosting(p, ready[1], go[0]));
    }
    ::close(ready[1]);
    ::close(go[0]);
    const bool opened = awaitByte(ready[0], bounded::kSeconds);
    EXPECT_TRUE(opened) << "the holder did not open the voucher tables";
    if (opened) {
        Outcome o = run(p, postScript("15/03/2024"));
        EXPECT_EQ(o.status, 0) << o.transcript;
    }
    EXPECT_EQ(::write(go[1], "p", 1), 1);
    ::close(go[1]);
    ::close(ready[0]);
    int st = 0;
    pid_t done = 0;
    for (int i = 0; i < bounded::kSeconds * 20 && done == 0; ++i) {
        done = ::waitpid(holder, &st, WNOHANG);
        if (done == 0) ::usleep(50000);
    }
    if (done == 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, &st, 0);
        FAIL() << "the holder did not end";
    }
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "the holder failed at step " << WEXITSTATUS(st);

    struct stat mdAfter {}, cdAfter {};
    ASSERT_EQ(::stat(company(p, "D2401MD.cdx").c_str(), &mdAfter), 0);
    ASSERT_EQ(::stat(company(p, "D2401CD.cdx").c_str(), &cdAfter), 0);
    EXPECT_EQ(mdAfter.st_ino, mdBefore.st_ino);
    EXPECT_EQ(cdAfter.st_ino, cdBefore.st_ino);
    EXPECT_GE(mdAfter.st_size, mdBefore.st_size);
    EXPECT_GE(cdAfter.st_size, cdBefore.st_size);

    // A whole check of both indexes passes, with the posting's keys and the holder's.
    for (const char* name : {"D2401MD.dbf", "D2401CD.dbf"}) {
        auto t = dbf::Table::open(company(p, name).string(), {.shared = true, .driver = "DBFCDX"});
        if (t->orderCount() == 0) dbf::openProductionIndex(*t);
        ASSERT_TRUE(t->lockFile());
        EXPECT_NO_THROW(dbf::checkIndexes(*t)) << name;
    }
    expectPostedOnce(p);
    auto md = withIndex(company(p, "D2401MD.dbf"));
    md->setOrder(1);
    EXPECT_TRUE(md->seek(xb::Value::text("00000920240320")));
}

TEST(PayrollInterrupted, AnIndexPutBackByTheUserIsLeftAloneAndNamed) {
    Place p = place("Interrupt.PutBack");
    writeStore(p.drive);
    const fs::path cdx = company(p, "D2401MD.cdx");
    const std::string saved = slurp(cdx);
    run(p, postScript("15/03/2024"), interruptEnv(p, 10, "kill"));
    ASSERT_TRUE(journalLeft(p));
    {
        const fs::path beside = cdx.string() + ".copia";
        std::ofstream(beside, std::ios::binary) << saved;
        fs::rename(beside, cdx);
    }
    Outcome o = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
    EXPECT_EQ(o.status, 0) << o.transcript;
    EXPECT_NE(o.transcript.find("No se toc\xC3\xB3 D2401MD.cdx al anular el asiento NOMINA interrumpido del 15/03/2024: "
                                "otro archivo lo reemplaz\xC3\xB3"),
              std::string::npos)
        << o.transcript;
    EXPECT_TRUE(slurp(cdx) == saved) << "the index put back was written";
    EXPECT_FALSE(journalLeft(p));
    EXPECT_EQ(postedHeaders(p, 2024), 0);

    // Stale now (the posting's lines are in the table, marked deleted): refused.
    const auto before = voucherFiles(p);
    Outcome stale = run(p, postScript("15/03/2024", {"answer ok", "press &Salir"}));
    EXPECT_EQ(stale.status, 1) << stale.transcript;
    EXPECT_NE(slurp(p.out / "error.log").find("D2401MD.cdx"), std::string::npos);
    EXPECT_TRUE(voucherFiles(p) == before) << "a voucher file changed";

    // Rebuilt, as the business suite rebuilds it.
    {
        auto t = withIndex(company(p, "D2401MD.dbf"), true);
        ASSERT_EQ(t->orderCount(), 1);
        dbf::reindexTable(*t);
    }
    fs::remove(p.out / "error.log");
    Outcome posted = run(p, postScript("15/03/2024"));
    ASSERT_EQ(posted.status, 0) << posted.transcript;
    expectPostedOnce(p);
}
