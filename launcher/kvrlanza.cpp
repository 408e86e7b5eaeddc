#include "launcher/kvrlanza.h"

#include <filesystem>

#include "platform/dbf/path.h"
#include "platform/mem/memfile.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"

namespace launcher {
namespace {

std::string g_user;        // the command-line argument, not trimmed
int g_output = 0;          // 1 window, 0 printer
bool g_changeDbf = false;  // table-change flag of the run (never set)
bool g_failed = false;     // the job was not output (not started, refused by the printer, failed)

// Defaults used when the hand-off file names no template.
constexpr const char* kDefaultOutput = "1";
constexpr const char* kDefaultTemplate = "\\vuruzore\\EXE\\FACTURA1.rpt";
constexpr const char* kDefaultPath = "\\vuruzore\\EXE";

// What to do about a hand-off file that is missing or cannot be used.
constexpr const char* kWritesIt =
    "pida las etiquetas de nuevo con el reporte INFETQ (\"Listado de Productos\"), que escribe el archivo para "
    "el usuario y luego inicia kvrlanza";

// A hand-off variable the launcher acts on; a file without it is refused
// with an error naming the file and the variable.
const xb::Value& handoff(std::string_view name, const std::string& file) {
    if (!xb::rt().exists(name))
        throw xb::Error("RESTORE", {xb::Value::text(file)},
                        "el archivo de traspaso " + file + " no tiene la variable " + std::string(name) + ": " +
                            kWritesIt,
                        xb::ErrorCode::UndefinedVariable);
    return xb::rt().get(name);
}

}  // namespace

const std::string& userCode() { return g_user; }
void setUserCode(std::string code) { g_user = std::move(code); }
int outputMode() { return g_output; }

void checkUserCode(std::string_view code) {
    if (!dbf::path::isUserCode(code))
        throw xb::Error("kvrlanza", {xb::Value::text(std::string(code))},
                        "c\xF3" "digo de usuario inv\xE1lido \"" + std::string(code) +
                            "\": el c\xF3" "digo de usuario tiene de 1 a 32 letras y d\xEDgitos; inicie kvrlanza con el "
                            "c\xF3" "digo del usuario (Idusuario de su archivo de configuraci\xF3n)");
}

std::string handoffPath(std::string_view user) {
    return "\\vuruzore\\CRYSTAL\\CRYSTAL." + std::string(user);
}

void XMAIN() {
    kit::CallFrame frame("XMAIN");
    // The code becomes the file's extension: refused before any file is read.
    checkUserCode(g_user);
    std::string file = handoffPath(g_user);
    // Restores every variable of the file, adding to the existing ones; an
    // unreadable file raises the open error naming it. A missing one is told
    // with what writes it: the runner leaves it for the user just before it
    // starts the launcher.
    const std::string host = dbf::path::resolve(file);
    std::error_code ec;
    if (!std::filesystem::exists(host, ec) && !ec)
        throw xb::Error("RESTORE", {xb::Value::text(file)},
                        "no existe el archivo de traspaso " + file + " (" + xb::cp::hostTo1252(host) +
                            ") del usuario " + g_user + ": " + kWritesIt,
                        xb::ErrorCode::External, "MEM");
    try {
        mem::restore(host);
    } catch (const xb::Error& e) {
        throw xb::Error(e.operation(), e.args(), e.description() + "; " + kWritesIt, e.code(), e.subsystem());
    }

    if (xb::empty(handoff("XCMODELRPT", file))) {
        xb::rt().set("XNSALIDA", xb::Value::text(kDefaultOutput));
        xb::rt().set("XCMODELRPT", xb::Value::text(kDefaultTemplate));
        xb::rt().set("XCPATH", xb::Value::text(kDefaultPath));
        xb::rt().set("XCFILESQL", xb::Value::text(""));
    }
    const xb::Value& sql = handoff("XCFILESQL", file);
    if (!xb::empty(sql) && sql.isText() && dbf::path::exists(xb::alltrim(sql.str())))
        kit::msgAlert("REQUIER ADAPTAR SQL COMANDO");
    xb::Value out = handoff("XNSALIDA", file);
    if (out.isText()) {
        out = xb::val(out.str());
        xb::rt().set("XNSALIDA", out);
    }
    g_changeDbf = false;
    const xb::Value& model = handoff("XCMODELRPT", file);
    std::string path = xb::rt().exists("XCPATH") ? xb::rt().get("XCPATH").str() : std::string();
    RUNRPT(model.str(), path, out.num());
}

int RUNRPT(const std::string& cTemplate, const std::string& cPath, double nOutput) {
    kit::CallFrame frame("RUNRPT");
    Crystal32 oCrystal;
    g_output = nOutput == 1 ? 1 : 0;
    kit::Window oWnd("Crystal");
    kit::Timer oTimer(oWnd, 1000, [&] { CHEKCRW(oWnd, oCrystal); });
    oTimer.start();
    oWnd.activate(true, [&] {
        oWnd.hide();
        PARTI(oWnd, oCrystal, cTemplate, cPath);
    });
    oTimer.stop();
    oCrystal.PEClosePrintJob();
    oCrystal.PECloseEngine();
    oCrystal.FreeLibrary();
    return 1;
}

void PARTI(kit::Window& oWnd, Crystal32& oCrystal, const std::string& cTemplate,
           const std::string& /*cPath*/) {
    kit::CallFrame frame("PARTI");
    if (oCrystal.PEOpenPrintJob(cTemplate)) {
        oCrystal.PeSetWindowOptions();
        if (g_output == 1) oCrystal.PEOutputToWindow();
        else oCrystal.PEOutToPrinter(1);
    } else {
        kit::msgInfo("Errore peopenprintjob ");
    }
    // Every record the template reads is printed.
    oCrystal.PESetSelFormula("");
    // A job that did not go out (no printer, a printer that refused it) has
    // been told in the wrapper's alert; the run's exit status says so too.
    if (!oCrystal.PEStartPrintJob()) g_failed = true;
    // Without a library or a job there is nothing to wait for: the alerts
    // have been shown, the run ends.
    if (oCrystal.hDll == nullptr || oCrystal.nJobHandle == 0) oWnd.end();
}

int CHEKCRW(kit::Window& oWnd, Crystal32& oCrystal) {
    if (oCrystal.hDll == nullptr || oCrystal.nJobHandle == 0) {
        oWnd.end();
        return 1;
    }
    std::int32_t status = oCrystal.PEGetJobStatus();
    if (g_output == 0) {
        status = oCrystal.PEGetJobStatus();
        if (status == 4) g_failed = true;
        if (status == 3 || status == 4 || status == 5) oWnd.end();
    } else if (oCrystal.PEGetWindowHandle() == 0 && (status == 3 || status == 4 || status == 5)) {
        oWnd.end();
    }
    return 1;
}

int MAIN(int argc, char** argv) {
    kit::Session session(argc, argv);
    kit::MainFrame frame("QZX Crystal");
    kit::runGuarded([&] {
        kit::CallFrame main("MAIN");
        if (argc < 2)
            throw xb::Error("kvrlanza", {},
                            "falta el c\xF3" "digo de usuario: kvrlanza se inicia con el c\xF3" "digo del usuario como "
                            "argumento (kvrlanza 00)");
        setUserCode(argv[1]);
        XMAIN();
        session.finish();
    });
    return g_failed ? 1 : 0;
}

}  // namespace launcher
