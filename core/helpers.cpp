#include "core/helpers.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

#include "core/globals.h"
#include "core/handoff.h"
#include "platform/kit/kit.h"
#include "platform/xls/workbook.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace core {

std::string slotFrom(int n) { return "CRGO_I" + std::to_string(n); }
std::string slotTo(int n) { return "CRGO_F" + std::to_string(n); }
std::string slotCrit(int n) { return "CRGO_C" + std::to_string(n); }

std::string mixedCase(std::string_view slot) {
    // "CRGO_I1" -> "cRgo_I1": the spelling the dialogs and filters carry.
    std::string s(slot);
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s.size() >= 4) {
        s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
        s[2] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[2])));
        s[3] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[3])));
    }
    return s;
}

void setSlot(std::string_view name, xb::Value v) { xb::rt().set(name, std::move(v)); }

xb::Value slot(std::string_view name) { return xb::rt().get(name); }

xb::Value monthBase(MonthOf base) {
    if (base == MonthOf::Today) return xb::Value::date(xb::date::today());
    xb::Value w = FECHASYS();
    return w.isDate() ? w : xb::Value::emptyDate();
}

void fillEmptyDates(std::string_view fromSlot, std::string_view toSlot, MonthOf base) {
    const xb::DayNumber d = monthBase(base).day();
    auto& r = xb::rt();
    if (xb::empty(r.get(fromSlot))) r.set(fromSlot, xb::Value::date(xb::inimes(d)));
    if (xb::empty(r.get(toSlot))) r.set(toSlot, xb::Value::date(xb::finmes(d)));
}

void fillEmptyDates(int rangeRow, MonthOf base) {
    fillEmptyDates(slotFrom(rangeRow), slotTo(rangeRow), base);
}

FilterText& FilterText::add(std::string_view condition) {
    text_ += ".and.";
    text_ += condition;
    return *this;
}

FilterText& FilterText::addIf(bool filled, std::string_view condition) {
    if (filled) add(condition);
    return *this;
}

FilterText& FilterText::dateRange(std::string_view field, int n) {
    if (xb::empty(slot(slotFrom(n)))) return *this;
    const std::string f(field), from = mixedCase(slotFrom(n)), to = mixedCase(slotTo(n));
    return add("DTOS(" + f + ") >= DTOS(" + from + ") .and. DTOS(" + f + ") <= DTOS(" + to + ")");
}

FilterText& FilterText::codeRange(std::string_view field, int n) {
    if (xb::empty(slot(slotFrom(n)))) return *this;
    const std::string f(field), from = mixedCase(slotFrom(n)), to = mixedCase(slotTo(n));
    return add(" ALLTRIM(" + f + ") >= ALLTRIM(" + from + ") .and. ALLTRIM(" + f +
               ") <= ALLTRIM(" + to + ")");
}

FilterText& FilterText::nameContains(std::string_view field, int n) {
    if (xb::empty(slot(slotCrit(n)))) return *this;
    registerReportHelpers();
    return add(" CONTIENE_NOMBRE(" + mixedCase(slotCrit(n)) + ", " + std::string(field) + ")");
}

bool nameContains(std::string_view typed, std::string_view stored) {
    const std::string t = xb::alltrim(typed);
    if (t.empty()) return true;
    // Both sides in the stored code page and in capitals.
    return xb::cp::upper850(stored).find(xb::cp::upper850(xb::cp::cp1252To850(t))) != std::string::npos;
}

xb::BlockPtr FilterText::compile() const { return xb::BLOQ(std::string_view(text_)); }

bool passes(const xb::BlockPtr& filter) { return xb::testBlock(filter); }

bool APPRUN(std::string_view commandLine, bool activate) {
    std::string_view file = commandLine;
    if (auto p = file.rfind('\\'); p != std::string_view::npos) file.remove_prefix(p + 1);
    const std::string name = xb::upper(file);
    // A blank file part matches every path; the original finds no window for
    // it because no program path holds the leading blank of UBIEX.
    if (activate && !xb::alltrim(name).empty() && name.front() != ' ' &&
        kit::activateProgram(name))
        return true;
    // The program part is the text before the first blank; none, none started.
    if (commandLine.empty() || commandLine.front() == ' ') return false;
    kit::startProgram(commandLine);
    return false;
}

namespace {
// Every entry registered, by name (upper case).
std::set<std::string>& entryNames() {
    static std::set<std::string> names;
    return names;
}
}  // namespace

namespace {
// Statutory books' entries running now (one may call another).
int statutoryDepth = 0;

// While it lives, the entry it was made for runs.
struct Running {
    bool statutory;
    explicit Running(Printed p) : statutory(p == Printed::StatutoryBook) { statutoryDepth += statutory; }
    ~Running() { statutoryDepth -= statutory; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};
}  // namespace

bool statutoryRunning() { return statutoryDepth > 0; }

bool registerEntry(std::string_view name, void (*entry)(), Printed printed) {
    entryNames().insert(xb::upper(name));
    xb::functions().add(std::string(name), {0, 0}, [entry, printed](std::span<const xb::Value>) {
        Running running(printed);
        entry();
        return xb::Value();
    });
    return true;
}

std::vector<std::string> registeredEntries() {
    return {entryNames().begin(), entryNames().end()};
}

bool registerEntry(std::string_view name, void (*entry)(const std::string&), Printed printed) {
    const std::string entryName(name);
    entryNames().insert(xb::upper(name));
    xb::functions().add(entryName, {1, 1}, [entry, entryName, printed](std::span<const xb::Value> a) {
        if (a.size() != 1 || !a[0].isText())
            throw xb::Error(entryName, std::vector<xb::Value>(a.begin(), a.end()),
                            entryName + " lleva un argumento de texto, entre comillas (por ejemplo " + entryName +
                                "(\"NOMBRE\")): escriba la llamada de nuevo");
        Running running(printed);
        entry(a[0].str());
        return xb::Value();
    });
    return true;
}

void registerReportHelpers() {
    static bool done = false;
    if (done) return;
    done = true;
    // Finished workbooks open through the desktop (the kit's shell open).
    if (!xls::shellOpen())
        xls::setShellOpen([](const std::string& path) {
            // The writer names the file as the host knows it; the kit maps
            // system paths, and a name relative to the current folder maps
            // to itself (workbooks are written in the current folder). The
            // name is taken as written, links not followed: a workbook name
            // that is a link to a file in another folder is opened by that
            // name, which leads to the file written through it.
            std::error_code ec;
            const auto cwd = std::filesystem::current_path(ec);
            const auto rel = std::filesystem::path(path).lexically_normal().lexically_relative(cwd);
            const std::string name = rel.string();
            kit::shellOpen(ec || name.empty() || name.rfind("..", 0) == 0 ? path : name, true);
        });
    auto& f = xb::functions();
    f.add("APPRUN", {1, 2}, [](std::span<const xb::Value> a) {
        const std::string cmd = a.empty() ? std::string() : a[0].str();
        const bool act = a.size() < 2 || a[1].isNil() || a[1].log();
        return xb::Value::logical(APPRUN(cmd, act));
    });
    f.add("MEM_CREAR", {1, 2}, [](std::span<const xb::Value> a) {
        const std::string name = a.empty() ? std::string() : a[0].str();
        return xb::Value::logical(MEM_CREAR(name, a.size() > 1 ? a[1] : xb::Value()));
    });
    f.add("CONTIENE_NOMBRE", {2, 2}, [](std::span<const xb::Value> a) {
        const auto text = [&](std::size_t i) { return i < a.size() ? a[i].str() : std::string(); };
        return xb::Value::logical(nameContains(text(0), text(1)));
    });
    auto dateArg = [](std::span<const xb::Value> a) {
        return a.empty() || !a[0].isDate() ? xb::kEmptyDate : a[0].day();
    };
    if (!f.has("INIMES"))
        f.add("INIMES", [dateArg](std::span<const xb::Value> a) {
            return xb::Value::date(xb::inimes(dateArg(a)));
        });
    if (!f.has("FINMES"))
        f.add("FINMES", [](std::span<const xb::Value> a) {
            const xb::DayNumber d = a.empty() || !a[0].isDate() ? xb::date::today() : a[0].day();
            return xb::Value::date(xb::finmes(d));
        });
    if (!f.has("MES"))
        f.add("MES", [](std::span<const xb::Value> a) {
            int m = 0;
            if (a.empty() || a[0].isNil())
                m = xb::date::toYmd(xb::date::today()).month;
            else if (a[0].isDate())
                m = xb::date::toYmd(a[0].day()).month;
            else if (a[0].isNumber())
                m = static_cast<int>(a[0].num());
            return xb::Value::text(xb::mes(m));
        });
    if (!f.has("MN"))
        f.add("MN", [](std::span<const xb::Value> a) {
            return xb::Value::number(xb::MN(a.empty() ? 0 : a[0].num(), a.size() > 1 ? a[1] : xb::Value()));
        });
    if (!f.has("MX"))
        f.add("MX", [](std::span<const xb::Value> a) {
            return xb::Value::number(xb::MX(a.empty() ? 0 : a[0].num(), a.size() > 1 ? a[1] : xb::Value()));
        });
}

std::string dtoc(const xb::Value& v) { return xb::date::dtoc(v.day()); }

std::string win(std::string_view s) { return xb::cp::cp850To1252(s); }

namespace {
// The whole number without padding: STR at the widest text a number can
// take, its leading blanks cut.
std::string whole(double n) { return xb::ltrim(xb::str(n, 40, 0)); }
}  // namespace

std::string strWhole(double n, int width) {
    std::string s = xb::str(n, width, 0);
    return s.find('*') == std::string::npos || !std::isfinite(n) ? s : whole(n);
}

std::string strzeroWhole(double n, int width) {
    std::string s = xb::strzero(n, width, 0);
    return s.find('*') == std::string::npos || !std::isfinite(n) ? s : whole(n);
}

}  // namespace core
