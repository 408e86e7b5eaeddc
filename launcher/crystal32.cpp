/*
 * Drives a report print engine that is loaded at run time as a shared library. The constructor
 * loads the library and opens the engine. PEOpenPrintJob stores the job handle that most later
 * calls pass, and the output, formula, table-location and status calls act on that job until
 * PEClosePrintJob, PECloseEngine and FreeLibrary. Each call looks up its engine entry point by
 * name when it runs, so a missing symbol is treated like an engine refusal. Most calls clear
 * lError first and fail through fail(), so lError describes only the latest call.
 */
#include "launcher/crystal32.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "platform/dbf/path.h"
#include "platform/kit/kit.h"

namespace launcher {
namespace {

constexpr const char* kCrLf = "\r\n";

// Each byte goes through unsigned char because std::toupper on a negative char value is undefined.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Trims only the space character, not tabs or line ends: "  A1 " becomes "A1", and an empty or
// all-space view gives an empty string.
std::string trim(std::string_view s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    std::size_t z = s.find_last_not_of(' ');
    return std::string(s.substr(a, z - a + 1));
}

}  // namespace

// l32 is set to true whether or not the library loads; RTLD_NOW resolves the library's own symbols
// at load, so a library that cannot link fails here rather than at a later call.
Crystal32::Crystal32(std::string_view libraryPath) {
    hDll = nullptr;
    nJobHandle = 0;
    lError = false;
    std::string host = dbf::path::resolve(libraryPath);
    hDll = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    l32 = true;
    // When the load fails, the engine is never opened and the struct sizes are never set. hDll
    // stays null, so every later call finds no entry point and either fails or returns 0.
    if (!hDll) {
        lError = true;
        kit::msgAlert(std::string("Could not ") + "load" + " CRPE or CRPE32.DLL");
        return;
    }
    PEOpenEngine();
    // Each engine struct is zeroed and given its own size in structSize before any call passes it
    // to the engine.
    oJobInfo = pe::JobInfo{};
    oJobInfo.structSize = sizeof(pe::JobInfo);
    oTabLocation = pe::TableLocation{};
    oTabLocation.structSize = sizeof(pe::TableLocation);
    oWinOptions = pe::WindowOptions{};
    oWinOptions.structSize = sizeof(pe::WindowOptions);
}

Crystal32::~Crystal32() {
    // The launcher closes and frees explicitly; an object left otherwise
    // still lets its library go.
    if (hDll) dlclose(hDll);
}

void* Crystal32::fn(const char* name) const { return hDll ? dlsym(hDll, name) : nullptr; }

// Always returns false so callers can write "return fail(...)"; an empty message only sets lError
// and shows no alert.
bool Crystal32::fail(std::string_view message) {
    lError = true;
    if (!message.empty()) kit::msgAlert(message);
    return false;
}

// Clearing hDll keeps the destructor from closing the library a second time, and makes every later
// call find no entry point.
bool Crystal32::FreeLibrary() {
    if (hDll) dlclose(hDll);
    hDll = nullptr;
    return true;
}

// An empty name asks for the main program's handle. RTLD_NOLOAD never loads anything, so 0 means
// the library is not already in the process; the value returned is only an identity, since the
// reference it took is dropped.
std::intptr_t Crystal32::GetModuleHandle(std::string_view cName) {
    std::string name(cName);
    void* h = dlopen(name.empty() ? nullptr : name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h) return 0;
    dlclose(h);  // NOLOAD took a reference of its own
    return reinterpret_cast<std::intptr_t>(h);
}

bool Crystal32::PEOpenEngine() {
    lError = false;
    auto f = bind<pe::PEOpenEngineFn>("PEOpenEngine");
    if (!f || f() == 0)
        return fail(std::string("Could not open the Print Engine!") + kCrLf + PEErrorText());
    return !lError;
}

// Builds "Error Code n:" and a line break, then appends the engine's text for the current job only
// when PEGetErrorText answers 1; that text arrives as a string handle and a length read through
// PEGetHandleString.
std::string Crystal32::PEErrorText() {
    std::string text = "Error Code " + trim(std::to_string(PEGetErrorCode())) + ":" + kCrLf;
    std::int32_t handle = 0, length = 0;
    auto f = bind<pe::PEGetErrorTextFn>("PEGetErrorText");
    if (f && f(nJobHandle, &handle, &length) == 1) text += PEGetHandleString(handle, length);
    return text;
}

std::int32_t Crystal32::PEGetErrorCode() {
    auto f = bind<pe::PEGetErrorCodeFn>("PEGetErrorCode");
    return f ? f(nJobHandle) : 0;
}

// nLen counts the trailing NUL: a length of 6 fills six bytes and returns the first five. A zero
// or negative length returns an empty string without calling the engine.
std::string Crystal32::PEGetHandleString(std::int32_t hText, std::int32_t nLen) {
    if (nLen <= 0) return {};
    std::string buffer(static_cast<std::size_t>(nLen), ' ');
    auto f = bind<pe::PEGetHandleStringFn>("PEGetHandleString");
    if (!f || f(hText, buffer.data(), nLen) == 0) return {};
    return buffer.substr(0, static_cast<std::size_t>(nLen - 1));
}

// The report path is kept in cReport because PEOutputToWindow passes it again later; the integer
// argument is not used.
bool Crystal32::PEOpenPrintJob(std::string_view report, int /*ignored*/, bool screen) {
    lError = false;
    cReport = std::string(report);
    lScreen = screen;
    auto f = bind<pe::PEOpenPrintJobFn>("PEOpenPrintJob");
    nJobHandle = f ? f(cReport.c_str()) : 0;
    if (nJobHandle == 0) {
        std::string message = std::string("Could not open Print Job!") + kCrLf + "[" + cReport + "]";
        // Why, in the engine's words: the engine keeps the error of a job
        // that did not open (a template missing, or the file, the line, the
        // word and the problem of one that does not parse).
        if (hDll) message += kCrLf + PEErrorText();
        return fail(message);
    }
    return !lError;
}

// Uses cReport from the latest PEOpenPrintJob, so it belongs after that call.
bool Crystal32::PEOutputToWindow() {
    lError = false;
    auto f = bind<pe::PEOutputToWindowFn>("PEOutputToWindow");
    if (!f || f(nJobHandle, cReport.c_str(), 0, 0, 3330, 2210, 0, 0) == 0)
        return fail("Could not output to Window!");
    return !lError;
}

bool Crystal32::PEPrintWindow(bool wait) {
    lError = false;
    auto f = bind<pe::PEPrintWindowFn>("PEPrintWindow");
    // Fails without an alert: only lError tells the caller.
    if (!f || f(nJobHandle, wait ? 1 : 0) == 0) return fail();
    return !lError;
}

bool Crystal32::PEOutToPrinter(std::int32_t copies) {
    lError = false;
    auto f = bind<pe::PEOutputToPrinterFn>("PEOutputToPrinter");
    if (!f || f(nJobHandle, copies) == 0) return fail("Could not output to Printer!");
    return !lError;
}

// Unlike the window and printer calls, a failure here appends the engine's error text to the
// alert.
bool Crystal32::PEStartPrintJob() {
    lError = false;
    auto f = bind<pe::PEStartPrintJobFn>("PEStartPrintJob");
    if (!f || f(nJobHandle, 1) == 0)
        return fail(std::string("Could not start Report!") + kCrLf + PEErrorText());
    return !lError;
}

std::int32_t Crystal32::PEGetWindowHandle() {
    auto f = bind<pe::PEGetWindowHandleFn>("PEGetWindowHandle");
    return f ? f(nJobHandle) : 0;
}

std::int32_t Crystal32::PEGetJobStatus() {
    // The engine fills a copy; the copy is not kept.
    pe::JobInfo copy = oJobInfo;
    auto f = bind<pe::PEGetJobStatusFn>("PEGetJobStatus");
    // The result is the engine's return value; the status fields it wrote are lost with the copy.
    return f ? f(nJobHandle, &copy) : 0;
}

bool Crystal32::PESetSelFormula(std::string_view formula) {
    lError = false;
    std::string text(formula);
    auto f = bind<pe::PESetSelectionFormulaFn>("PESetSelectionFormula");
    if (!f || f(nJobHandle, text.c_str()) == 0)
        return fail(std::string("Invalid Selection!") + kCrLf + "[" + text + "]");
    return !lError;
}

// An empty result is either a failure (lError set, no alert) or an empty formula; lError tells
// them apart.
std::string Crystal32::PEGetSelFormula() {
    lError = false;
    std::int32_t handle = 0, length = 0;
    auto f = bind<pe::PEGetSelectionFormulaFn>("PEGetSelectionFormula");
    if (!f || f(nJobHandle, &handle, &length) == 0) {
        fail();
        return {};
    }
    return PEGetHandleString(handle, length);
}

bool Crystal32::PECheckSelFormula() {
    lError = false;
    auto f = bind<pe::PECheckSelectionFormulaFn>("PECheckSelectionFormula");
    if (!f || f(nJobHandle) == 0) return fail();
    return !lError;
}

bool Crystal32::PESetFormula(std::string_view name, std::string_view text) {
    lError = false;
    std::string n(name), t(text);
    auto f = bind<pe::PESetFormulaFn>("PESetFormula");
    if (!f || f(nJobHandle, n.c_str(), t.c_str()) == 0) return fail();
    return !lError;
}

bool Crystal32::PECheckFormula(std::string_view name) {
    lError = false;
    std::string n(name);
    auto f = bind<pe::PECheckFormulaFn>("PECheckFormula");
    if (!f || f(nJobHandle, n.c_str()) == 0)
        return fail(std::string("Invalid Formula!") + kCrLf + "[" + n + "]");
    return !lError;
}

std::int32_t Crystal32::PEGetNTables() {
    auto f = bind<pe::PEGetNTablesFn>("PEGetNTables");
    return f ? f(nJobHandle) : 0;
}

std::string Crystal32::PEGetTabLocation(std::int32_t n) {
    lError = false;
    // The buffer is cleared first so that a location the engine leaves empty counts as a failure.
    // The text is then cut at the first NUL, or at the buffer's end when there is none, and
    // trimmed.
    std::memset(oTabLocation.location, 0, sizeof oTabLocation.location);
    auto f = bind<pe::PEGetNthTableLocationFn>("PEGetNthTableLocation");
    if (!f || f(nJobHandle, n, &oTabLocation) == 0 || oTabLocation.location[0] == '\0') {
        lError = true;
        kit::msgAlert("Error locating Table", std::to_string(PEGetErrorCode()));
        return {};
    }
    std::size_t len = strnlen(oTabLocation.location, sizeof oTabLocation.location);
    return trim(std::string_view(oTabLocation.location, len));
}

bool Crystal32::PESetTabLocation(std::int32_t n, std::string_view path) {
    lError = false;
    // The path is trimmed of spaces before it is sent, but the alert shows it as it was given.
    std::string p = trim(path);
    std::memset(oTabLocation.location, 0, sizeof oTabLocation.location);
    // The location field holds 255 bytes and the NUL; a longer path is
    // refused rather than cut.
    auto f = bind<pe::PESetNthTableLocationFn>("PESetNthTableLocation");
    if (p.size() < sizeof oTabLocation.location)
        std::memcpy(oTabLocation.location, p.data(), p.size());
    if (!f || p.size() >= sizeof oTabLocation.location || f(nJobHandle, n, &oTabLocation) == 0) {
        lError = true;
        kit::msgAlert("Error setting Location " + std::string(path), PEErrorText());
        return false;
    }
    return !lError;
}

std::string Crystal32::PEGetSqlQuery() {
    lError = false;
    std::int32_t handle = 0, length = 0;
    auto f = bind<pe::PEGetSqlQueryFn>("PEGetSqlQuery");
    if (!f || f(nJobHandle, &handle, &length) == 0) {
        fail(std::string("Could not get SQL query!") + kCrLf);
        return {};
    }
    return PEGetHandleString(handle, length);
}

bool Crystal32::PESetSqlQuery(std::string_view query) {
    lError = false;
    std::string q(query);
    auto f = bind<pe::PESetSqlQueryFn>("PESetSqlQuery");
    if (!f || f(nJobHandle, q.c_str()) == 0)
        return fail(std::string("Could not set query!") + kCrLf + q);
    return !lError;
}

// An empty result means the table connected. Otherwise it holds the engine's error and the table's
// location, and looking that location up can show an alert of its own.
std::string Crystal32::PETestNTable(std::int32_t n) {
    auto f = bind<pe::PETestNthTableConnectivityFn>("PETestNthTableConnectivity");
    if (!f || f(nJobHandle, n) == 0) {
        std::string err = PEErrorText();
        return err + kCrLf + "File: " + PEGetTabLocation(n);
    }
    return {};
}

// Returns lError, so true means the engine refused the close. False covers both a successful close
// and no job open (handle 0).
bool Crystal32::PEClosePrintJob() {
    if (nJobHandle == 0) return false;
    lError = false;
    auto f = bind<pe::PEClosePrintJobFn>("PEClosePrintJob");
    if (!f || f(nJobHandle) == 0) fail();
    return lError;
}

// The engine is closed only while the library is still loaded, so this belongs before FreeLibrary;
// the engine's answer is ignored and the result is always true.
bool Crystal32::PECloseEngine() {
    if (hDll) {
        auto f = bind<pe::PECloseEngineFn>("PECloseEngine");
        if (f) f();
    }
    return true;
}

// Turns off the group tree and drill-down and turns on every other listed control, then returns
// the object so calls can be chained.
Crystal32& Crystal32::PeSetWindowOptions() {
    oWinOptions.hasGroupTree = 0;
    oWinOptions.canDrillDown = 0;
    oWinOptions.hasNavigationControls = 1;
    oWinOptions.hasCancelButton = 1;
    oWinOptions.hasPrintButton = 1;
    oWinOptions.hasExportButton = 1;
    oWinOptions.hasZoomControl = 1;
    oWinOptions.hasCloseButton = 1;
    oWinOptions.hasProgressControls = 1;
    oWinOptions.hasSearchButton = 1;
    oWinOptions.hasPrintSetupButton = 1;
    oWinOptions.hasRefreshButton = 1;
    auto f = bind<pe::PESetWindowOptionsFn>("PESetWindowOptions");
    if (f) f(nJobHandle, &oWinOptions);  // the engine's answer is not used
    return *this;
}

// Sets the job's first sort field (number 0) to the given name; the engine's answer is ignored and
// lError is left as it was.
void Crystal32::ImpostaIndex(std::string_view field) {
    std::string name(field);
    auto f = bind<pe::PESetNthSortFieldFn>("PESetNthSortField");
    if (f) f(nJobHandle, 0, name.c_str(), 1);
}

// For each of the job's tables, the file name of its location is upper-cased and matched against
// each pair's part. The first pair whose upper-cased part occurs in the name gives the new
// location: the upper-cased folder joined directly to the name, so the folder must end in a
// backslash. For example, "X:\OLD\ventas.dbf" with the pair {"\\datos\\", "ven"} becomes
// "\DATOS\VENTAS.DBF".
Crystal32& Crystal32::SetPercorso(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::int32_t n = PEGetNTables();
    for (std::int32_t i = 0; i < n; ++i) {
        std::string old = PEGetTabLocation(i);
        std::size_t slash = old.rfind('\\');
        std::string file = upper(slash == std::string::npos ? old : old.substr(slash + 1));
        std::string fresh;
        for (const auto& [folder, part] : pairs)
            if (file.find(upper(part)) != std::string::npos) {
                fresh = upper(folder) + file;
                break;
            }
        // Text comparison as far as the old location reaches.
        if (!fresh.empty() && fresh.compare(0, old.size(), old) != 0) {
            // A failed set has already shown PESetTabLocation's own alert; this second alert names
            // the new path.
            if (!PESetTabLocation(i, fresh))
                kit::msgAlert(std::string("Non Posso settare nuovo percorso !") + kCrLf + "[" + fresh + "]");
        }
    }
    return *this;
}

// True only when the engine answers exactly 1; a missing entry point reads as not finished.
bool Crystal32::IfFinish() {
    auto f = bind<pe::PEIsPrintJobFinishedFn>("PEIsPrintJobFinished");
    return f && f(nJobHandle) == 1;
}

}  // namespace launcher
