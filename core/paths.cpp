/*
 * Builds table paths by joining a folder, the bare name and an extension, and opens tables through
 * dbf::workspace(). standardOpen gives the reports' opening idiom, NETUSE the retrying open, and
 * QZSELECT selects an alias. registerPathFunctions makes each of them callable by name from the
 * data language, forwarding to the C++ function of the same name.
 */
#include "core/paths.h"

#include <chrono>
#include <thread>

#include "core/globals.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"

namespace core {

namespace {

constexpr const char* kRoot = "\\VURUZORE\\";
constexpr const char* kTemp = "\\VURUZORE\\KVRTEM\\";
constexpr const char* kCommon = "\\VURUZORE\\VUVAVU\\";

std::string join(std::string_view folder, std::string_view name, std::string_view ext) {
    std::string s;
    s.reserve(folder.size() + name.size() + ext.size());
    s.append(folder).append(name).append(ext);
    return s;
}

}  // namespace

// DIR3() is read at each call, so a path follows the company folder in force at that moment; BD
// and BD1 give the same path.
std::string BD(std::string_view name) { return join(DIR3(), name, ".dbf"); }
std::string BD1(std::string_view name) { return join(DIR3(), name, ".dbf"); }
std::string IND1(std::string_view name) { return join(DIR3(), name, ".cdx"); }
std::string BD2(std::string_view name) { return join(kRoot, name, ".DBF"); }
std::string IND2(std::string_view name) { return join(kRoot, name, ".NTX"); }
std::string BD1T(std::string_view name) { return join(kTemp, name, ".DBF"); }
std::string IND1T(std::string_view name) { return join(kTemp, name, ".NTX"); }
std::string BDQZ(std::string_view name) { return join(kCommon, name, ".QZ"); }
std::string BDQZ1(std::string_view name) { return join(kCommon, name, ".DBF"); }

// The alias is trimmed first, so " FAC " selects FAC; an alias that names no area leaves the
// current selection as it was.
bool QZSELECT(std::string_view alias) {
    std::string_view a = xb::alltrimView(alias);
    if (a.empty()) return true;
    dbf::Workspace& ws = dbf::workspace();
    // The alias is open when its first field has a name; the one-letter area
    // names A to H always name an area (an empty one too).
    int area = ws.areaOf(a);
    if (area <= 0) return false;
    ws.select(area);
    return true;
}

bool QZSELECT(const xb::Value& alias) {
    if (!alias.isText()) return true;
    return QZSELECT(std::string_view(alias.str()));
}

bool standardOpen(std::string_view alias, std::string_view file, int order) {
    dbf::Workspace& ws = dbf::workspace();
    // QZSELECT makes an open alias current, so closeCurrent closes that alias and not whatever
    // area was selected before.
    if (QZSELECT(alias)) ws.closeCurrent();
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = PCVIA();
    how.alias = std::string(alias);
    how.shared = PLMULTI();
    how.readOnly = false;
    if (!ws.use(file, how)) return false;
    dbf::Table& t = ws.current();
    t.setOrder(order);
    t.goTop();
    return true;
}

dbf::Table& useTable(std::string_view alias, std::string_view file, int order) {
    standardOpen(alias, file, order);
    return dbf::workspace().area(alias);
}

bool NETUSE(const xb::Value& file, const xb::Value& alias, const xb::Value& readOnly,
            const xb::Value& shared, const xb::Value& seconds, const xb::Value& newArea,
            const xb::Value& driver, const xb::Value& message) {
    if (!file.isText()) {
        kit::msgStop("Error de argumento en NetUse()");
        return false;
    }
    std::string path = file.str();
    std::string name(dbf::path::fileName(path));
    std::string aliasText = alias.isText() && !xb::alltrimView(alias.str()).empty()
                                ? std::string(xb::alltrimView(alias.str()))
                                : std::string(name.substr(0, name.find('.')));
    bool ro = readOnly.isLogical() ? readOnly.log() : false;
    bool sh = shared.isLogical() ? shared.log() : !dbf::settings().exclusive;
    double secs = seconds.isNumber() ? seconds.num() : 2.0;
    bool na = newArea.isLogical() ? newArea.log() : true;
    std::string drv = driver.isText() ? driver.str() : std::string();
    bool show = message.isLogical() ? message.log() : true;

    // The test looks at the file name alone, so a dot in a folder name does not stop ".DBF" being
    // added to a bare name.
    if (name.find('.') == std::string::npos) path += ".DBF";
    if (!dbf::path::exists(path, dbf::settings().defaultFolder)) {
        kit::msgStop("El archivo No existe: \r" + path, "Error de Apertura");
        return false;
    }
    dbf::Workspace& ws = dbf::workspace();
    dbf::Workspace::Use how;
    how.newArea = na;
    how.driver = drv;
    how.alias = aliasText;
    how.shared = sh;
    how.readOnly = ro;
    // Zero seconds retries for ever. With the default of 2, secs falls to 1.5, 1.0, 0.5 and 0
    // after the failed attempts, so the fourth failure ends the loop. A negative value, or one of
    // 0.5 or less other than zero, allows one attempt.
    bool forever = secs == 0;
    for (;;) {
        // The flag is cleared before each try so that a failure left by an earlier attempt is not
        // read as this one's.
        ws.setNetErr(false);
        if (ws.use(path, how) && !ws.netErr()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        secs -= 0.5;
        if (!forever && secs <= 0) break;
    }
    if (show)
        kit::msgStop("La apertura del archivo no se ha podido llevar a cabo.\rPor favor, intente mas tarde",
                     "Aviso de la Red");
    return false;
}

void registerPathFunctions() {
    xb::Functions& f = xb::functions();
    auto path = [&f](const char* fname, std::string (*fn)(std::string_view)) {
        // The registered lambda copies fname and fn, a string literal and a function pointer, so
        // it holds nothing of this frame; the outer lambda's reference to f is used only during
        // registration.
        f.add(fname, {1, 1}, [fname, fn](std::span<const xb::Value> a) {
            if (a.empty() || !a[0].isText())
                throw xb::Error(fname, std::vector<xb::Value>(a.begin(), a.end()),
                                "argument error: a table name is expected");
            return xb::Value::text(fn(a[0].str()));
        });
    };
    path("BD", &BD);
    path("BD1", &BD1);
    path("IND1", &IND1);
    path("BD2", &BD2);
    path("IND2", &IND2);
    path("BD1T", &BD1T);
    path("IND1T", &IND1T);
    path("BDQZ", &BDQZ);
    path("BDQZ1", &BDQZ1);
    f.add("QZSELECT", {1, 1}, [](std::span<const xb::Value> a) {
        return xb::Value::logical(QZSELECT(a.empty() ? xb::Value() : a[0]));
    });
    f.add("NETUSE", [](std::span<const xb::Value> a) {
        // Arguments beyond those passed become nil values, which NETUSE treats as its defaults.
        auto arg = [&a](std::size_t i) { return i < a.size() ? a[i] : xb::Value(); };
        return xb::Value::logical(
            NETUSE(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7)));
    });
}

}  // namespace core
