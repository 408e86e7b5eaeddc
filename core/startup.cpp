#include "core/startup.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/leftout.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/worktable.h"
#include "platform/dbf/advice.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/check.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace core {

namespace {

// The file that remembers the index orders checked whole and found in
// agreement with their tables: in the user's cache folder ($XDG_CACHE_HOME,
// else ~/.cache), a folder of this program's own, never the company's data
// folder. "" when neither is known (every run then checks again).
std::string indexCheckCacheFile() {
    std::string base;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && h[0] == '/') base = std::string(h) + "/.cache";
    if (base.empty()) return {};
    return base + "/reportes/index-checks";
}

}  // namespace


namespace {

xb::Value text(const char* s) { return xb::Value::text(s); }

// A whole number written with digits only (blanks around allowed); -1
// otherwise. The positions of FECHA must hold digits, not anything VAL
// would half read.
int digitsOf(std::string_view s) {
    s = xb::alltrimView(s);
    if (s.empty() || s.size() > 4) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string_view part(std::string_view s, std::size_t from, std::size_t len) {
    if (from >= s.size()) return {};
    return s.substr(from, len);
}

}  // namespace

xb::DayNumber workingDateOf(std::string_view t) {
    int day = digitsOf(part(t, 0, 2));
    int month = digitsOf(part(t, 3, 2));
    std::string_view yearText = xb::alltrimView(part(t, 6, 4));
    int year = digitsOf(yearText);
    if (day < 0 || month < 0 || year < 0) return xb::kEmptyDate;
    if (yearText.size() <= 2) year += 1900;  // before the epoch is set
    return xb::date::fromYmd(year, month, day);
}

void AMBIENTE(SettingsAccess settings) {
    auto& r = xb::rt();
    Settings ini(dbf::path::resolve(kSettingsFile), settings);

    // Section Belkane: the user code; the others only for their write-back.
    ini.Get("Belkane", "Barra de Botones", xb::Value::logical(true));
    ini.Get("Belkane", "Barra de Estado", xb::Value::logical(true));
    ini.Get("Belkane", "Cat\xE1logo de Usuarios", xb::Value::logical(false));
    // The code ends the names of this user's files: one that is not letters
    // and digits is refused here, before any file is named with it.
    const xb::Value usu = ini.Get("Belkane", "Idusuario", text("00"));
    if (!usu.isText() || !dbf::path::isUserCode(usu.str()))
        throw xb::Error("AMBIENTE", {usu},
                        std::string(kSettingsFile) + ", section Belkane, key Idusuario: invalid user code \"" +
                            (usu.isText() ? usu.str() : xb::describe(usu)) + "\": " + dbf::path::kUserCodeRule);
    r.set("USU", usu);
    ini.Get("Belkane", "Tips", xb::Value::logical(true));
    ini.Get("Belkane", "Cat\xE1logo de Cuentas", xb::Value::logical(false));
    ini.Get("Belkane", "Cat\xE1logo de Bancos", xb::Value::logical(false));
    ini.Get("Belkane", "Elaboraci\xF3n de Polizas", xb::Value::logical(false));
    ini.Get("Belkane", "Movimientos Bancarios", xb::Value::logical(false));

    // Section VIZADA, with the repeated reads the suite's own start-up makes.
    const xb::Value company = text("Empresa Principal KVR        ");
    const xb::Value common = text("\\VURUZORE\\VUVAVU\\");
    const xb::Value excel = text("C:\\ARCHIV~1\\MICROS~2\\OFFICE11\\EXCEL.EXE");
    r.set("DIR4", ini.Get("VIZADA", "UBICAQZ", common));
    r.set("NUMRIF", ini.Get("VIZADA", "NUMRIF", text("")));
    r.set("NUMNIT", ini.Get("VIZADA", "NUMNIT", text("")));
    r.set("UBIEX", ini.Get("VIZADA", "UBICAEXE", excel));
    r.set("EMPRESA", ini.Get("VIZADA", "NOMBREP", company));
    r.set("DIR3", ini.Get("VIZADA", "UBICAP", text("\\VURUZORE\\")));
    ini.Get("VIZADA", "NOMBREP", company);
    ini.Get("VIZADA", "UBICAQZ", common);
    ini.Get("VIZADA", "UBICAEXE", excel);
    r.set("UBIEX", text(" "));

    // The company's tax id: the last record of the companies register whose
    // name begins with the company name.
    r.set("NUMRIF", text("J-COLOQUE RIF"));
    const CompanyRecord c = lookupCompany(settings == SettingsAccess::ReadOnly);
    if (c.found) r.set("NUMRIF", xb::Value::text(c.rif));
}

CompanyRecord lookupCompany(bool readOnly) {
    dbf::Workspace& ws = dbf::workspace();
    if (QZSELECT(std::string_view("EMP"))) ws.closeCurrent();
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = "DBFNTX";
    how.alias = "EMP";
    how.shared = true;
    how.readOnly = readOnly;
    // The companies register is the first table every run opens: when it is
    // missing, the drive root most often names no company at all, and the
    // person is told which variable sets it.
    const std::string register_ = BDQZ1("QZEMP");
    xb::retrying([&] {
        std::error_code ec;
        const std::string host = dbf::path::resolve(register_);
        if (std::filesystem::exists(host, ec) || ec) return;
        if (std::filesystem::is_directory(dbf::path::resolve("\\VURUZORE"), ec))
            throw dbf::Error(dbf::ErrorKind::Open, "USE", host, dbf::advice::tableMissing(host));
        const char* drive = std::getenv("REPORTES_DRIVE");
        const std::string root = xb::cp::hostTo1252(dbf::path::driveRoot());
        throw dbf::Error(dbf::ErrorKind::Open, "USE", host,
                         xb::cp::utf8To1252(
                             std::string(drive && *drive ? "la carpeta " : "REPORTES_DRIVE no está definida y la carpeta ") +
                             "raíz " + root +
                             (drive && *drive ? " que señala REPORTES_DRIVE" : "") +
                             " no tiene ninguna empresa (le falta la carpeta VURUZORE): defina REPORTES_DRIVE con la "
                             "carpeta que contiene la carpeta VURUZORE de la empresa (la de exe\\VURUZORE.Ini y "
                             "las tablas), por ejemplo REPORTES_DRIVE=$PWD/demo-drive para la empresa de "
                             "demostración"));
    });
    ws.use(register_, how);
    dbf::Table& emp = ws.area("EMP");  // a refused open: the alias is not open
    emp.goTop();
    const std::string empresa = EMPRESA();
    const std::string empresaTrim = xb::alltrim(empresa);
    dbf::Field name = emp.field("EMP_NOMBRE");
    dbf::Field rif = emp.field("EMP_RIF");
    dbf::Field dir[4] = {emp.field("EMP_DIR1"), emp.field("EMP_DIR2"), emp.field("EMP_DIR3"),
                         emp.field("EMP_DIR4")};
    CompanyRecord c;
    for (; !emp.eof(); emp.skip()) {
        const std::string stored = name.str();
        // Names are stored in the OEM code page and the settings file is in
        // the Windows one: a name with accents matches in either form; a
        // name typed with blanks around it matches once both are trimmed.
        const std::string converted = xb::cp::cp850To1252(stored);
        const bool match = xb::textEquals(stored, empresa) || xb::textEquals(converted, empresa) ||
                           (!empresaTrim.empty() &&
                            (xb::textEquals(xb::alltrim(stored), empresaTrim) ||
                             xb::textEquals(xb::alltrim(converted), empresaTrim)));
        if (!match) continue;
        c.found = true;
        c.rif = xb::alltrim(rif.str());
        for (int i = 0; i < 4; ++i) c.dir[i] = dir[i].str();
    }
    return c;
}

void GENTXT() {
    kit::CallFrame frame("GENTXT");
    std::string path = kit::fileOpen("*.txt", "Seleciones el archivo txt");
    kit::runAndWait("Notepad " + path);
}

void registerCore() {
    dbf::registerTableFunctions();
    dbf::installIndexDrivers();
    registerPathFunctions();
    // The public helpers (MEM_CREAR, APPRUN ...) are called by name from the
    // command line as well as from the reports.
    registerReportHelpers();
    registerEntry("GENTXT", GENTXT);
    kit::setPathMapper([](std::string_view p) { return dbf::path::resolve(p); });
}

void startUp(SettingsAccess settings) {
    registerCore();

    // 1. The globals.
    declareGlobals();

    // 2-3. The working date, converted before the epoch is set.
    {
        Settings ini(dbf::path::resolve(kSettingsFile), settings);
        xb::Value fecha = ini.Get("Belkane", "FECHA", text("DATE()"));
        xb::rt().set("FECHASYS", xb::Value::date(workingDateOf(fecha.str())));
    }

    // 4. Run-wide defaults of the table engine and of dates.
    dbf::Settings& s = dbf::settings();
    s.defaultDriver = "DBFCDX";
    s.defaultFolder = "\\VURUZORE";
    s.hideDeleted = true;
    s.exclusive = false;
    // A refused index names the command that rebuilds it here.
    s.rebuildCommand = "reportes --rebuild-indexes";
    s.checkCacheFile = indexCheckCacheFile();
    // Records another program holds without keys are never left out of a
    // run in silence.
    s.recordsLeftOut = recordsLeftOut;
    // A figure too large for a work table's field names the report's
    // figure and the record it came from.
    s.widthWords = figureTooLarge;
    // An order of the company's tables that is not the catalogue's tag is
    // not the company's index.
    s.catalogueTag = [](const std::string& table, const std::string& indexFile, int order) {
        return catalogueTag(DIR3(), table, indexFile, order);
    };
    // A field of the catalogue's that the table's file lacks: the table is
    // not the company's.
    s.catalogueField = [](const std::string& table, const std::string& field) {
        return catalogueField(DIR3(), table, field);
    };
    xb::rt().setEpoch(2000);

    // 5-9.
    AMBIENTE(settings);
}

std::string commandLineAdvice(std::string_view argument, const xb::Error& e) {
    if (e.subsystem() != "BASE" ||
        (e.code() != xb::ErrorCode::UndefinedVariable && e.code() != xb::ErrorCode::UndefinedFunction))
        return {};
    std::optional<xb::Head> head;
    try {
        head = xb::headOf(xb::Expression::compile(argument));
    } catch (const xb::Error&) {
        return {};
    }
    // Only the name the whole command line is: an error raised inside a
    // report that runs is the report's own.
    if (!head || xb::upper(e.operation()) != head->name) return {};
    const bool undefinedVariable = e.code() == xb::ErrorCode::UndefinedVariable;
    if (head->called == undefinedVariable) return {};
    if (!head->called && xb::functions().has(head->name))
        return xb::cp::utf8To1252("la entrada " + head->name + " se escribe con sus paréntesis, entre comillas: reportes '" +
                                  head->name + "()'");
    return xb::cp::utf8To1252(head->name +
                              " no es una entrada de este programa: vea cómo se llama con `reportes --help` y las "
                              "entradas en la lista del README (tests/entries/, una línea por entrada)");
}

bool MAIN(std::string_view argument) {
    kit::CallFrame frame("MAIN");
    startUp();

    // 10. The pick-list's dialog template "F5" is built into the kit.

    // 11. The argument as the body of a code block. A command line that
    // does not compile is told in the words of the one who wrote it (the
    // parenthesis left open, the value missing after an operator), where
    // the mistake shows.
    xb::BlockPtr block;
    try {
        block = xb::BLOQ(argument);
    } catch (const xb::CompileError& e) {
        const xb::TextMistake m = xb::compileMistake(e);
        throw xb::CompileError(e.text(), m.pos, m.what);
    }

    // 12. The hidden main frame.
    kit::MainFrame ventana("Reportes  ", 50, 100, 500, 700);

    // 13. The report entry runs inside the evaluation. A command line that
    // names no entry is told, in Spanish, what was meant; the run time's
    // error stays in the report for support.
    try {
        xb::EVAL(block);
    } catch (const xb::Error& e) {
        const std::string meant = commandLineAdvice(argument, e);
        if (meant.empty()) throw;
        xb::Error told(e.operation(), e.args(), meant + " (" + e.description() + ")", e.code(), e.subsystem());
        if (e.placed()) told.placeAt(e.placedText(), e.placedPosition());
        throw told;
    }

    // 14-15.
    ventana.activateMinimizedAndClose();
    return true;
}

}  // namespace core
