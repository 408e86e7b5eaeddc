// What a person reads when something goes wrong, through the real runner on
// the demo company: a damaged or missing memo file, a figure too large for a
// report's work table, a mistake in the command line's own expression, a
// table of a format the engine does not read (and one whose field list ends
// with 0x0A, which it reads). Each case changes one thing of a copy of the
// company, runs one entry headless, and compares error.log and standard
// error for the Spanish words and the file names; words that must not be
// said (English descriptions, a temporary file's name, a restore for a
// sound file) are checked too.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/install.h"
#include "tests/support/democompany.h"
#include "tests/support/bounded.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace {

namespace fs = std::filesystem;

// Longest a run may take on a busy machine; a run still going then is
// killed and fails the case.
constexpr std::chrono::seconds kRunLimit{180};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The entry of `parent` named `name` without regard to letter case.
fs::path noCase(const fs::path& parent, const std::string& name) {
    for (const auto& e : fs::directory_iterator(parent))
        if (lower(e.path().filename().string()) == lower(name)) return e.path();
    return parent / name;
}

struct Outcome {
    int status = -1;  // exit status; -1 when killed or not started
    std::string stderrText;
};

// Runs reportes headless with `expression` and the script `lines` in `cwd`,
// its standard error and output kept beside `cwd`.
Outcome runReportes(const fs::path& drive, const fs::path& cwd, const std::string& expression,
                    const std::vector<std::string>& lines, int year) {
    const fs::path script = cwd.parent_path() / "script.txt", errPath = cwd.parent_path() / "stderr.txt";
    {
        std::ofstream s(script, std::ios::binary);
        for (std::string l : lines) s << std::regex_replace(l, std::regex("\\{Y\\}"), std::to_string(year)) << "\n";
    }
    const bounded::Run run = bounded::program(
        {"/bin/sh", "-c", "unset REPORTES_CHILD_SCRIPT REPORTES_CHILD_OUT; exec \"$0\" \"$1\" >\"$2\" 2>&1", REPORTES_BIN,
         expression, errPath.string()},
        cwd,
        {{"REPORTES_DRIVE", drive.string()},
         {"REPORTES_KIT", "headless"},
         {"REPORTES_SCRIPT", script.string()},
         {"REPORTES_OUT", cwd.string()},
         {"QT_QPA_PLATFORM", "offscreen"}},
        static_cast<int>(kRunLimit.count()));
    Outcome r;
    r.status = run.status;
    r.stderrText = slurp(errPath);
    return r;
}

// A byte of a table's header changed in place: the version byte (0), a
// field's type letter, the byte that ends the field list.
void patchByte(const fs::path& table, std::size_t at, char value) {
    std::fstream f(table, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(value);
}

// Where the field `name`'s descriptor of a table's header begins, and where
// its field list ends (the offset of the 0x0D).
std::size_t descriptorOf(const fs::path& table, const std::string& name) {
    const std::string bytes = slurp(table);
    for (std::size_t at = 32; at + 32 <= bytes.size() && bytes[at] != '\r'; at += 32)
        if (bytes.compare(at, name.size(), name) == 0 && bytes[at + name.size()] == '\0') return at;
    return std::string::npos;
}
std::size_t listEnd(const fs::path& table) {
    const std::string bytes = slurp(table);
    std::size_t at = 32;
    while (at < bytes.size() && bytes[at] != '\r') at += 32;
    return at;
}

struct Case {
    const char* name;
    std::string expression;
    std::vector<std::string> script;
    // Changes the copy of the company (its VURUZORE folder).
    std::function<void(const fs::path& vuruzore)> prepare;
    int status;                       // the run's exit status
    std::vector<std::string> says;    // in error.log and on standard error (UTF-8)
    std::vector<std::string> never;   // said nowhere
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kQuotation = {};
const std::vector<std::string> kStock = {"type cRgo_F1 31/12/{Y}", "press &Salida a Excel", "press &Salir"};
// What the run time said in English before, never said again.
const std::vector<std::string> kEnglish = {"variable does not exist", "argument error", "syntax error",
                                           "does not fit", "memo pointer", "memo block size", "past the end"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // ---- the memo file of the quotation's lines
        {"MemoCutShort", "COTXLS()", kQuotation,
         [](const fs::path& v) {
             const fs::path fpt = noCase(v, "COTDET.FPT");
             spit(fpt, slurp(fpt).substr(0, 512));  // the header alone: every memo past its end
         },
         1,
         {"Error DBF/3002", "el archivo de memos COTDET.FPT de la tabla COTDET está dañado (campo MEM_MEMO del "
                            "registro 1: un puntero de memo lleva al bloque ",
          ", más allá del final del archivo (que tiene 512 bytes)); restáurelo desde la copia de respaldo junto "
          "con la tabla COTDET, o repárelo con el sistema administrativo"},
         kEnglish},
        {"MemoBlocksOfNothing", "COTXLS()", kQuotation,
         [](const fs::path& v) {
             const fs::path fpt = noCase(v, "COTDET.FPT");
             patchByte(fpt, 6, '\0');
             patchByte(fpt, 7, '\0');
         },
         1,
         {"el archivo de memos COTDET.FPT de la tabla COTDET está dañado (la cabecera da bloques de 0 bytes); "
          "restáurelo desde la copia de respaldo junto con la tabla COTDET"},
         kEnglish},
        {"MemoMissing", "COTXLS()", kQuotation, [](const fs::path& v) { fs::remove(noCase(v, "COTDET.FPT")); }, 1,
         {"falta el archivo de memos COTDET.FPT de la tabla COTDET (debe estar en la misma carpeta que la tabla): "
          "sin él no se leen sus memos; restáurelo desde la copia de respaldo junto con la tabla, o repárelo con el "
          "sistema administrativo"},
         kEnglish},

        // ---- a figure too large for the work table of the stock reports
        {"FigureTooLarge", "INFEXIST()", kStock,
         [](const fs::path& v) {
             // One movement line whose cost passes what COSTO (16,3) holds.
             // Every movement line's cost passes what COSTO (16,3) holds: the
             // first line the report counts is refused.
             auto t = dbf::Table::open(noCase(v, "QZMOVI.DBF").string(), {.shared = false});
             for (t->goTop(); !t->eof(); t->skip()) t->put("MOV_COSTO", xb::Value::number(4.5e12));
             t->commit();
         },
         1,
         {"Error DBF/3009  la cifra COSTO del reporte no cabe en su tabla de trabajo TABL5A9",
          ": 4500000000000.0", " pasa de lo que guarda el campo COSTO (números de 16 posiciones con 3 decimales, "
          "hasta 999999999999.999), con los datos del registro ", " de la tabla QZMOVI (MOV_",
          "revise en ese registro y en los que suman con él las cantidades, los costos y los precios",
          "ejecute el reporte de nuevo"},
         with(kEnglish, {"~"})},

        // ---- the command line's own expression
        {"NoSuchVariable", "PDF1(NOMBRE)", {}, nullptr, 1,
         {"Error BASE/1003  no existe la variable, ni un campo de la tabla seleccionada con ese nombre: NOMBRE",
          "En el texto (posición 6):\n    PDF1(NOMBRE)\n         ^\n"},
         kEnglish},
        {"ArgumentOfAFunction", "PDF1(UPPER(1))", {}, nullptr, 1,
         {"Error BASE/1001  error de argumento (un valor que no admite): UPPER",
          "En el texto (posición 6):\n    PDF1(UPPER(1))\n         ^\n", "Argumento 1 [N]: 1"},
         kEnglish},
        {"DoesNotCompile", "INFVENC() + ", {}, nullptr, 1,
         {"Error BASE/1100  error de sintaxis en la posición 13 de \"INFVENC() + \": la expresión termina antes de "
          "tiempo: falta un valor después de «+»: COMPILAR",
          "En el texto (posición 13):\n    INFVENC() + \n                ^\n"},
         kEnglish},

        // ---- tables of a format the engine does not read, and the 0x0A end
        {"VisualFoxProVarchar", "COTXLS()", kQuotation,
         [](const fs::path& v) {
             const fs::path t = noCase(v, "COTENC.DBF");
             patchByte(t, 0, '\x30');
             patchByte(t, descriptorOf(t, "FAC_OBSER") + 11, 'V');
         },
         1,
         {"Error DBF/3015", "la tabla COTENC es una tabla de Visual FoxPro 9 (el campo FAC_OBSER es de tipo Varchar "
                            "(V)), un formato que estos reportes no leen; el archivo no está dañado y restaurarlo no "
                            "sirve: ábrala con el programa que la hizo, guárdela como tabla de FoxPro o de dBase III "
                            "(DBF) con el mismo nombre y ejecute el reporte de nuevo"},
         with(kEnglish, {"dañada", "restáurela"})},
        {"DBase7", "COTXLS()", kQuotation, [](const fs::path& v) { patchByte(noCase(v, "COTENC.DBF"), 0, '\x04'); }, 1,
         {"la tabla COTENC es una tabla de dBase 7 (byte de versión 0x04), un formato que estos reportes no leen"},
         with(kEnglish, {"dañada", "restáurela"})},
        {"FieldListEndsWithLineFeed", "COTXLS()", kQuotation,
         [](const fs::path& v) {
             const fs::path t = noCase(v, "COTENC.DBF");
             patchByte(t, listEnd(t), '\n');
         },
         0, {}, {}},
    };
    return all;
}

class Trouble : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { company_.make(TROUBLE_RUNS_DIR, DEMO_STORE_BIN); }
    static void TearDownTestSuite() { company_.removeUnlessFailed(); }

    static testdemo::DemoCompany company_;
};

testdemo::DemoCompany Trouble::company_;

TEST_P(Trouble, ThePersonIsToldInSpanishTheFileTheCauseAndTheWayOn) {
    const Case& c = GetParam();
    ASSERT_TRUE(company_.made) << company_.log();
    ASSERT_GT(company_.year, 0);
    const fs::path dir = company_.runs / c.name, drive = dir / "drive", cwd = dir / "cwd";
    fs::remove_all(dir);
    fs::create_directories(cwd);
    fs::copy(company_.demo, drive, fs::copy_options::recursive);
    if (c.prepare) c.prepare(noCase(drive, "VURUZORE"));

    const Outcome r = runReportes(drive, cwd, c.expression, c.script, company_.year);
    const std::string log = fs::exists(cwd / "error.log") ? slurp(cwd / "error.log") : std::string();
    ASSERT_EQ(r.status, c.status) << r.stderrText << log;
    if (c.status == 0) {
        EXPECT_TRUE(log.empty()) << log;
        return;
    }
    for (const std::string& w : c.says) {
        EXPECT_NE(log.find(w), std::string::npos) << w << "\n--- error.log:\n" << log;
        EXPECT_NE(r.stderrText.find(w), std::string::npos) << w << "\n--- standard error:\n" << r.stderrText;
    }
    for (const std::string& w : c.never) {
        EXPECT_EQ(log.find(w), std::string::npos) << w << "\n--- error.log:\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Trouble, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
