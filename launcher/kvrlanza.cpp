#include "launcher/kvrlanza.h"

#include <filesystem>
#include <iostream>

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

std::string usage() {
    return "Uso:\n"
           "  kvrlanza C\xD3" "DIGO      imprime el trabajo que el usuario C\xD3" "DIGO dej\xF3 en su archivo de traspaso\n"
           "                       \\VURUZORE\\CRYSTAL\\CRYSTAL.C\xD3" "DIGO (por ejemplo kvrlanza 00)\n"
           "  kvrlanza --help      muestra esta ayuda (tambi\xE9n -h)\n"
           "El c\xF3" "digo es el Idusuario del archivo de configuraci\xF3n, de 1 a 32 letras y d\xEDgitos. Lo\n"
           "inicia el reporte INFETQ (\"Listado de Productos\") despu\xE9s de escribir el archivo de\n"
           "traspaso; para una plantilla propia, escr\xEDbalo antes con\n"
           "reportes 'MEM_CREAR(\"PLANTILLA\", 0)' y luego ejecute kvrlanza con el c\xF3" "digo.\n"
           "XNSALIDA, en el archivo de traspaso: 1 muestra la vista previa; otro valor imprime en la\n"
           "impresora predeterminada (sin impresora, o sin ventanas, deja el informe como PDF y texto\n"
           "en la carpeta de REPORTES_OUT). Estado de salida 0 si el trabajo sali\xF3, 1 si no; un\n"
           "error queda explicado en error.log, en la carpeta actual.\n"
           "Variables de entorno:\n"
           "  REPORTES_DRIVE    la carpeta que hace de ra\xEDz de la unidad, bajo la que est\xE1n las rutas\n"
           "                    \\VURUZORE\\... del sistema (por omisi\xF3n /)\n"
           "  REPORTES_OUT      la carpeta donde deja el informe (PDF y texto) cuando no lo imprime y\n"
           "                    su transcript.txt sin ventanas (por omisi\xF3n la carpeta actual)\n"
           "  REPORTES_KIT      qt (ventanas) o headless (sin ventanas); sin ella se usan ventanas\n"
           "                    cuando hay pantalla y no se dio un guion\n"
           "  REPORTES_SCRIPT   el guion sin ventanas (close-preview cierra la vista previa)\n"
           "  REPORTES_STARTED_BY  la pone reportes cuando inicia kvrlanza sin ventanas: el guion\n"
           "                    viene entonces de su REPORTES_CHILD_SCRIPT\n"
           "  REPORTES_KIT_SCALE  el tama\xF1o de las ventanas, de 0.5 a 4\n"
           "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM  la pantalla de las ventanas\n";
}

int MAIN(int argc, char** argv) {
    // Asked how it is called, or called without the user code: answered on
    // the terminal, before any window (a person who types it has one).
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << xb::cp::cp1252ToUtf8(usage());
        return 0;
    }
    if (first.find_first_not_of(" \t") == std::string::npos) {
        std::cerr << xb::cp::cp1252ToUtf8("kvrlanza: falta el c\xF3" "digo de usuario\n" + usage());
        return 2;
    }
    kit::Session session(argc, argv);
    kit::MainFrame frame("QZX Crystal");
    kit::runGuarded([&] {
        kit::CallFrame main("MAIN");
        setUserCode(argv[1]);
        XMAIN();
        session.finish();
    });
    return g_failed ? 1 : 0;
}

}  // namespace launcher
