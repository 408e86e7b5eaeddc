// kvrlanza run headless against hand-off files written here, with the print
// engine and the templates installed under a drive root of the test's own.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/crystal32.h"
#include "launcher/install.h"
#include "launcher/kvrlanza.h"
#include "platform/dbf/table.h"
#include "platform/mem/memfile.h"
#include "platform/printengine/pe_api.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/value.h"
#include "tests/support/smalldisk.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Longest a run of the launcher may take: some seconds on a busy machine.
constexpr std::chrono::seconds kRunLimit{90};

struct RunResult {
    bool timedOut = false;
    int exitCode = -1;
    std::string transcript;
    std::string stderrText;
    std::string stdoutText;
};

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("kvrlanza-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "VURUZORE" / "CRYSTAL");
        fs::create_directories(root / "out");
    }
    void TearDown() override {
        if (!HasFailure() && !std::getenv("KVR_TEST_KEEP")) fs::remove_all(root);
    }

    void install(bool withLibrary = true) {
        launcher::InstallSources s{KVR_TEST_ENGINE, KVR_TEST_LAUNCHER, KVR_TEST_TEMPLATES};
        launcher::installPrintEngine(root.string(), s);
        if (!withLibrary) fs::remove(root / "VURUZORE" / "EXE" / "CRPE32.DLL");
    }

    // PRODETQ with two slots per row and `codes` product codes, one label each.
    void writeLabels(int slots, const std::vector<std::string>& codes) {
        dbf::Structure st;
        for (int k = 1; k <= slots; ++k) {
            std::string n = std::to_string(k);
            st.push_back({"INV_CODIG" + n, 'C', 22, 0});
            st.push_back({"INV_DESCR" + n, 'C', 100, 0});
            st.push_back({"MEDIDA" + n, 'C', 7, 0});
            st.push_back({"PRECIO" + n, 'N', 12, 2});
            st.push_back({"NOMBREG" + n, 'C', 35, 0});
            st.push_back({"NOMBREM" + n, 'C', 35, 0});
        }
        std::string path = (root / "VURUZORE" / "PRODETQ.DBF").string();
        dbf::Table::create(path, st);
        auto t = dbf::Table::open(path, dbf::OpenOptions{false, false, "DBFNTX"});
        int slot = slots;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            slot = slot >= slots ? 1 : slot + 1;
            if (slot == 1) t->append();
            std::string n = std::to_string(slot);
            t->put("INV_CODIG" + n, xb::Value::text("*" + codes[i] + "*"));
            t->put("INV_DESCR" + n, xb::Value::text("PRODUCTO " + codes[i]));
            t->put("MEDIDA" + n, xb::Value::text("UND"));
            t->put("PRECIO" + n, xb::Value::number(116.5 + static_cast<double>(i), 12, 2));
            t->put("NOMBREG" + n, xb::Value::text("GRUPO UNO"));
        }
        t->commit();
    }

    void writeInvoices() {
        dbf::Structure st{{"FAC_TIPO", 'C', 2, 0},   {"FAC_NUMERO", 'C', 8, 0}, {"FAC_FECHA", 'D', 8, 0},
                          {"FAC_CODCLI", 'C', 8, 0}, {"FAC_ESTADO", 'C', 1, 0}, {"FAC_BRUTO", 'N', 14, 2},
                          {"FAC_IMPTO", 'N', 14, 2}, {"FAC_NETO", 'N', 14, 2}};
        std::string path = (root / "VURUZORE" / "QZFAC.DBF").string();
        dbf::Table::create(path, st);
        auto t = dbf::Table::open(path, dbf::OpenOptions{false, false, "DBFNTX"});
        t->append();
        t->put("FAC_TIPO", xb::Value::text("FC"));
        t->put("FAC_NUMERO", xb::Value::text("00000042"));
        t->put("FAC_CODCLI", xb::Value::text("00000007"));
        t->put("FAC_BRUTO", xb::Value::number(100, 14, 2));
        t->put("FAC_IMPTO", xb::Value::number(16, 14, 2));
        t->put("FAC_NETO", xb::Value::number(116, 14, 2));
        t->commit();
    }

    // The hand-off file as the runner writes it.
    void writeHandoff(const std::string& user, const std::string& model, double output,
                      const std::string& sql = "", bool outputAsText = false) {
        std::vector<mem::Variable> vars{
            {"XCFILESQL", xb::Value::text(sql)},
            {"XCMODELRPT", xb::Value::text(model)},
            {"XCPATH", xb::Value::text("\\VURUZORE\\EXE")},
            {"XFACTIPO", xb::Value::text("U")},
            {"XLCHANGEDBF", xb::Value::logical(false)},
            {"XNSALIDA", outputAsText ? xb::Value::text(std::to_string(static_cast<int>(output)))
                                      : xb::Value::number(output, 10, 0)},
            {"XPVPTOT", xb::Value::number(0, 10, 0)},
        };
        mem::write((root / "VURUZORE" / "CRYSTAL" / ("CRYSTAL." + user)).string(), vars);
    }

    RunResult run(const std::vector<std::string>& args, const std::string& script,
                  std::chrono::seconds limitAfter = kRunLimit) {
        fs::path scriptFile = root / "script.txt";
        std::ofstream(scriptFile, std::ios::binary) << script;
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(root.c_str()) != 0) _exit(127);
            setenv("REPORTES_DRIVE", root.c_str(), 1);
            setenv("REPORTES_OUT", (root / "out").c_str(), 1);
            setenv("REPORTES_SCRIPT", scriptFile.c_str(), 1);
            setenv("REPORTES_KIT", "headless", 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::vector<std::string> a{KVR_TEST_LAUNCHER};
            a.insert(a.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& s : a) argv.push_back(s.data());
            argv.push_back(nullptr);
            int err = ::open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            int out = ::open((root / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) dup2(out, 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Bounded by the clock: a run that waits for ever (a pipe in a
        // file's place) is ended and shows as timed out.
        int status = 0;
        RunResult r;
        const auto limit = std::chrono::steady_clock::now() + limitAfter;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timedOut = true;
        }
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.transcript = readFile(root / "out" / "transcript.txt");
        r.stderrText = readFile(root / "stderr.txt");
        r.stdoutText = readFile(root / "stdout.txt");
        return r;
    }

    std::string errorLog() { return readFile(root / "error.log"); }

    fs::path root;
};

// The files a run wrote into its output folder, by name.
std::vector<std::string> outputFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Launcher, PreviewEndsOnlyAfterThePreviewIsClosed) {
    install();
    writeLabels(2, {"A1", "B2", "C3"});
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA2.RPT", 1, "", true);  // "1" as text previews

    // The preview opens on the engine's pages and stays open; the launcher
    // ends at the tick after the user closed it. A run that ended without
    // waiting would leave the script's line unplayed (an error).
    RunResult closed = run({"00"}, "close-preview\n");
    EXPECT_EQ(closed.exitCode, 0) << closed.transcript << errorLog();
    const std::string opened =
        "preview opened [\\VURUZORE\\EXE\\BARRA2.RPT]: 1 page(s) -> BARRA2.pdf, BARRA2.txt\n";
    const std::string shut = "preview closed [\\VURUZORE\\EXE\\BARRA2.RPT]\n";
    EXPECT_EQ(closed.transcript, opened + shut);

    // The job is written once, by the engine, with its bar codes: no text
    // copy of the preview beside it.
    EXPECT_EQ(outputFiles(root / "out"), (std::vector<std::string>{"BARRA2.pdf", "BARRA2.txt", "transcript.txt"}));
    std::string dump = readFile(root / "out" / "BARRA2.txt");
    EXPECT_NE(dump.find("|*A1*|"), std::string::npos) << dump;
    EXPECT_NE(dump.find("|*C3*|"), std::string::npos);

    // Nobody closes the preview, or the script does something else: the
    // launcher keeps waiting for it, and the script shows the failure.
    const struct {
        const char* script;
        const char* message;
    } waiting[] = {
        {"", "terminó mientras la vista previa \"\\VURUZORE\\EXE\\BARRA2.RPT\" espera al usuario"},
        {"answer ok\n", "y espera una línea close-preview"},
    };
    for (const auto& c : waiting) {
        fs::remove(root / "error.log");
        RunResult open = run({"00"}, c.script);
        EXPECT_NE(open.exitCode, 0) << c.script;
        EXPECT_NE(errorLog().find(c.message), std::string::npos) << errorLog();
        EXPECT_EQ(open.transcript.find("preview closed ["), std::string::npos) << open.transcript;
    }
}

TEST_F(Launcher, PrinterModeEndsAtTheFirstCompletedStatus) {
    install();
    writeLabels(1, {"X9"});
    writeHandoff("07", "\\VURUZORE\\EXE\\BARRA1.RPT", 2);
    RunResult r = run({"07"}, "");
    EXPECT_EQ(r.exitCode, 0) << r.transcript << errorLog();
    EXPECT_EQ(r.transcript.find("preview"), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "out" / "BARRA1.pdf"));
    EXPECT_NE(readFile(root / "out" / "BARRA1.txt").find("|*X9*|"), std::string::npos);
}

TEST_F(Launcher, EmptyTemplatePreviewsFactura1) {
    install();
    writeInvoices();
    writeHandoff("00", "", 2);
    RunResult r = run({"00"}, "close-preview\n");
    EXPECT_EQ(r.exitCode, 0) << r.transcript << errorLog();
    EXPECT_NE(r.transcript.find("preview opened [\\vuruzore\\EXE\\FACTURA1.rpt]"), std::string::npos)
        << r.transcript;
    std::string dump = readFile(root / "out" / "FACTURA1.txt");
    EXPECT_NE(dump.find("00000042"), std::string::npos) << dump;
    EXPECT_NE(dump.find("116.00"), std::string::npos);
}

TEST_F(Launcher, SqlFileGivesTheAlertAndTheJobStillRuns) {
    install();
    writeLabels(1, {"Q1"});
    std::ofstream(root / "VURUZORE" / "CONSULTA.SQL") << "select 1";
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA1.RPT", 2, "\\vuruzore\\consulta.sql");
    RunResult r = run({"00"}, "answer ok\n");
    EXPECT_EQ(r.exitCode, 0) << r.transcript << errorLog();
    EXPECT_NE(r.transcript.find("REQUIER ADAPTAR SQL COMANDO"), std::string::npos) << r.transcript;
    EXPECT_TRUE(fs::exists(root / "out" / "BARRA1.pdf"));

    // A name of a missing file gives no alert.
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA1.RPT", 2, "\\vuruzore\\nohay.sql");
    r = run({"00"}, "");
    EXPECT_EQ(r.exitCode, 0) << r.transcript << errorLog();
    EXPECT_EQ(r.transcript.find("REQUIER"), std::string::npos);
}

TEST_F(Launcher, MissingLibraryShowsTheAlertsAndEnds) {
    install(false);
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA1.RPT", 1);
    RunResult r = run({"00"}, "answer ok\nanswer ok\nanswer ok\nanswer ok\nanswer ok\n");
    // The job was not output: the exit status says so.
    EXPECT_EQ(r.exitCode, 1) << r.transcript << errorLog();
    EXPECT_NE(r.transcript.find("Could not load CRPE or CRPE32.DLL"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("Could not open Print Job!"), std::string::npos);
    EXPECT_NE(r.transcript.find("Errore peopenprintjob"), std::string::npos);
}

TEST_F(Launcher, TemplateThatCannotBeOpenedShowsTheAlertsAndEnds) {
    install();
    writeHandoff("00", "\\VURUZORE\\EXE\\NOHAY.RPT", 1);
    RunResult r = run({"00"}, "answer ok\nanswer ok\nanswer ok\nanswer ok\n");
    // The job was not output: the exit status says so.
    EXPECT_EQ(r.exitCode, 1) << r.transcript << errorLog();
    EXPECT_NE(r.transcript.find("Could not open Print Job!"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("no se encuentra la plantilla \\VURUZORE\\EXE\\NOHAY.RPT"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("[\\VURUZORE\\EXE\\NOHAY.RPT]"), std::string::npos);
    EXPECT_NE(r.transcript.find("Errore peopenprintjob"), std::string::npos);
    EXPECT_NE(r.transcript.find("Could not start Report!"), std::string::npos);
}

// A template of the runner's report engine reads a data set that only its
// calling program hands over: the print engine refuses it when the job opens.
TEST_F(Launcher, ReportEngineTemplateIsRefused) {
    install();
    std::ofstream(root / "VURUZORE" / "EXE" / "COTIZA.RPT", std::ios::binary)
        << "RPT 1\nDATASET \"aDaten\"\nBAND detail height=5\nFIELD x=0 y=0 w=20 h=5 name=ITEM\n";
    writeHandoff("00", "\\VURUZORE\\EXE\\COTIZA.RPT", 1);
    RunResult r = run({"00"}, "answer ok\nanswer ok\nanswer ok\nanswer ok\n");
    // The job was not output: the exit status says so.
    EXPECT_EQ(r.exitCode, 1) << r.transcript << errorLog();
    EXPECT_NE(r.transcript.find("Could not open Print Job!"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("lee el conjunto de datos \"aDaten\", que solo da el programa que la llama"),
              std::string::npos)
        << r.transcript;
    EXPECT_EQ(r.transcript.find("preview opened"), std::string::npos);
}

// Asked how it is called (--help, -h), or called without the user code:
// the usage in Spanish on the terminal (standard output for the question,
// status 0; standard error and status 2 for the missing code), no window,
// no error.log, nothing read.
TEST_F(Launcher, HelpAndAMissingUserCodeAreAnsweredWithTheUsage) {
    install();
    struct Case {
        std::vector<std::string> args;
        int status;
        bool onStdout;
        const char* first;  // the first words
    } cases[] = {
        {{"--help"}, 0, true, "Uso:\n  kvrlanza CÓDIGO "},
        {{"-h"}, 0, true, "Uso:\n  kvrlanza CÓDIGO "},
        {{}, 2, false, "kvrlanza: falta el código de usuario\nUso:\n  kvrlanza CÓDIGO "},
        {{" "}, 2, false, "kvrlanza: falta el código de usuario\nUso:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(no argument)" : c.args[0]);
        fs::remove(root / "error.log");
        RunResult r = run(c.args, "");
        EXPECT_EQ(r.exitCode, c.status) << r.stderrText;
        const std::string& said = c.onStdout ? r.stdoutText : r.stderrText;
        EXPECT_EQ(said.rfind(c.first, 0), 0u) << said;
        for (const char* part : {"kvrlanza --help", "\\VURUZORE\\CRYSTAL\\CRYSTAL.CÓDIGO", "INFETQ", "MEM_CREAR",
                                 "XNSALIDA", "REPORTES_DRIVE", "REPORTES_OUT", "REPORTES_KIT", "REPORTES_SCRIPT",
                                 "REPORTES_STARTED_BY", "error.log"})
            EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        EXPECT_EQ((c.onStdout ? r.stderrText : r.stdoutText).find("Uso:"), std::string::npos);
        EXPECT_FALSE(fs::exists(root / "error.log"));
        EXPECT_FALSE(fs::exists(root / "out" / "transcript.txt"));
    }
}

TEST_F(Launcher, RunTimeErrorsEndTheRunWithExitCode1) {
    install();
    struct Case {
        std::vector<std::string> args;
        const char* expect;
    } cases[] = {
        // No hand-off file: named, with what writes it.
        {{"99"}, "no existe el archivo de traspaso \\vuruzore\\CRYSTAL\\CRYSTAL.99"},
        {{"../00"}, "código de usuario inválido"},  // refused before any file is read
        {{"a/b"}, "código de usuario inválido"},
        {{".."}, "código de usuario inválido"},
        {{"0 0"}, "código de usuario inválido"},
        {{std::string(33, '7')}, "código de usuario inválido"},
    };
    for (const auto& c : cases) {
        fs::remove(root / "error.log");
        RunResult r = run(c.args, "");
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(errorLog().find(c.expect), std::string::npos) << errorLog();
        // Standard error names the program that failed.
        EXPECT_NE(("\n" + r.stderrText)
                      .find("\nkvrlanza: error de ejecución; el informe, que sigue, quedó en " +
                            (root / "error.log").string() + ": haga lo que pide, o entregue ese archivo a soporte\n"),
                  std::string::npos)
            << r.stderrText;
        EXPECT_EQ(r.stderrText.find("reportes:"), std::string::npos) << r.stderrText;
    }
    EXPECT_TRUE(fs::is_empty(root / "VURUZORE" / "CRYSTAL"));
}

// The transcript's line of the box that says the job did not open.
// The box with its further lines (indented by two blanks in the transcript).
// The engine's texts are code page 1252; the expected ones are written here
// in UTF-8.
std::string es(const std::string& utf8) { return xb::cp::utf8To1252(utf8); }

std::string openFailureBox(const std::string& transcript) {
    std::istringstream in(transcript);
    std::string box;
    for (std::string line; std::getline(in, line);) {
        if (!box.empty() && line.rfind("  ", 0) != 0) break;
        if (!box.empty()) box += "\n" + line;
        else if (line.find("Could not open Print Job!") != std::string::npos) box = line;
    }
    return box;
}

// Something that is no hand-off file in the hand-off file's place: the run
// ends at once with the open error naming the file and what is there.
TEST_F(Launcher, HandoffFileThatIsNoFileEndsTheRunNamingIt) {
    install();
    const fs::path handoff = root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.01";
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
        const char* problem;
    } cases[] = {
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "no se puede leer: no es un archivo sino una tubería (FIFO)"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "no se puede leer: no es un archivo sino un dispositivo"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); },
         "no se puede leer: no es un archivo sino una carpeta"},
        {"a file of 17 MB", [](const fs::path& p) { std::ofstream{p}.close(); fs::resize_file(p, 17u << 20); },
         "no se puede leer: es demasiado grande: 17825792 bytes, más de los 16777216 bytes que puede tener un "
         "archivo de su clase"},
    };
    for (const auto& c : cases) {
        fs::remove_all(handoff);
        fs::remove(root / "error.log");
        c.make(handoff);
        // It ends at once; 30 s is a wide margin on a busy machine, and
        // keeps the four cases within the test's own time limit.
        const RunResult r = run({"01"}, "", std::chrono::seconds(30));
        EXPECT_FALSE(r.timedOut) << c.what << ": the launcher did not end";
        EXPECT_EQ(r.exitCode, 1) << c.what;
        const std::string log = errorLog();
        EXPECT_NE(log.find(handoff.string() + ": " + c.problem + "; pida las etiquetas de nuevo con el reporte INFETQ"),
                  std::string::npos)
            << c.what << "\n"
            << log;
        EXPECT_NE(r.stderrText.find("kvrlanza: error de ejecución; el informe, que sigue, quedó en "),
                  std::string::npos)
            << r.stderrText;
    }
    fs::remove_all(handoff);
}

// A template with a mistake, or no template file at all, is refused when the
// job opens: the box names the template and gives the engine's error text,
// with the line, the word and the problem.
TEST_F(Launcher, TemplateWithAMistakeIsRefusedNamingTheLineAndTheWord) {
    install();
    writeLabels(1, {"Q1"});
    const fs::path exe = root / "VURUZORE" / "EXE";
    std::ofstream(exe / "MAL1.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nBANDA detail height=36\n";
    std::ofstream(exe / "MAL2.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nBAND detail height=36\n"
           "FIELD x=3 y=2 w=60 h=8 name=INV_DESCR1 bolt\n";
    // Expressions of the data language, found wrong at the open too.
    const std::string detail = "BAND detail height=36\nFIELD x=3 y=2 w=60 h=8 name=INV_DESCR1\n";
    std::ofstream(exe / "MAL3.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nFORMULA DOBLE \"PRECIO1 *\"\n" << detail;
    std::ofstream(exe / "MAL4.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nSELECT \"PRECIO1 > \"\n" << detail;
    std::ofstream(exe / "MAL5.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\n\nSELECT \"PRECIO9 > 100\"\n" << detail;
    std::ofstream(exe / "MAL6.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nSELECT \"QZINV->INV_CODIGO = 'A'\"\n" << detail;
    std::ofstream(exe / "MAL7.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nFORMULA PVP1 \"PRECIO1 * 1,16\"\n" << detail;
    // A decimal comma inside a call: ROUND is given three arguments, and
    // the job is refused before anything prints.
    std::ofstream(exe / "MAL8.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nFORMULA PVP1 \"ROUND(PRECIO1 * 1,16, 2)\"\n" << detail
        << "FIELD x=3 y=12 w=30 h=6 formula=PVP1\n";
    // A number given to a text function: found at the open, against the
    // table's fields, not when the job starts.
    std::ofstream(exe / "MAL9.RPT", std::ios::binary)
        << "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\nFORMULA PVP \"UPPER(PRECIO1)\"\n" << detail
        << "FIELD x=3 y=12 w=30 h=6 formula=PVP\n";
    // Written by an old Mac editor (CR alone): read line by line.
    std::ofstream(exe / "MAC.RPT", std::ios::binary)
        << "RPT 1\rTABLE \"\\VURUZORE\\PRODETQ.DBF\"\rBAND detail height=36\rFIELD x=3 y=2 w=60 h=8 "
           "name=INV_DESCR1\rFIELD x=3 y=12 w=30 h=6 name=PRECIO1 negrita\r";
    ASSERT_EQ(::mkfifo((exe / "TUBO.RPT").c_str(), 0644), 0);
    fs::create_directory(exe / "CARPETA.RPT");
    struct Case {
        const char* name;
        const char* problem;
    } cases[] = {
        {"MAL1.RPT", "MAL1.RPT línea 3: palabra clave desconocida \"BANDA\"; ¿quiso decir BAND?"},
        {"MAL2.RPT", "MAL2.RPT línea 4: FIELD no lleva la palabra \"bolt\" (lleva x=, y=, w=, h=, name=, formula="},
        {"MAL3.RPT", "MAL3.RPT línea 3: FORMULA DOBLE \"PRECIO1 *\", posición 10: la expresión termina antes de "
                     "tiempo: falta un valor después de «*»"},
        {"MAL4.RPT", "MAL4.RPT línea 3: SELECT \"PRECIO1 > \", posición 11: la expresión termina antes de tiempo: "
                     "falta un valor después de «>»"},
        {"MAL5.RPT", "MAL5.RPT línea 4: SELECT \"PRECIO9 > 100\" nombra PRECIO9, que no es un campo de "
                     "\\VURUZORE\\PRODETQ.DBF; ¿quiso decir PRECIO1? Sus campos son: INV_CODIG1, INV_DESCR1, "
                     "MEDIDA1, PRECIO1, NOMBREG1, NOMBREM1"},
        {"MAL6.RPT", "MAL6.RPT línea 3: SELECT \"QZINV->INV_CODIGO = 'A'\" lee QZINV->INV_CODIGO, y la plantilla "
                     "lee solo la tabla \\VURUZORE\\PRODETQ.DBF (escriba el campo sin alias: INV_CODIGO)"},
        {"MAL7.RPT", "MAL7.RPT línea 3: FORMULA PVP1 \"PRECIO1 * 1,16\", posición 12: una coma fuera de paréntesis "
                     "hace una lista de valores, de la que solo cuenta el último; escriba el punto decimal: "
                     "\"1.16\", no \"1,16\""},
        {"MAL8.RPT", "MAL8.RPT línea 3: FORMULA PVP1 \"ROUND(PRECIO1 * 1,16, 2)\", posición 18: ROUND() lleva 2 "
                     "argumentos, y aquí recibe 3; escriba el punto decimal: \"1.16\", no \"1,16\""},
        {"MAL9.RPT", "MAL9.RPT línea 3: FORMULA PVP \"UPPER(PRECIO1)\", posición 7: UPPER() recibe un texto como "
                     "argumento 1, y se le da un número; pase el número a texto con STR() (ALLTRIM(STR(...)) sin "
                     "blancos)"},
        {"MAC.RPT", "MAC.RPT línea 5: FIELD no lleva la palabra \"negrita\" (lleva x=, y=, w=, h=, name="},
        {"TUBO.RPT", "TUBO.RPT: no es un archivo sino una tubería (FIFO)"},
        {"CARPETA.RPT", "CARPETA.RPT: no es un archivo sino una carpeta"},
    };
    for (const auto& c : cases) {
        const std::string model = "\\VURUZORE\\EXE\\" + std::string(c.name);
        writeHandoff("00", model, 2);
        const RunResult r = run({"00"}, "answer ok\nanswer ok\nanswer ok\n");
        EXPECT_FALSE(r.timedOut) << c.name << ": the launcher did not end";
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.transcript << errorLog();
        const std::string box = openFailureBox(r.transcript);
        EXPECT_NE(box.find("Could not open Print Job!\n  [" + model + "]\n  Error Code "), std::string::npos)
            << c.name << "\n" << r.transcript;
        EXPECT_NE(box.find("plantilla \\VURUZORE\\EXE\\" + std::string(c.problem)), std::string::npos)
            << c.name << "\n" << box;
        EXPECT_FALSE(fs::exists(root / "out" / (std::string(c.name, std::strlen(c.name) - 4) + ".pdf")));
    }
}

// A template past its bound (1 MB) is refused when the job opens, unread,
// naming it, its size and what to put in its place.
TEST_F(Launcher, TemplatePastItsBoundIsRefusedNamingItsSize) {
    install();
    writeLabels(1, {"Q1"});
    const fs::path big = root / "VURUZORE" / "EXE" / "GRANDE.RPT";
    std::ofstream(big, std::ios::binary) << "RPT 1\n" << std::string(2u << 20, '#');
    writeHandoff("00", "\\VURUZORE\\EXE\\GRANDE.RPT", 2);
    const RunResult r = run({"00"}, "answer ok\nanswer ok\nanswer ok\n");
    EXPECT_FALSE(r.timedOut) << "the launcher did not end";
    EXPECT_EQ(r.exitCode, 1) << r.transcript << errorLog();
    const std::string box = openFailureBox(r.transcript);
    EXPECT_NE(box.find("\\VURUZORE\\EXE\\GRANDE.RPT: es demasiado grande: " + std::to_string(fs::file_size(big)) +
                       " bytes, más de los 1048576 bytes que puede tener un archivo de su clase: ponga en su lugar "
                       "la plantilla, un archivo de texto de hasta 1 MB"),
              std::string::npos)
        << box;
}

// The print engine as the launcher loads it, for calls of its own.
class Engine {
public:
    explicit Engine(const fs::path& library) : dll_(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (dll_) reinterpret_cast<pe::PEOpenEngineFn>(fn("PEOpenEngine"))();
    }
    ~Engine() {
        if (!dll_) return;
        reinterpret_cast<pe::PECloseEngineFn>(fn("PECloseEngine"))();
        ::dlclose(dll_);
    }
    bool loaded() const { return dll_ != nullptr; }
    std::int32_t open(const std::string& model) {
        return reinterpret_cast<pe::PEOpenPrintJobFn>(fn("PEOpenPrintJob"))(model.c_str());
    }
    bool setTable(std::int32_t job, const std::string& location) {
        pe::TableLocation loc{};
        loc.structSize = sizeof loc;
        std::strncpy(loc.location, location.c_str(), sizeof loc.location - 1);
        return reinterpret_cast<pe::PESetNthTableLocationFn>(fn("PESetNthTableLocation"))(job, 0, &loc) != 0;
    }
    bool start(std::int32_t job) {
        reinterpret_cast<pe::PEOutputToPrinterFn>(fn("PEOutputToPrinter"))(job, 1);
        return reinterpret_cast<pe::PEStartPrintJobFn>(fn("PEStartPrintJob"))(job, 1) != 0;
    }
    // The error text of a job (0: why a job did not open).
    std::string errorText(std::int32_t job) {
        std::int32_t handle = 0, length = 0;
        if (!reinterpret_cast<pe::PEGetErrorTextFn>(fn("PEGetErrorText"))(job, &handle, &length)) return {};
        std::string buffer(static_cast<std::size_t>(std::max(length, 1)), '\0');
        reinterpret_cast<pe::PEGetHandleStringFn>(fn("PEGetHandleString"))(handle, buffer.data(), length);
        return buffer.substr(0, buffer.find('\0'));
    }

private:
    void* fn(const char* name) { return ::dlsym(dll_, name); }
    void* dll_;
};

// Every formula and the selection of a template are checked when the job is
// opened, against the template's table, whether an element prints them or
// not: the error names the template, the line and the cause.
TEST_F(Launcher, FormulaMistakesAreRefusedWhenTheJobOpens) {
    install();
    writeLabels(1, {"Q1"});
    const fs::path exe = root / "VURUZORE" / "EXE";
    const std::string head = "RPT 1\nTABLE \"\\VURUZORE\\PRODETQ.DBF\"\n";
    const std::string detail = "BAND detail height=36\nFIELD x=3 y=2 w=60 h=8 name=INV_DESCR1\n";
    const std::string of = ", que no es un campo de \\VURUZORE\\PRODETQ.DBF";
    const std::string fields = "Sus campos son: INV_CODIG1, INV_DESCR1, MEDIDA1, PRECIO1, NOMBREG1, NOMBREM1";
    struct Case {
        std::string lines, problem;  // the problem in UTF-8
    } cases[] = {
        {"FORMULA PVP1 \"PRECO1 * 1.16\"",
         "línea 3: FORMULA PVP1 \"PRECO1 * 1.16\" nombra PRECO1" + of + "; ¿quiso decir PRECIO1? " + fields},
        {"FORMULA PVP1 \"COSTO * 1.16\"",
         "línea 3: FORMULA PVP1 \"COSTO * 1.16\" nombra COSTO" + of +
             "; sus campos son: INV_CODIG1, INV_DESCR1, MEDIDA1, PRECIO1, NOMBREG1, NOMBREM1"},
        {"FORMULA PVP1 \"PRECIO1 * 1.16\"\nFORMULA DOBLE \"PVP1 * 2\"",
         "línea 4: FORMULA DOBLE \"PVP1 * 2\" nombra PVP1" + of +
             ": es una fórmula, y una fórmula lee los campos de la tabla, no otras fórmulas (escriba aquí la "
             "expresión de PVP1)"},
        {"FORMULA NADA \"REDONDEAR(PRECIO1, 2)\"",
         "línea 3: FORMULA NADA \"REDONDEAR(PRECIO1, 2)\", posición 1: llama a REDONDEAR(), una función que este "
         "programa no tiene; las funciones que una fórmula puede llamar están en TEMPLATES.md"},
        {"FORMULA PVP1 \"PRECIO1 * 1,16\"",
         "línea 3: FORMULA PVP1 \"PRECIO1 * 1,16\", posición 12: una coma fuera de paréntesis hace una lista de "
         "valores, de la que solo cuenta el último; escriba el punto decimal: \"1.16\", no \"1,16\""},
        {"FORMULA ETIQ \"INV_DESCR1 + PRECIO1\"",
         "línea 3: FORMULA ETIQ \"INV_DESCR1 + PRECIO1\", posición 12: el operador + recibe un texto y un número; "
         "pase el número a texto con STR() (ALLTRIM(STR(...)) sin blancos) o el texto a número con VAL()"},
        {"FORMULA OTRA \"QZINV->INV_CODIGO\"",
         "línea 3: FORMULA OTRA \"QZINV->INV_CODIGO\" lee QZINV->INV_CODIGO, y la plantilla lee solo la tabla "
         "\\VURUZORE\\PRODETQ.DBF (escriba el campo sin alias: INV_CODIGO)"},
        {"SELECT \"INV_DESCR1 > 5\"",
         "línea 3: SELECT \"INV_DESCR1 > 5\", posición 12: el operador > recibe un texto y un número; compare "
         "números (VAL() del texto) o textos (STR() del número)"},
        {"SELECT \"PRECIO1\"", "línea 3: SELECT \"PRECIO1\" da un número, no un valor lógico (.T. o .F.): SELECT "
                               "imprime los registros que cumplen una condición, como PRECIO1 > 0"},
        // the argument types of every function, against the table's fields
        {"FORMULA PVP \"UPPER(PRECIO1)\"",
         "línea 3: FORMULA PVP \"UPPER(PRECIO1)\", posición 7: UPPER() recibe un texto como argumento 1, y se le "
         "da un número; pase el número a texto con STR() (ALLTRIM(STR(...)) sin blancos)"},
        {"SELECT \"VAL(PRECIO1) > 100\"",
         "línea 3: SELECT \"VAL(PRECIO1) > 100\", posición 5: VAL() recibe un texto como argumento 1, y se le da "
         "un número; pase el número a texto con STR() (ALLTRIM(STR(...)) sin blancos)"},
        {"FORMULA CORTO \"LEFT(INV_DESCR1, MEDIDA1)\"",
         "línea 3: FORMULA CORTO \"LEFT(INV_DESCR1, MEDIDA1)\", posición 18: LEFT() recibe un número como "
         "argumento 2, y se le da un texto; pase el texto a número con VAL()"},
        // sound as far as can be told before they run
        {"FORMULA PVP1 \"ROUND(PRECIO1 * 1.16, 2)\"\nSELECT \"PRECIO1 > 100 .AND. !EMPTY(INV_CODIG1)\"", ""},
        {"SELECT \"IIF(MEDIDA1 = 'UND', PRECIO1 > 1, INV_DESCR1)\"", ""},
        {"FORMULA PVP \"UPPER(INV_DESCR1) + ' ' + ALLTRIM(STR(PRECIO1, 10, 2))\"", ""},
    };
    setenv("REPORTES_DRIVE", root.c_str(), 1);
    Engine engine(exe / "CRPE32.DLL");
    ASSERT_TRUE(engine.loaded()) << ::dlerror();
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "F" + std::to_string(++n) + ".RPT";
        std::ofstream(exe / name, std::ios::binary) << head << c.lines << "\n" << detail;
        const std::int32_t job = engine.open("\\VURUZORE\\EXE\\" + name);
        if (c.problem.empty()) {
            EXPECT_NE(job, 0) << name << ": " << engine.errorText(0);
            continue;
        }
        EXPECT_EQ(job, 0) << name;
        EXPECT_EQ(engine.errorText(0), es("plantilla \\VURUZORE\\EXE\\" + name + " " + c.problem));
    }

    // A job pointed at another table is checked again when it starts.
    writeInvoices();
    std::ofstream(exe / "PVP.RPT", std::ios::binary) << head << "FORMULA PVP1 \"PRECIO1 * 1.16\"\n" << detail;
    const std::int32_t job = engine.open("\\VURUZORE\\EXE\\PVP.RPT");
    ASSERT_NE(job, 0) << engine.errorText(0);
    ASSERT_TRUE(engine.setTable(job, "\\VURUZORE\\QZFAC.DBF"));
    EXPECT_FALSE(engine.start(job));
    EXPECT_EQ(engine.errorText(job).rfind(es("plantilla \\VURUZORE\\EXE\\PVP.RPT línea 3: FORMULA PVP1 \"PRECIO1 * "
                                             "1.16\" nombra PRECIO1, que no es un campo de \\VURUZORE\\QZFAC.DBF; "
                                             "sus campos son: "),
                                          0),
              0u)
        << engine.errorText(job);

    // A formula whose fault shows only on a record is told when the job
    // starts, with the template, the line, the formula and the record.
    std::ofstream(exe / "UNO.RPT", std::ios::binary)
        << head << "FORMULA PVP \"UPPER(IIF(PRECIO1 >= 0, PRECIO1, INV_DESCR1))\"\n" << detail
        << "FIELD x=3 y=12 w=30 h=6 formula=PVP\n";
    const std::int32_t one = engine.open("\\VURUZORE\\EXE\\UNO.RPT");
    ASSERT_NE(one, 0) << engine.errorText(0);
    EXPECT_FALSE(engine.start(one));
    EXPECT_EQ(engine.errorText(one).rfind(es("plantilla \\VURUZORE\\EXE\\UNO.RPT línea 3: FORMULA PVP falla con el "
                                             "registro 1: Error BASE/1001  error de argumento (un valor que no admite): UPPER"),
                                          0),
              0u)
        << engine.errorText(one);
}

// A template of one's own saved by an editor: in code page 1252, in UTF-8
// (what editors on Linux write) or in UTF-8 with a byte-order mark, its
// accented title prints as written, in the dump (UTF-8) and in the PDF.
TEST_F(Launcher, TemplatesInCodePage1252OrUtf8PrintTheirOwnWords) {
    install();
    writeLabels(1, {"Q1"});
    const fs::path exe = root / "VURUZORE" / "EXE";
    const std::string body = "TABLE \"\\VURUZORE\\PRODETQ.DBF\"\nBAND pageheader height=8\n"
                             "FIELD x=0 y=0 w=120 h=6 special=title\nBAND detail height=8\n"
                             "FIELD x=0 y=0 w=60 h=6 name=INV_DESCR1\n";
    const std::string shown = "Compa\xC3\xB1\xC3\xAD" "a \xC3\x91" "and\xC3\xBA";  // as printed, UTF-8
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"CP1252", "RPT 1\nTITLE \"Compa\xF1\xED" "a \xD1" "and\xFA\"\n" + body},
        {"UTF8", "RPT 1\nTITLE \"" + shown + "\"\n" + body},
        {"MARCA", "\xEF\xBB\xBFRPT 1\nTITLE \"" + shown + "\"\n" + body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(exe / (std::string(c.name) + ".RPT"), std::ios::binary) << c.bytes;
        writeHandoff("00", "\\VURUZORE\\EXE\\" + std::string(c.name) + ".RPT", 0);  // the printer: files headless
        RunResult r = run({"00"}, "");
        ASSERT_EQ(r.exitCode, 0) << r.transcript << errorLog();
        const std::string dump = readFile(root / "out" / (std::string(c.name) + ".txt"));
        EXPECT_NE(dump.find(shown), std::string::npos) << dump;
        EXPECT_EQ(dump.find("\xC3\x83"), std::string::npos) << dump;  // no "Ã": nothing converted twice
        if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
            const fs::path pdf = root / "out" / (std::string(c.name) + ".pdf");
            const fs::path text = root / "out" / (std::string(c.name) + ".pdf.txt");
            ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + text.string() + "'").c_str()), 0);
            EXPECT_NE(readFile(text).find(shown), std::string::npos) << readFile(text);
        }
    }
}

// The data folder under a folder whose name goes beyond ASCII: what the
// launcher says names its files in their own UTF-8, converted once. With no
// hand-off file it says which file is missing and what writes it; a template
// whose table is missing names the table's file.
TEST_F(Launcher, FilesUnderAFolderBeyondAsciiAreNamedInTheirOwnCharacters) {
    const fs::path top = root;
    root = top / "Compa\xC3\xB1\xC3\xAD" "a \xC3\x91" "and\xC3\xBA";
    fs::create_directories(root / "VURUZORE" / "CRYSTAL");
    fs::create_directories(root / "out");
    install();

    RunResult r = run({"42"}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(errorLog().find("no existe el archivo de traspaso \\vuruzore\\CRYSTAL\\CRYSTAL.42 (" +
                              (root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.42").string() +
                              ") del usuario 42: pida las etiquetas de nuevo con el reporte INFETQ"),
              std::string::npos)
        << errorLog();
    EXPECT_NE(r.transcript.find(") del usuario 42: pida las etiquetas de nuevo con el reporte INFETQ"), std::string::npos)
        << r.transcript;

    // BARRA1 reads PRODETQ, which is not there.
    fs::remove(root / "error.log");
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA1.RPT", 0);
    r = run({"00"}, "");
    EXPECT_EQ(r.exitCode, 1) << r.transcript;
    const std::string named = "(" + (root / "VURUZORE" / "PRODETQ.DBF").string() + ")";
    EXPECT_NE(r.transcript.find(named), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("\xC3\x83"), std::string::npos) << r.transcript;
    EXPECT_EQ(errorLog().find("\xC3\x83"), std::string::npos) << errorLog();
    if (!HasFailure()) fs::remove_all(top);
}

// The label PDF read back by a bar-code reader: every code of the labels,
// without its start and stop characters, once per label.
TEST_F(Launcher, LabelBarCodesDecode) {
    if (std::system("command -v zbarimg >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "zbarimg or pdftoppm not installed";
    install();
    std::vector<std::string> codes{"00012345", "ABC-77", "X9.5/2", "PLANT20Z", "K1"};
    writeLabels(3, codes);
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA3.RPT", 2);
    RunResult r = run({"00"}, "");
    ASSERT_EQ(r.exitCode, 0) << r.transcript << errorLog();
    std::string pdf = (root / "out" / "BARRA3.pdf").string();
    std::string png = (root / "out" / "labels").string();
    ASSERT_EQ(std::system(("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
    std::string list = (root / "out" / "codes.txt").string();
    std::system(("zbarimg -q --raw -Sdisable -Scode39.enable '" + png + ".png' > '" + list + "'").c_str());
    std::vector<std::string> got;
    std::istringstream in(readFile(list));
    for (std::string line; std::getline(in, line);) got.push_back(line);
    std::sort(got.begin(), got.end());
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(got, codes);
}

// The labels onto a nearly full disk, previewed (kept as files where nobody
// looks) and printed with no printer (kept as files instead): the run ends
// with status 1 and a box naming the file and the cause, the earlier labels
// are byte for byte as they were, and no temporary file is left.
TEST_F(Launcher, LabelsOntoAFullDiskLeaveTheEarlierFiles) {
    install();
    std::vector<std::string> codes;
    for (int i = 0; i < 120; ++i) codes.push_back("P" + std::to_string(1000 + i));
    writeLabels(2, codes);
    testdisk::SmallDisk disk(root / "out");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    // An earlier run's labels, whole.
    writeHandoff("00", "\\VURUZORE\\EXE\\BARRA2.RPT", 2);
    RunResult first = run({"00"}, "");
    ASSERT_EQ(first.exitCode, 0) << first.transcript << errorLog();
    const std::string pdf = readFile(root / "out" / "BARRA2.pdf"), text = readFile(root / "out" / "BARRA2.txt");
    ASSERT_GT(pdf.size(), 8000u);
    disk.fillLeaving(4 * 1024);

    const struct {
        const char* mode;
        double output;
        const char* script;
    } cases[] = {{"printer", 2, ""}, {"preview", 1, ""}};
    for (const auto& c : cases) {
        writeHandoff("00", "\\VURUZORE\\EXE\\BARRA2.RPT", c.output);
        fs::remove(root / "error.log");
        RunResult r = run({"00"}, c.script);
        EXPECT_FALSE(r.timedOut) << c.mode;
        EXPECT_EQ(r.exitCode, 1) << c.mode << "\n" << r.transcript << errorLog();
        const std::string said = r.transcript + errorLog();
        // Named with its folder, the room left there, what stayed and what
        // to do, as every output of the system says it.
        for (const std::string part :
             {"No se pudo grabar el archivo PDF BARRA2.pdf en la carpeta " + (root / "out").string() +
                  ": no queda espacio en el disco (quedan ",
              std::string(" KB libres en esa carpeta); el informe que ya había con ese nombre (su PDF y su texto) "
                          "quedó como estaba: libere espacio en el disco y ejecute el reporte de nuevo.")})
            EXPECT_NE(said.find(part), std::string::npos) << c.mode << "\n" << said;
        EXPECT_EQ(readFile(root / "out" / "BARRA2.pdf"), pdf) << c.mode;
        EXPECT_EQ(readFile(root / "out" / "BARRA2.txt"), text) << c.mode;
        EXPECT_EQ(outputFiles(root / "out"),
                  (std::vector<std::string>{".filler", "BARRA2.pdf", "BARRA2.txt", "transcript.txt"}))
            << c.mode;
    }
}

TEST(UserCode, OnlyLettersAndDigits) {
    for (const char* ok : {"00", "A7", "usuario1", "Zz012345678901234567890123456789"})
        EXPECT_NO_THROW(launcher::checkUserCode(ok)) << ok;
    for (const char* bad : {"", "..", "0/1", "0\\1", "a.b", " 00", "\xD1" "0", "012345678901234567890123456789012"})
        EXPECT_ANY_THROW(launcher::checkUserCode(bad)) << bad;
}

}  // namespace
