// Start-up: the working date, the settings keys and their write-back, the
// company's tax id, and how a run ends.
#include "core/startup.h"

#include <gtest/gtest.h>

#include "core/globals.h"
#include "fixture.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "tests/support/bounded.h"

namespace {

using fixture::Drive;
namespace fs = std::filesystem;
using Row = std::vector<std::pair<std::string, xb::Value>>;

// Wraps a C string as a text value, so the company rows below read as plain name/value pairs.
xb::Value T(const char* s) { return xb::Value::text(s); }

// Gives the str() text of the named value; numeric and logical values are checked with num() or
// log() instead, since their text form is not what the tests compare.
std::string global(const char* name) { return xb::rt().get(name).str(); }

// One QZEMP row with just the two fields start-up looks at: the company name and its tax id.
Row company(const char* name, const char* rif) { return {{"EMP_NOMBRE", T(name)}, {"EMP_RIF", T(rif)}}; }

// Writes the rows as table QZEMP under the drive; an empty vector still makes the table, which is
// why tests calling companies(d, {}) get through MAIN while the test that never calls it expects a
// throw.
void companies(const Drive& d, const std::vector<Row>& rows) { d.table("QZEMP", rows); }

// The cases show the text is read by character positions: day from the first two, month from the
// fourth and fifth, year after that. Separators are not checked ("31.12.2024" passes), text past
// the tenth character is ignored ("31/12/2024xyz"), a two-digit year lands in the 1900s
// ("31/12/24" gives 1924), a one-digit day shifts every field ("3/12/2024" is empty), and a day
// the month lacks (30/02, 29/02/2023) gives the empty date.
TEST(WorkingDate, ByCharacterPositions) {
    struct Case {
        const char* text;
        // A year of 0 marks a case that expects kEmptyDate rather than a real day.
        int y, m, d;  // 0: empty date
    };
    const Case cases[] = {
        {"31/12/2024", 2024, 12, 31}, {"01/01/2025", 2025, 1, 1},  {"30/02/2024", 0, 0, 0},
        {"DATE()", 0, 0, 0},          {"", 0, 0, 0},               {"31/12/24", 1924, 12, 31},
        {"2024-12-31", 0, 0, 0},      {"31.12.2024", 2024, 12, 31}, {"3/12/2024", 0, 0, 0},
        {"29/02/2024", 2024, 2, 29},  {"29/02/2023", 0, 0, 0},      {"31/12/2024xyz", 2024, 12, 31},
    };
    for (const auto& c : cases) {
        // The expectation is built as a day number through fromYmd, so the check compares days,
        // not their printed text.
        xb::DayNumber want = c.y ? xb::date::fromYmd(c.y, c.m, c.d) : xb::kEmptyDate;
        EXPECT_EQ(core::workingDateOf(c.text), want) << c.text;
    }
}

// Keys that are missing are appended after the last line of their section, so the order of the new
// lines in the expected file is the order in which MAIN reads its keys.
TEST(Startup, WorkingDateAndSettingsKeysWithTheirWriteBack) {
    Drive d("startup_keys");
    // UBICAP differs from its default and goes through to DIR3 as written; DIR4 matches the
    // UBICAQZ default that MAIN appends below.
    d.writeIni("[Belkane]\r\nFECHA=31/12/2024\r\n[VIZADA]\r\nNOMBREP=ACME\r\nUBICAP=\\VURUZORE\\EMP2\\\r\n");
    companies(d, {company("ACME", "J-11111111-1")});
    // ASSERT rather than EXPECT: if MAIN fails, none of the values checked after it were set.
    ASSERT_TRUE(core::MAIN(""));
    EXPECT_EQ(xb::date::dtoc(core::FECHASYS().day()), "31/12/2024");
    // Idusuario is absent from the file, so USU takes the default "00", which is also written
    // back.
    EXPECT_EQ(global("USU"), "00");
    EXPECT_EQ(global("EMPRESA"), "ACME");
    EXPECT_EQ(global("DIR3"), "\\VURUZORE\\EMP2\\");
    EXPECT_EQ(global("DIR4"), "\\VURUZORE\\VUVAVU\\");
    EXPECT_EQ(global("NUMNIT"), "");
    EXPECT_EQ(global("UBIEX"), " ");
    EXPECT_EQ(global("PCVIA"), "DBFCDX");
    EXPECT_TRUE(xb::rt().get("PLMULTI").log());
    EXPECT_EQ(xb::rt().get("K").num(), 7);
    EXPECT_EQ(xb::rt().get("KALTO").num(), 9);
    EXPECT_EQ(global("XFACTIPO"), "U");
    EXPECT_EQ(xb::rt().get("XPVPTOT").num(), 0);
    EXPECT_EQ(global("ARCHIVO"), "\\VURUZORE\\VUVAVU\\CONFIGU.MEM");
    // A sample of the CRGO_ and ORGO_ names: each must exist and hold logical false, not merely be
    // empty.
    for (const char* slot : {"CRGO_I1", "CRGO_F6", "CRGO_C3", "ORGO_I6", "ORGO_C1"}) {
        EXPECT_TRUE(xb::rt().get(slot).isLogical()) << slot;
        EXPECT_FALSE(xb::rt().get(slot).log()) << slot;
    }
    // exists() instead of get(), so an absent name is tested without reading it; this bounds the
    // CRGO_I run at 6.
    EXPECT_FALSE(xb::rt().exists("CRGO_I7"));
    // Every key read with its default and missing is now in the file, the
    // accented ones in code page 1252; the keys that were there are kept.
    EXPECT_EQ(d.readIni(),
              "[Belkane]\r\nFECHA=31/12/2024\r\nBarra de Botones=.T.\r\nBarra de Estado=.T.\r\n"
              "Cat\xE1logo de Usuarios=.F.\r\nIdusuario=00\r\nTips=.T.\r\nCat\xE1logo de Cuentas=.F.\r\n"
              "Cat\xE1logo de Bancos=.F.\r\nElaboraci\xF3n de Polizas=.F.\r\nMovimientos Bancarios=.F.\r\n"
              "[VIZADA]\r\nNOMBREP=ACME\r\nUBICAP=\\VURUZORE\\EMP2\\\r\nUBICAQZ=\\VURUZORE\\VUVAVU\\\r\n"
              "NUMRIF=\r\nNUMNIT=\r\nUBICAEXE=C:\\ARCHIV~1\\MICROS~2\\OFFICE11\\EXCEL.EXE\r\n");
    // The run-wide defaults.
    EXPECT_EQ(xb::date::epoch(), 2000);
    // The company table is left open under the name EMP after MAIN returns.
    EXPECT_TRUE(dbf::workspace().isOpen("EMP"));
}

// The settings file saved as "Unicode" (UTF-16 little-endian with its
// byte-order mark): its keys are read, and the defaults written back go into
// it in UTF-16 with its CR LF line ends.
TEST(Startup, SettingsFileInUtf16IsReadAndKeptInUtf16) {
    // Little-endian bytes after an FF FE mark, low byte of each unit first; only that byte order
    // is needed here.
    auto utf16 = [](std::u16string_view text) {
        std::string out("\xFF\xFE");
        for (char16_t u : text) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    };
    Drive d("startup_utf16");
    // Idusuario is present and UBICAP is not, the reverse of the test above, so the write-back
    // shows both a kept key and an added one.
    d.writeIni(utf16(u"[Belkane]\r\nFECHA=31/12/2024\r\nIdusuario=07\r\n[VIZADA]\r\nNOMBREP=ACME\r\n"));
    companies(d, {company("ACME", "J-7")});
    ASSERT_TRUE(core::MAIN(""));
    EXPECT_EQ(xb::date::dtoc(core::FECHASYS().day()), "31/12/2024");
    EXPECT_EQ(global("USU"), "07");
    EXPECT_EQ(global("EMPRESA"), "ACME");
    // NUMRIF comes from the company record, J-7, while the file only gets an empty NUMRIF= written
    // back.
    EXPECT_EQ(global("NUMRIF"), "J-7");
    // Idusuario stays where it was and is not added again; UBICAP, missing here, lands last in
    // VIZADA after UBICAEXE, because each new key goes after the section's last line in reading
    // order.
    EXPECT_EQ(d.readIni(),
              utf16(u"[Belkane]\r\nFECHA=31/12/2024\r\nIdusuario=07\r\nBarra de Botones=.T.\r\nBarra de Estado=.T.\r\n"
                    u"Cat\u00E1logo de Usuarios=.F.\r\nTips=.T.\r\nCat\u00E1logo de Cuentas=.F.\r\n"
                    u"Cat\u00E1logo de Bancos=.F.\r\nElaboraci\u00F3n de Polizas=.F.\r\nMovimientos Bancarios=.F.\r\n"
                    u"[VIZADA]\r\nNOMBREP=ACME\r\nUBICAQZ=\\VURUZORE\\VUVAVU\\\r\nNUMRIF=\r\nNUMNIT=\r\n"
                    u"UBICAEXE=C:\\ARCHIV~1\\MICROS~2\\OFFICE11\\EXCEL.EXE\r\nUBICAP=\\VURUZORE\\\r\n"));
}

// The default "DATE()" is written back, and workingDateOf gives an empty date for it, so the
// second run, reading what the first wrote, gets the same empty date.
TEST(Startup, MissingFechaIsWrittenAsDateAndStaysEmptyOnTheNextRun) {
    Drive d("startup_fecha");
    d.writeIni("[VIZADA]\r\nNOMBREP=ACME\r\n");
    companies(d, {company("ACME", "J-1")});
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(core::MAIN(""));
        EXPECT_EQ(core::FECHASYS().day(), xb::kEmptyDate) << "run " << run;
        // The file had only VIZADA, so Belkane is added as a new section, and FECHA, the first
        // Belkane key MAIN reads, follows its header directly.
        EXPECT_NE(d.readIni().find("[Belkane]\r\nFECHA=DATE()\r\n"), std::string::npos) << d.readIni();
    }
}

TEST(Startup, InvalidFechaGivesAnEmptyWorkingDate) {
    Drive d("startup_badfecha");
    // 30/02/2024 is no valid day, so the working date is empty; the text is not the default
    // either, so the key is left alone.
    d.writeIni("[Belkane]\r\nFECHA=30/02/2024\r\n");
    companies(d, {});
    ASSERT_TRUE(core::MAIN(""));
    EXPECT_EQ(core::FECHASYS().day(), xb::kEmptyDate);
    EXPECT_NE(d.readIni().find("FECHA=30/02/2024"), std::string::npos);  // not rewritten
}

// The cases show the rule: the name in NOMBREP is matched as a prefix of EMP_NOMBRE, the last live
// matching record wins, and its tax id is trimmed (" J-3 " gives "J-3"). Case 2 shows an exact
// name losing to a later longer one, case 3 that an empty name matches every record, and case 4
// that no match gives "J-COLOQUE RIF". EMPRESA keeps the file's text, not the table's.
TEST(Startup, CompanyTaxIdFromTheLastMatchingRecord) {
    struct Case {
        const char* nombrep;  // nullptr: the key is missing
        std::vector<Row> rows;
        const char* empresa;
        const char* numrif;
    };
    Row deleted = company("ACME PLASTICOS", "J-99999999-9");
    // The extra "*" entry makes the fixture store this row as deleted; case 2 expects J-2, so this
    // last matching row is skipped.
    deleted.push_back({"*", xb::Value()});
    const std::vector<Case> cases = {
        {"ACME", {company("ACME PLASTICOS", "J-1"), company("OTRA", "J-2"), company("ACME", " J-3 ")},
         "ACME", "J-3"},
        {"ACME", {company("ACME", "J-1"), company("ACME PLASTICOS", "J-2"), deleted}, "ACME", "J-2"},
        {"", {company("UNO", "J-1"), company("DOS", "J-2")}, "", "J-2"},
        {"NADIE", {company("UNO", "J-1")}, "NADIE", "J-COLOQUE RIF"},
        {nullptr, {company("Empresa Principal KVR", "J-5")}, "Empresa Principal KVR", "J-5"},
        {"Distribuidora El \xC1vila", {company("Distribuidora El \xB5vila, C.A.", "J-6")},
         "Distribuidora El \xC1vila", "J-6"},  // CP850 in the table, CP1252 in the file
    };
    // Numbers the cases so each gets its own Drive folder and its failures say which case it was.
    int n = 0;
    for (const auto& c : cases) {
        Drive d("startup_emp" + std::to_string(++n));
        // Every file carries NUMRIF=J-0, so a passing case proves the table's tax id replaces the
        // file's.
        d.writeIni(c.nombrep ? std::string("[VIZADA]\r\nNOMBREP=") + c.nombrep + "\r\nNUMRIF=J-0\r\n"
                             : std::string("[VIZADA]\r\nNUMRIF=J-0\r\n"));
        companies(d, c.rows);
        ASSERT_TRUE(core::MAIN(""));
        EXPECT_EQ(global("EMPRESA"), c.empresa) << "case " << n;
        EXPECT_EQ(global("NUMRIF"), c.numrif) << "case " << n;
        // With NOMBREP missing, its default "Empresa Principal KVR" plus trailing blanks is used
        // trimmed, and, as in the settings tests, a default ending in blanks is not written back.
        if (!c.nombrep) {  // the default ends in blanks: not written back
            EXPECT_EQ(d.readIni().find("NOMBREP"), std::string::npos);
        }
    }
}

// No companies() call, so QZEMP does not exist; MAIN throws rather than returning false.
TEST(Startup, MissingCompaniesTableIsARunTimeError) {
    Drive d("startup_noemp");
    d.writeIni("[Belkane]\r\nFECHA=01/01/2025\r\n");
    EXPECT_THROW(core::MAIN(""), std::exception);
}

// One drive serves all three calls; an assignment leaves its value behind, while an unknown
// function and an unclosed bracket each throw.
TEST(Startup, TheArgumentIsCompiledAndEvaluated) {
    Drive d("startup_arg");
    companies(d, {});
    ASSERT_TRUE(core::MAIN("XPVPTOT := 41 + 1"));
    EXPECT_EQ(xb::rt().get("XPVPTOT").num(), 42);
    EXPECT_THROW(core::MAIN("NOEXISTE()"), std::exception);
    EXPECT_THROW(core::MAIN("INFVENC("), std::exception);
}

// ---- whole runs of the program

class Run : public ::testing::Test {
protected:
    // Without the REPORTES_BIN macro there is no program to start, so every Run test is skipped
    // here.
    void SetUp() override {
#ifndef REPORTES_BIN
        GTEST_SKIP() << "reportes is not built";
#endif
    }
};

// What a newcomer types first, answered in Spanish: no entry (how the
// program is called, status 2, nothing run), an entry without its brackets,
// a name that is no entry, a drive root without a company. The run time's
// own error stays beside the words for support.
TEST_F(Run, ANewcomersFirstCommandLinesAreAnsweredInSpanish) {
    Drive d("run_newcomer");
    companies(d, {company("ACME", "J-1")});
    // A root with no VURUZORE folder, for the "drive root without a company" case.
    const fs::path empty = d.root() / "vacio";
    fs::create_directories(empty);
    // Unset hands runReportes an empty path; the expected words show that run then has no
    // REPORTES_DRIVE and looks at /.
    enum class Root { Company, Empty, Unset };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Root root;
        int status;
        std::vector<std::string> words;  // in standard error and, for status 1, in error.log
    } cases[] = {
        {"no entry", {}, Root::Company, 2,
         {"reportes: falta la entrada que se ejecuta\nUso:\n  reportes 'ENTRADA()'",
          "reportes --help", "Las entradas son las de la lista del README (tests/entries/"}},
        {"a blank entry", {"  "}, Root::Company, 2, {"reportes: falta la entrada que se ejecuta\nUso:\n"}},
        {"no brackets", {"INFVENC"}, Root::Company, 1,
         {"Error BASE/1003  la entrada INFVENC se escribe con sus paréntesis, entre comillas: "
          "reportes 'INFVENC()' (no existe la variable, ni un campo de la tabla seleccionada con ese nombre): INFVENC"}},
        {"no brackets, small letters", {"infvenc"}, Root::Company, 1,
         {"la entrada INFVENC se escribe con sus paréntesis, entre comillas: reportes 'INFVENC()'"}},
        {"no entry of the program", {"INFVENCX()"}, Root::Company, 1,
         {"Error BASE/1002  INFVENCX no es una entrada de este programa: vea cómo se llama con `reportes --help` "
          "y las entradas en la lista del README (tests/entries/, una línea por entrada) (la función no existe): "
          "INFVENCX"}},
        {"no entry, no brackets", {"INFVENCX"}, Root::Company, 1,
         {"INFVENCX no es una entrada de este programa: vea cómo se llama con `reportes --help`",
          "(no existe la variable, ni un campo de la tabla seleccionada con ese nombre): INFVENCX"}},
        {"an argument the entry does not take", {"INFVENC(1)"}, Root::Company, 1,
         {"Error BASE/1001  INFVENC() no lleva argumentos, y aquí recibe 1: INFVENC",
          "En el texto (posición 1):\n    INFVENC(1)\n    ^\n"}},
        {"a drive root without a company", {"INFVENC()"}, Root::Empty, 1,
         {"QZEMP.DBF: la carpeta raíz " + empty.string() +
          " que señala REPORTES_DRIVE no tiene ninguna empresa (le falta la carpeta VURUZORE): defina "
          "REPORTES_DRIVE con la carpeta que contiene la carpeta VURUZORE de la empresa (la de "
          "exe\\VURUZORE.Ini y las tablas)"}},
        {"REPORTES_DRIVE not set", {"INFVENC()"}, Root::Unset, 1,
         {"REPORTES_DRIVE no está definida y la carpeta raíz / no tiene ninguna empresa (le falta la carpeta "
          "VURUZORE): defina REPORTES_DRIVE con la carpeta que contiene la carpeta VURUZORE"}},
    };
    for (const auto& c : cases) {
        // The Unset case depends on the machine: a VURUZORE folder at /, in any letter case, would
        // give the run a company, so the case is skipped there.
        if (c.root == Root::Unset) {
            std::error_code ec;
            bool companyAtRoot = false;
            // The error_code form turns an unreadable / into an empty loop instead of an
            // exception.
            for (const auto& e : fs::directory_iterator("/", ec))
                companyAtRoot = companyAtRoot || xb::upper(e.path().filename().string()) == "VURUZORE";
            if (companyAtRoot) continue;  // this machine's root holds a company
        }
        // A fresh folder per case, so an error.log or transcript.txt left by an earlier case
        // cannot satisfy these checks.
        const fs::path cwd = d.root() / "cwd";
        fs::remove_all(cwd);
        fs::create_directories(cwd);
        const fs::path drive = c.root == Root::Company ? d.root() : c.root == Root::Empty ? empty : fs::path();
        // No script is given, and standard error goes to stderr.txt in the case's folder.
        EXPECT_EQ(fixture::runReportes(drive, cwd, c.args, {}, cwd / "stderr.txt"), c.status) << c.what;
        const std::string err = Drive::slurp(cwd / "stderr.txt");
        // Status 2 runs leave no error.log, so a missing log reads as empty text.
        const std::string log = fs::exists(cwd / "error.log") ? Drive::slurp(cwd / "error.log") : "";
        for (const std::string& w : c.words) {
            EXPECT_NE(err.find(w), std::string::npos) << c.what << ": " << w << "\n" << err;
            // Only status 1 runs write error.log, so only they are checked for the words there.
            if (c.status == 1) EXPECT_NE(log.find(w), std::string::npos) << c.what << ": " << w << "\n" << log;
        }
        // Nothing is run without an entry: no window, no error.
        if (c.status == 2) {
            // Status 2 means the entry never ran: no report and no transcript may exist.
            EXPECT_FALSE(fs::exists(cwd / "error.log")) << c.what;
            EXPECT_FALSE(fs::exists(cwd / "transcript.txt")) << c.what;
        }
    }
}

// What the runner says when it cannot go on, in Spanish, naming the file or
// the variable and what to do: standard error's first line names the
// report's file; a headless run without a script names REPORTES_SCRIPT; a
// script or settings file too large for its kind or that is no file is
// named with what stands there. Each report also goes to error.log.
TEST_F(Run, TheRunnersRefusalsNameTheFileOrVariableInSpanish) {
#ifdef REPORTES_BIN
    // The binary's path is used directly below, so this test must compile out without it; the skip
    // in SetUp alone would not remove the reference.
    Drive d("run_refusals");
    companies(d, {company("ACME", "J-1")});
    d.table("CONFIG", {{{"CON_CAMBIO", xb::Value::number(1)}}}, "\\VURUZORE\\VUVAVU\\");  // INFVENC's dialog reads it
    const fs::path cwd = d.root() / "cwd";
    const fs::path big = d.root() / "grande.txt", folder = d.root() / "carpeta.txt";
    // 5 MiB is 5242880 bytes, above the 4194304-byte limit the expected message names.
    std::ofstream(big) << std::string(5u << 20, '#');
    // A folder named like a text file, to be refused as "no es un archivo sino una carpeta".
    fs::create_directories(folder);
    // The full path of error.log, as the runner prints it in its first line.
    const std::string log = (cwd / "error.log").string();
    struct Case {
        const char* what;
        std::string entry;
        std::string script;  // REPORTES_SCRIPT ("" none)
        std::vector<std::string> words;
        bool badSettings = false;  // a folder where the settings file goes
    } cases[] = {
        {"a run-time error", "NOSUCHFUNC()", "",
         {"reportes: error de ejecución; el informe, que sigue, quedó en " + log +
              ": haga lo que pide, o entregue ese archivo a soporte\n",
          "Llamado desde:"}},
        {"a headless run without a script", "INFVENC()", "",
         {"Error del guion: hace falta un guion: el diálogo \"", "\" espera al usuario y no se dio ningún guion "
          "(ponga en REPORTES_SCRIPT un archivo con las acciones del usuario, o ejecute el programa en una sesión "
          "con pantalla)"}},
        {"a script too large", "INFVENC()", big.string(),
         {"no se puede leer el guion " + big.string() + " (REPORTES_SCRIPT): es demasiado grande: 5242880 bytes, "
          "más de los 4194304 bytes que puede tener un archivo de su clase; ponga en REPORTES_SCRIPT un archivo "
          "de texto con las acciones del usuario, una por línea (de hasta 4 MB)"}},
        {"a folder for a script", "INFVENC()", folder.string(),
         {"no se puede leer el guion " + folder.string() + " (REPORTES_SCRIPT): no es un archivo sino una carpeta"}},
        {"a missing script", "INFVENC()", (d.root() / "no-hay.txt").string(),
         {"no se puede leer el guion " + (d.root() / "no-hay.txt").string() +
          " (REPORTES_SCRIPT): no se puede abrir: no existe el archivo o su carpeta"}},
        {"a folder for the settings file", "INFVENC()", "",
         {"el archivo de configuración ", "VURUZORE.Ini no se puede usar (no es un archivo sino una carpeta): "
          "restaure el archivo de la copia de respaldo"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's stderr.txt and error.log.
        fs::remove_all(cwd);
        // Keeps the settings bytes so the case that replaces the file with a folder can put them
        // back.
        const std::string ini = d.readIni();
        if (c.badSettings) {
            fs::remove(d.ini());
            fs::create_directories(d.ini());
        }
        std::map<std::string, std::string> env = {{"REPORTES_DRIVE", d.root().string()},
                                                  {"REPORTES_OUT", cwd.string()},
                                                  {"QT_QPA_PLATFORM", "offscreen"},
                                                  {"REPORTES_KIT", "headless"}};
        if (!c.script.empty()) env["REPORTES_SCRIPT"] = c.script;
        const bounded::Run r =
            bounded::program({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>stderr.txt", REPORTES_BIN, c.entry}, cwd, env);
        if (c.badSettings) {
            // Restored before any ASSERT below, so a failure cannot leave the folder in place for
            // the cases that follow.
            fs::remove_all(d.ini());
            d.writeIni(ini);
        }
        // ended is false when the run was stopped for taking too long, for instance on a dialog
        // waiting for input.
        ASSERT_TRUE(r.ended) << "still running after " << bounded::kSeconds << " s";
        EXPECT_EQ(r.status, 1);
        const std::string err = Drive::slurp(cwd / "stderr.txt");
        const std::string report = Drive::slurp(cwd / "error.log");
        // A line of its own names the program and where its report is.
        EXPECT_NE(("\n" + err).find("\nreportes: error de ejecución; el informe, que sigue, quedó en " + log + ": "),
                  std::string::npos)
            << err;
        for (const std::string& w : c.words) {
            EXPECT_NE(err.find(w), std::string::npos) << w << "\n" << err;
            // Words beginning with "reportes:" are the runner's own line on standard error and are
            // not expected in error.log.
            if (w.rfind("reportes:", 0) != 0) EXPECT_NE(report.find(w), std::string::npos) << w << "\n" << report;
        }
    }
#else
    GTEST_SKIP() << "built without the reportes binary";
#endif
}

TEST_F(Run, UnknownEntryEndsThroughTheErrorHandler) {
    Drive d("run_unknown");
    companies(d, {company("ACME", "J-1")});
    // An unknown function and an unclosed bracket, each in a fresh folder, must both end with
    // status 1 and a report.
    for (const char* arg : {"NOEXISTE()", "INFVENC("}) {
        auto cwd = d.root() / "cwd";
        fs::remove_all(cwd);
        EXPECT_EQ(fixture::runReportes(d.root(), cwd, {arg}), 1) << arg;
        ASSERT_TRUE(fs::exists(cwd / "error.log")) << arg;
        // The first character tells which of the two texts to look for.
        EXPECT_NE(Drive::slurp(cwd / "error.log").find(arg[0] == 'N' ? "NOEXISTE" : "INFVENC("),
                  std::string::npos);
    }
}

TEST_F(Run, MissingCompaniesTableEndsWithExitCodeOne) {
    Drive d("run_noemp");
    auto cwd = d.root() / "cwd";
    // Nothing writes QZEMP here, so the run stops on the missing table, which the report must
    // name.
    EXPECT_EQ(fixture::runReportes(d.root(), cwd, {"INFVENC()"}), 1);
    EXPECT_NE(Drive::slurp(cwd / "error.log").find("QZEMP"), std::string::npos);
}

// A company under a folder whose name goes beyond ASCII, with a table
// missing: error.log and the transcript name the file in its own UTF-8,
// converted once (never read a second time as code page 1252).
TEST_F(Run, AMissingTableIsNamedInItsFoldersOwnCharacters) {
    Drive d("run_utf8");
    const std::string folder = "Compa\xC3\xB1\xC3\xAD" "a \xC3\x91" "and\xC3\xBA";  // "Compañía Ñandú"
    const fs::path drive = d.root() / folder;
    fs::create_directories(drive / "VURUZORE" / "exe");
    fs::create_directories(drive / "VURUZORE" / "VUVAVU");
    // Set in this process too, so the table written next goes under the non-ASCII drive.
    dbf::path::setDriveRoot(drive.string());
    companies(d, {company("ACME", "J-1")});
    const fs::path cwd = d.root() / "cwd";
    // QZCLI is never created, so opening it gives the missing-table error whose path holds the
    // folder's characters.
    EXPECT_EQ(fixture::runReportes(drive, cwd, {"DBUSEAREA(.T., \"DBFCDX\", \"\\VURUZORE\\QZCLI.DBF\", \"CLI\", .T.)"}), 1);
    // The path is built from the same UTF-8 string, so a second conversion would show up as a
    // mismatch.
    const std::string named = (drive / "VURUZORE" / "QZCLI.DBF").string() + ": no se encuentra la tabla QZCLI";
    const std::string log = Drive::slurp(cwd / "error.log");
    EXPECT_NE(log.find(named), std::string::npos) << log;
    EXPECT_NE(Drive::slurp(cwd / "transcript.txt").find(named), std::string::npos)
        << Drive::slurp(cwd / "transcript.txt");
    // Nothing read twice: no "Ã" of a UTF-8 byte shown as code page 1252.
    EXPECT_EQ(log.find("\xC3\x83"), std::string::npos) << log;
}

TEST_F(Run, GentxtOpensTheChosenFileInTheEditorAndEnds) {
    Drive d("run_gentxt");
    companies(d, {});
    auto cwd = d.root() / "cwd";
    // The script answers the file dialog with a path inside the company, and the run ends with
    // status 0.
    EXPECT_EQ(fixture::runReportes(d.root(), cwd, {"GENTXT()"}, "file \\VURUZORE\\nota.txt\n"), 0);
    std::string t = Drive::slurp(cwd / "transcript.txt");
    // The transcript records the dialog with its title and filter, then the file chosen.
    EXPECT_NE(t.find("file dialog [Seleciones el archivo txt] *.txt"), std::string::npos) << t;
    EXPECT_NE(t.find("nota.txt"), std::string::npos) << t;
}

}  // namespace
