// The label templates printed on a real print system: a scheduler of the
// test's own (cupsd with a private configuration) whose queues write what
// they receive to files. The print engine, run by a program that a person
// uses (a widget application), prints on the default printer, and says so
// when a printer refuses the job or when there is no printer at all;
// kvrlanza in real windows shows that in a box and ends with a failing exit
// status. Without a scheduler the test fails with the reason.
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/wait.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "launcher/install.h"
#include "platform/dbf/table.h"
#include "platform/mem/memfile.h"
#include "platform/printengine/pe_api.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/value.h"
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"
#include "tests/support/cupsd.h"

namespace fs = std::filesystem;

namespace {

testcups::Scheduler* g_cups = nullptr;

class LabelsOnAPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_cups, nullptr);
        ASSERT_TRUE(g_cups->ok()) << "the test's own print scheduler did not start: " << g_cups->why();
        g_cups->clearOutput();
        root = g_cups->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "VURUZORE" / "CRYSTAL");
        fs::create_directories(root / "out");
        launcher::installPrintEngine(root.string(), {KVR_TEST_ENGINE, KVR_TEST_LAUNCHER, KVR_TEST_TEMPLATES});
        writeLabels({"X9", "Y7"});
        setenv("REPORTES_DRIVE", root.c_str(), 1);
        setenv("REPORTES_OUT", (root / "out").c_str(), 1);
    }
    void TearDown() override {
        setenv("CUPS_SERVER", g_cups->socket().c_str(), 1);
        cupsSetServer(nullptr);
        unsetenv("PRINTER");
    }

    // PRODETQ with one slot a row, a label for each code.
    void writeLabels(const std::vector<std::string>& codes) {
        dbf::Structure st{{"INV_CODIG1", 'C', 22, 0}, {"INV_DESCR1", 'C', 100, 0}, {"MEDIDA1", 'C', 7, 0},
                          {"PRECIO1", 'N', 12, 2},    {"NOMBREG1", 'C', 35, 0},   {"NOMBREM1", 'C', 35, 0}};
        const std::string path = (root / "VURUZORE" / "PRODETQ.DBF").string();
        dbf::Table::create(path, st);
        auto t = dbf::Table::open(path, dbf::OpenOptions{false, false, "DBFNTX"});
        for (const auto& c : codes) {
            t->append();
            t->put("INV_CODIG1", xb::Value::text("*" + c + "*"));
            t->put("INV_DESCR1", xb::Value::text("PRODUCTO " + c));
            t->put("MEDIDA1", xb::Value::text("UND"));
            t->put("PRECIO1", xb::Value::number(116.5, 12, 2));
        }
        t->commit();
    }

    // Runs the label template BARRA1 to the printer through the engine;
    // the engine's error text when it does not start ("" when it did).
    std::string printLabels() {
        void* dll = ::dlopen((root / "VURUZORE" / "EXE" / "CRPE32.DLL").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dll) return std::string("the engine does not load: ") + ::dlerror();
        auto fn = [&](const char* name) { return ::dlsym(dll, name); };
        auto openEngine = reinterpret_cast<pe::PEOpenEngineFn>(fn("PEOpenEngine"));
        auto closeEngine = reinterpret_cast<pe::PECloseEngineFn>(fn("PECloseEngine"));
        auto openJob = reinterpret_cast<pe::PEOpenPrintJobFn>(fn("PEOpenPrintJob"));
        auto toPrinter = reinterpret_cast<pe::PEOutputToPrinterFn>(fn("PEOutputToPrinter"));
        auto start = reinterpret_cast<pe::PEStartPrintJobFn>(fn("PEStartPrintJob"));
        auto errorText = reinterpret_cast<pe::PEGetErrorTextFn>(fn("PEGetErrorText"));
        auto handleString = reinterpret_cast<pe::PEGetHandleStringFn>(fn("PEGetHandleString"));
        openEngine();
        const std::int32_t job = openJob("\\VURUZORE\\EXE\\BARRA1.RPT");
        std::string error;
        if (job == 0) {
            error = "the job does not open";
        } else if (!toPrinter(job, 1)) {
            error = "no output to the printer";
        } else if (!start(job, 1)) {
            std::int32_t handle = 0, length = 0;
            errorText(job, &handle, &length);
            std::string buffer(static_cast<std::size_t>(std::max(length, 1)), ' ');
            handleString(handle, buffer.data(), length);
            // The engine's words are code page 1252.
            error = xb::cp::cp1252ToUtf8(buffer.substr(0, buffer.find('\0')));
            if (error.empty()) error = "the job did not start";
        }
        closeEngine();
        return error;
    }

    fs::path root;
};

TEST_F(LabelsOnAPrinter, TheLabelsGoToTheDefaultPrinter) {
    EXPECT_EQ(printLabels(), "");
    ASSERT_TRUE(g_cups->waitIdle()) << g_cups->log();
    const fs::path out = g_cups->output("Oficina");
    EXPECT_GE(testcups::pdfPages(out), 1) << g_cups->log();
    EXPECT_NE(testcups::pdfText(out).find("PRODUCTO X9"), std::string::npos) << testcups::pdfText(out);
    EXPECT_FALSE(fs::exists(root / "out" / "BARRA1.pdf"));
}

// A printer that refuses the job: the engine's error names it and the cause.
TEST_F(LabelsOnAPrinter, APrinterThatRefusesTheJobIsNamedWithTheCause) {
    setenv("PRINTER", "Rechaza", 1);
    const std::string error = printLabels();
    EXPECT_NE(error.find("La impresora \"Rechaza\" no aceptó el trabajo: no está aceptando trabajos "
                         "(Sin papel en la bandeja)"),
              std::string::npos)
        << error;
    EXPECT_TRUE(g_cups->waitIdle());
    EXPECT_FALSE(fs::exists(g_cups->output("Rechaza")));
}

// No print system at all: the pages are kept as files, and the error says
// there is no printer and names the files and their folder.
TEST_F(LabelsOnAPrinter, NoPrintSystemNamesTheFilesWritten) {
    setenv("CUPS_SERVER", (g_cups->folder() / "no-scheduler.sock").c_str(), 1);
    cupsSetServer(nullptr);
    const std::string error = printLabels();
    EXPECT_EQ(error, "No hay ninguna impresora instalada (o el sistema de impresión no responde): el informe no se "
                     "imprimió. Quedó guardado en la carpeta " +
                         (root / "out").string() +
                         " como BARRA1.pdf (su texto en BARRA1.txt): instale una impresora o elija otra como "
                         "predeterminada (o pida que pongan en marcha el sistema de impresión) y vuelva a imprimirlo, "
                         "o imprima BARRA1.pdf desde esa carpeta en un equipo con impresora.")
        << error;
    EXPECT_TRUE(fs::exists(root / "out" / "BARRA1.pdf"));
    EXPECT_TRUE(fs::exists(root / "out" / "BARRA1.txt"));
}

// kvrlanza in printer mode against a printer that refuses the job, in real
// windows: a box comes up, and once it is answered the launcher ends with a
// failing exit status; nothing reached the printer.
TEST_F(LabelsOnAPrinter, TheLauncherShowsTheRefusalAndFails) {
    testx::Watchdog dog(std::chrono::seconds(150));
    testx::XServer x;
    ASSERT_TRUE(x.ok()) << "no X server for the launcher's windows: " << x.why();
    std::vector<mem::Variable> vars{
        {"XCFILESQL", xb::Value::text("")},
        {"XCMODELRPT", xb::Value::text("\\VURUZORE\\EXE\\BARRA1.RPT")},
        {"XCPATH", xb::Value::text("\\VURUZORE\\EXE")},
        {"XLCHANGEDBF", xb::Value::logical(false)},
        {"XNSALIDA", xb::Value::number(2, 10, 0)},
    };
    mem::write((root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.00").string(), vars);
    testx::XProgram kvr(x, KVR_TEST_LAUNCHER, "00", root / "run",
                        {"REPORTES_DRIVE=" + root.string(), "CUPS_SERVER=" + g_cups->socket(), "PRINTER=Rechaza"});
    ASSERT_TRUE(kvr.started());
    const testx::Rect box = kvr.window("^Alert$", std::chrono::seconds(60));
    ASSERT_GT(box.w, 0) << "no box came up";
    int status = -1;
    const bool ended = testx::waitUntil(
        [&] {
            // A click on the box gives it the keyboard; Enter answers it.
            kvr.xdo("mousemove " + std::to_string(box.x + box.w / 2) + " " + std::to_string(box.y + 10) +
                    " click 1 key Return");
            return ::waitpid(kvr.pid(), &status, WNOHANG) == kvr.pid();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(500));
    ASSERT_TRUE(ended) << "the launcher did not end after its box";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(g_cups->output("Rechaza")));
    EXPECT_FALSE(fs::exists(root / "run" / "out" / "BARRA1.pdf"));
}

// kvrlanza in real windows with no print system keeps the labels as files
// in its output folder, and makes that folder when it does not exist yet,
// as a headless run does.
TEST_F(LabelsOnAPrinter, TheLauncherWithoutPrinterMakesItsOutputFolder) {
    testx::Watchdog dog(std::chrono::seconds(150));
    testx::XServer x;
    ASSERT_TRUE(x.ok()) << "no X server for the launcher's windows: " << x.why();
    std::vector<mem::Variable> vars{
        {"XCFILESQL", xb::Value::text("")},
        {"XCMODELRPT", xb::Value::text("\\VURUZORE\\EXE\\BARRA1.RPT")},
        {"XCPATH", xb::Value::text("\\VURUZORE\\EXE")},
        {"XLCHANGEDBF", xb::Value::logical(false)},
        {"XNSALIDA", xb::Value::number(2, 10, 0)},
    };
    mem::write((root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.00").string(), vars);
    const fs::path out = root / "nueva" / "salida";
    ASSERT_FALSE(fs::exists(root / "nueva"));
    testx::XProgram kvr(x, KVR_TEST_LAUNCHER, "00", root / "run",
                        {"REPORTES_DRIVE=" + root.string(), "REPORTES_OUT=" + out.string(),
                         "CUPS_SERVER=" + (g_cups->folder() / "no-scheduler.sock").string()});
    ASSERT_TRUE(kvr.started());
    const testx::Rect box = kvr.window("^Alert$", std::chrono::seconds(60));
    ASSERT_GT(box.w, 0) << "no box came up";
    int status = -1;
    const bool ended = testx::waitUntil(
        [&] {
            kvr.xdo("mousemove " + std::to_string(box.x + box.w / 2) + " " + std::to_string(box.y + 10) +
                    " click 1 key Return");
            return ::waitpid(kvr.pid(), &status, WNOHANG) == kvr.pid();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(500));
    ASSERT_TRUE(ended) << "the launcher did not end after its box";
    ASSERT_TRUE(WIFEXITED(status));
    // Not printed: the exit status says so; the pages are kept as files.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(fs::exists(out / "BARRA1.pdf"));
    EXPECT_GE(testcups::pdfPages(out / "BARRA1.pdf"), 1);
    std::ifstream dump(out / "BARRA1.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("|*X9*|"), std::string::npos) << text;
}

// kvrlanza's label preview in real windows: after the printer set-up (its
// "Imp&resora", Alt+R: Qt's print dialog titled "Impresora", accepted with
// Return, which prints nothing) the preview has the keyboard again, as after
// every box: Alt+I ("&Imprimir") prints on the printer chosen, and Escape
// closes the preview, after which the launcher ends.
TEST_F(LabelsOnAPrinter, AfterThePrintDialogThePreviewTakesTheKeys) {
    testx::Watchdog dog(std::chrono::seconds(200));
    testx::XServer x;
    ASSERT_TRUE(x.ok()) << "no X server for the launcher's windows: " << x.why();
    std::vector<mem::Variable> vars{
        {"XCFILESQL", xb::Value::text("")},
        {"XCMODELRPT", xb::Value::text("\\VURUZORE\\EXE\\BARRA1.RPT")},
        {"XCPATH", xb::Value::text("\\VURUZORE\\EXE")},
        {"XLCHANGEDBF", xb::Value::logical(false)},
        {"XNSALIDA", xb::Value::number(1, 10, 0)},
    };
    mem::write((root / "VURUZORE" / "CRYSTAL" / "CRYSTAL.00").string(), vars);
    testx::XProgram kvr(x, KVR_TEST_LAUNCHER, "00", root / "run",
                        {"REPORTES_DRIVE=" + root.string(), "CUPS_SERVER=" + g_cups->socket()});
    ASSERT_TRUE(kvr.started());
    const std::string title = "BARRA1\\.RPT$", dialog = "^Impresora$";
    const testx::Rect r = kvr.window(title, std::chrono::seconds(60));
    ASSERT_GT(r.w, 0) << "the label preview did not open";
    const fs::path printed = g_cups->output("Oficina");
    auto arrives = [&] { return testx::waitUntil([&] { return fs::exists(printed); }, std::chrono::seconds(60)); };
    // A click on the page gives the preview the keyboard.
    kvr.xdo("mousemove " + std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kvr.xdo("key alt+r");
    ASSERT_GT(kvr.window(dialog, std::chrono::seconds(30)).w, 0) << "Alt+R did not open the printer set-up";
    kvr.xdo("key Return");
    ASSERT_TRUE(testx::waitUntil([&] { return kvr.shown(dialog).w == 0; }, std::chrono::seconds(20)))
        << "Return did not accept the printer set-up";
    ASSERT_TRUE(g_cups->waitIdle()) << g_cups->log();
    EXPECT_FALSE(fs::exists(printed)) << "accepting the printer set-up printed the labels";

    kvr.xdo("key alt+i");
    EXPECT_TRUE(arrives()) << "after the printer set-up, Alt+I did not print: " << g_cups->log();
    kvr.xdo("key Escape");
    EXPECT_TRUE(testx::waitUntil([&] { return kvr.shown(title).w == 0; }, std::chrono::seconds(20)))
        << "Escape did not close the label preview";
    EXPECT_GE(kvr.ended(std::chrono::seconds(30)), 0) << "the launcher did not end after its preview closed";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testcups::Scheduler cups;
    g_cups = &cups;
    cups.serveThisProcess();
    // The engine runs in a program that a person uses.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
