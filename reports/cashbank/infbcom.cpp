// INFBCOM, INFBG, INFGYP1: the trial balance ("BALANC1.xls"), the balance
// sheet ("BALANCE.xls") and the profit-and-loss statement ("GYP1.xls") of
// the company's books. One engine: the fiscal year from the companies
// register, the year's movement table and the year before's closing
// balances, three figures per account of the chart in two per-user work
// tables, and the accounts listed in code order with group totals for the
// current summary account and up to four of its ancestors. Each statement
// states which accounts it takes, which movements count, its rows and its
// grand total. The profit and loss is also printed in the same layout.
#include "reports/cashbank/infbcom.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace cashbank::bcom {

using xb::DayNumber;
using xb::Value;

namespace {

enum class Kind { Trial, Sheet, Profit };

using core::dtoc;
std::string dtoc(DayNumber d) { return xb::date::dtoc(d); }
bool beginsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
DayNumber firstOfMonth(DayNumber d) {
    const xb::Ymd y = xb::date::toYmd(d);
    return xb::date::fromYmd(y.year, y.month, 1);
}
DayNumber lastOfMonth(DayNumber d) {
    const xb::Ymd y = xb::date::toYmd(d);
    return xb::date::fromYmd(y.year, y.month, xb::date::daysInMonth(y.year, y.month));
}

// The figures of one account.
struct Figures {
    double salant = 0, debito = 0, credit = 0;
    double balance() const { return salant + debito + credit; }
    bool zero() const { return salant == 0 && debito == 0 && credit == 0; }
};

// What the engine needs to know of the period: the movement table, the
// closing table (when it exists), the date tests.
struct Period {
    std::string movements;                 // "D2401MA"
    std::optional<std::string> closing;    // "CIE2023"
    DayNumber from = 0, to = 0;            // debits and credits count within
    DayNumber previousBefore = 0;          // the trial balance's earlier months (0: none)
};

// ---- step 1: the fiscal year ---------------------------------------------------------------

// The fiscal-year start of the data folder: the last supplying record of
// the companies register (a record without folder, or the record of the
// data folder below the root). Empty when no record supplies it.
std::optional<DayNumber> fiscalStart() {
    dbf::Table& emp = core::useTable("EMP", core::BDQZ1("QZEMP"), 0);
    const dbf::Field ubicac = emp.field("EMP_UBICAC"), fechai = emp.field("EMP_FECHAI");
    const std::string dir3 = core::DIR3();
    const std::string below = dir3.size() > 10 ? dir3.substr(10) : std::string();
    std::optional<DayNumber> start;
    for (emp.goTop(); !emp.eof(); emp.skip()) {
        const std::string u = xb::trim(ubicac.str());
        if (u.empty() || (!below.empty() && xb::textEquals(u.substr(0, std::min(u.size(), below.size())), below) &&
                          u.size() >= below.size()))
            start = fechai.day();
    }
    return start;
}

// Step 3: the movement table of the fiscal year that holds `date`, and the
// closing table of the year before the date's.
Period periodOf(DayNumber date, DayNumber start) {
    const xb::Ymd d = xb::date::toYmd(date), s = xb::date::toYmd(start);
    const int year = d.month >= s.month ? d.year : d.year - 1;
    Period p;
    p.movements = core::accountingMovements(year, s.month).name;
    const std::string cie = core::closingBalances(d.year - 1).name;
    if (dbf::path::exists(core::BD(cie))) p.closing = cie;
    return p;
}

// ---- the work tables -----------------------------------------------------------------------

core::CdxWorkTable figuresTable(const std::string& prefix, const std::string& alias) {
    return {.path = core::perUserTable(prefix),
            .alias = alias,
            .structure = {{"CTA_CODIGO", 'C', 15, 0},
                          {"TIPO", 'C', 1, 0},
                          {"CTA_DESCRI", 'C', 40, 0},
                          {"CTA_SALANT", 'N', 16, 2},
                          {"CTA_DEBITO", 'N', 16, 2},
                          {"CTA_CREDIT", 'N', 16, 2}},
            .key = "CTA_CODIGO",
            .tag = prefix + "1"};
}

// TEMCTA + user code: the accounts listed under each summary account. It is
// created when missing (or of another layout, or damaged), opened
// exclusively and emptied on every run; it stays open until the run ends.
dbf::Table& openTemcta() {
    const dbf::Structure s = {{"CTA_CODIGO", 'C', 15, 0},
                              {"LENCODIGO", 'N', 10, 4},
                              {"CTA_CTACOD", 'C', 15, 0},
                              {"CTA_CTADES", 'C', 40, 0}};
    const std::string path = core::BD1T("TEMCTA" + core::USU());
    auto& ws = dbf::workspace();
    ws.close("TEMCTA");
    // A table of another layout, or damaged, is made anew.
    if (dbf::path::exists(path) && !core::sameStructure(path, s)) dbf::path::remove(path);
    if (!dbf::path::exists(path) && !core::createWhole(path, s)) core::workTableHeld(dbf::path::resolve(path));
    dbf::Workspace::Use how;
    how.newArea = true;
    how.driver = "DBFNTX";
    how.alias = "TEMCTA";
    how.shared = false;
    if (!ws.use(path, how)) core::workTableHeld(dbf::path::resolve(path), dbf::ErrorKind::Open, "USE");
    dbf::Table& t = ws.area("TEMCTA");
    t.zap();
    return t;
}

// ---- the member ----------------------------------------------------------------------------

struct Member {
    Kind kind;
    const char* entry;
    const char* workbook;
    const char* pageTitle;      // the sheet's centred header
    std::vector<std::pair<int, double>> widths;
};

const Member kTrial{Kind::Trial, "INFBCOM", "BALANC1.xls", "Balance de Comprobacion en  Excel",
                    {{1, 0.92}, {2, 9}, {3, 33}, {4, 14}, {5, 14}, {6, 14}, {7, 14}}};
const Member kSheet{Kind::Sheet, "INFBG", "BALANCE.xls", "Balance General en Excel",
                    {{1, 0.25}, {2, 0.25}, {3, 28.71}, {4, 13.71}, {5, 13.71}, {6, 13.71}, {7, 13.71},
                     {8, 13.71}}};
const Member kProfit{Kind::Profit, "INFGYP1", "GYP1.xls", "Ganancia y Perdidas en  Excel",
                     {{1, 0.92}, {2, 9}, {3, 33}, {4, 14}, {5, 14}, {6, 14}, {7, 14}}};

// What the listing writes: the page head, an account's row, a group's
// total line, the grand total. The workbook and the printed statement
// implement it.
struct Sink {
    virtual ~Sink() = default;
    virtual void pageBreak(int row) = 0;
    virtual void head(int row, int page) = 0;
    // `amounts`: the summary account shows its amounts too (trial balance).
    virtual void account(int row, const std::string& code, const std::string& name, char kind,
                         const Figures& f, bool amounts) = 0;
    virtual void total(int row, int k, const std::string& code, const std::string& name,
                       const Figures& f) = 0;
    virtual void grand(int row, const Figures& f) = 0;
};

class Engine {
public:
    Engine(const Member& m, Period p) : m_(m), p_(std::move(p)) {}

    // Step 5 (and 6): the work tables filled. False when the movement table
    // is missing (the user was told).
    bool fill();
    // Step 7 and 8: the listing through the sink.
    void list(Sink& out);
    // The level of the trial balance.
    int level = 10;
    std::string from, to;  // the trial balance's account range (20 each)

private:
    Figures figures(const std::string& code, char kind);
    bool takes(const std::string& code) const;
    std::optional<Figures> lookup(const std::string& code);

    const Member& m_;
    Period p_;
    dbf::Table* mov_ = nullptr;
    dbf::Table* cie_ = nullptr;
};

bool Engine::fill() {
    if (!dbf::path::exists(core::BD(p_.movements))) {
        kit::msgStop("No existe la tabla de movimientos contables " + p_.movements + " en " + core::DIR3(),
                     "Alerta");
        return false;
    }
    mov_ = &core::useTable("MOV", core::BD(p_.movements), 3);
    if (p_.closing && !dbf::workspace().isOpen("CIE"))
        cie_ = &core::useTable("CIE", core::BD(*p_.closing), 0);
    else if (p_.closing)
        cie_ = &dbf::workspace().area("CIE");

    const core::CdxWorkTable one = figuresTable("CTATEM", "CTATEM"), two = figuresTable("DOSCTA", "DOSCTA");
    dbf::Table& a = one.recreate();
    dbf::Table& b = two.recreate();
    dbf::Table& cta = core::useTable("CTA", core::BD("QZCTA"), 1);
    const dbf::Field codigo = cta.field("CTA_CODIGO"), descri = cta.field("CTA_DESCRI"),
                     nivel = cta.field("CTA_NIVEL");

    double result = 0;
    auto append = [](dbf::Table& t, const std::string& code, const std::string& kind,
                     const std::string& name, const Figures& f) {
        t.append();
        t.put("CTA_CODIGO", Value::text(code));
        t.put("TIPO", Value::text(kind));
        t.put("CTA_DESCRI", Value::text(name));
        t.put("CTA_SALANT", Value::number(f.salant));
        t.put("CTA_DEBITO", Value::number(f.debito));
        t.put("CTA_CREDIT", Value::number(f.credit));
    };
    if (m_.kind == Kind::Profit)
        cta.seek(Value::text("4"), true);
    else
        cta.goTop();
    for (; !cta.eof(); cta.skip()) {
        const std::string code = codigo.str();
        if (m_.kind == Kind::Sheet && code.substr(0, 1) > "3") break;
        if (m_.kind == Kind::Trial && !takes(code)) continue;
        const std::string kind = nivel.str();
        const Figures f = figures(code, kind.empty() ? ' ' : kind[0]);
        append(a, code, kind, descri.str(), f);
        append(b, code, kind, descri.str(), f);
        const std::string t = xb::alltrim(code);
        if (m_.kind == Kind::Sheet && (t == "1" || t == "2" || t == "3")) result += f.balance();
    }
    if (m_.kind == Kind::Sheet) {
        // The period's result goes to the result account and its ancestors.
        dbf::Table& fij = core::useTable("FIJS", core::BD("FIJASIS"), 0);
        fij.goTop();
        const std::string target = fij.eof() ? "" : xb::trim(fij.field("FIJ_RESULT").str());
        for (dbf::Table* t : {&a, &b}) {
            const dbf::Field c = t->field("CTA_CODIGO"), cr = t->field("CTA_CREDIT");
            for (t->goTop(); !t->eof(); t->skip()) {
                const std::string code = xb::alltrim(c.str());
                if (code.empty() || !beginsWith(target, code)) continue;
                t->lockRecord();
                cr.put(Value::number(cr.num() - result));
                t->unlock(t->recno());
            }
        }
    }
    dbf::workspace().close("MOV");
    dbf::workspace().close("CTA");
    return true;
}

// Accounts taken by the trial balance: all, or those within the range,
// compared over the code's 15 characters.
bool Engine::takes(const std::string& code) const {
    if (xb::alltrim(from).empty()) return true;
    const std::string c = xb::padr(code, 15), f = xb::padr(from, 15).substr(0, 15),
                      t = xb::padr(to, 15).substr(0, 15);
    return f <= c && c <= t;
}

// Step 4: the figures of one account. A posting account's movements are
// found by its code; a summary account's by the prefix of its sub-accounts.
Figures Engine::figures(const std::string& code, char kind) {
    Figures f;
    Figures earlier;
    const dbf::Field cuenta = mov_->field("MOV_CUENTA"), fecha = mov_->field("MOV_FECHA"),
                     monto = mov_->field("MOV_MONTO");
    const std::string full = xb::padr(code, 15), prefix = xb::alltrim(code);
    auto count = [&](Figures& into) {
        const double amt = monto.num();
        if (amt > 0) into.debito += amt;
        if (amt < 0) into.credit += amt;
    };
    auto take = [&] {
        const DayNumber d = fecha.day();
        if (d >= p_.from && d <= p_.to) count(f);
        if (p_.previousBefore != 0 && d < p_.previousBefore && d != 0) count(earlier);
    };
    if (kind == 'A') {
        for (mov_->seek(Value::text(full)); !mov_->eof() && cuenta.str() == full; mov_->skip()) take();
    } else if (kind == 'M' && !prefix.empty()) {
        for (mov_->seek(Value::text(prefix), true); !mov_->eof() && beginsWith(cuenta.str(), prefix);
             mov_->skip())
            take();
    }
    if (cie_ && !prefix.empty()) {
        const dbf::Field c = cie_->field("CIE_CUENTA"), s = cie_->field("CIE_SALDO");
        for (cie_->goTop(); !cie_->eof(); cie_->skip())
            if (beginsWith(c.str(), prefix)) f.salant += s.num();
    }
    if (m_.kind == Kind::Trial) f.salant += earlier.debito + earlier.credit;
    return f;
}

// A group's account in the copy table: its figures when it exists (and, in
// the balance sheet and the profit and loss, has a balance).
std::optional<Figures> Engine::lookup(const std::string& code) {
    dbf::Table& b = dbf::workspace().area("DOSCTA");
    if (!b.seek(Value::text(xb::padr(code, 15))) || xb::alltrim(b.field("CTA_CODIGO").str()) != code)
        return std::nullopt;
    Figures f{b.field("CTA_SALANT").num(), b.field("CTA_DEBITO").num(), b.field("CTA_CREDIT").num()};
    if (m_.kind != Kind::Trial && f.balance() == 0) return std::nullopt;
    return f;
}

void Engine::list(Sink& out) {
    dbf::Table& t = dbf::workspace().area("CTATEM");
    dbf::Table& temcta = openTemcta();
    dbf::Table& cta = core::useTable("CTA", core::BD("QZCTA"), 1);
    const dbf::Field codigo = t.field("CTA_CODIGO"), tipo = t.field("TIPO"), descri = t.field("CTA_DESCRI"),
                     salant = t.field("CTA_SALANT"), debito = t.field("CTA_DEBITO"),
                     credit = t.field("CTA_CREDIT");
    std::string S, L;
    int P = 1, C = m_.kind == Kind::Profit ? 5 : 1, R = 1;
    bool headWritten = false;
    // The total line of S less its last k characters: before a row outside
    // S, of each level that the row does not begin with; at the end, of
    // each level the last row begins with.
    auto closeGroup = [&](int k, bool atEnd) {
        if (S.size() < static_cast<std::size_t>(k) + 1 && k > 0) return;
        const std::string Sk = S.substr(0, S.size() - static_cast<std::size_t>(k));
        if (Sk.empty()) return;
        if (k > 0 && beginsWith(L, Sk) != atEnd) return;
        const std::optional<Figures> f = lookup(Sk);
        if (!f) return;
        R += 2;
        C += 2;
        out.total(R, k, Sk, dbf::workspace().area("DOSCTA").field("CTA_DESCRI").str(), *f);
    };
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string trimmed = xb::alltrim(codigo.str());
        if (m_.kind == Kind::Trial && static_cast<int>(trimmed.size()) > level) continue;
        L = trimmed;
        if (C >= 50) {
            ++P;
            C = 1;
            ++R;
            out.pageBreak(R);
            headWritten = false;
        }
        if (!headWritten) {
            out.head(R, P);
            R += m_.kind == Kind::Trial ? 4 : 3;
            headWritten = true;
        }
        if (!S.empty() && !beginsWith(L, S))
            for (int k = 0; k <= 4; ++k) closeGroup(k, false);

        const Figures f{salant.num(), debito.num(), credit.num()};
        const char kind = tipo.str().empty() ? ' ' : tipo.str()[0];
        bool listed;
        if (m_.kind == Kind::Trial)
            listed = kind == 'M' || !f.zero();
        else
            listed = f.balance() != 0;
        if (listed) {
            ++R;
            out.account(R, codigo.str(), descri.str(), kind, f,
                        kind == 'M' && static_cast<int>(L.size()) == level);
            if (kind == 'M') {
                ++R;
                C += 2;
            } else {
                C += 1;
            }
            if (!S.empty() && beginsWith(L, S)) {
                temcta.append();
                temcta.put("CTA_CODIGO", Value::text(codigo.str()));
                temcta.put("LENCODIGO", Value::number(static_cast<double>(L.size())));
                temcta.put("CTA_CTACOD", Value::text(S));
                temcta.put("CTA_CTADES",
                           Value::text(cta.seek(Value::text(xb::padr(S, 15))) ? cta.field("CTA_DESCRI").str() : ""));
            }
        }
        if (kind == 'M') S = L;
    }
    if (!S.empty() && beginsWith(L, S))
        for (int k = 0; k <= 4; ++k) closeGroup(k, true);

    // Step 8: the grand total.
    Figures g;
    auto add = [&](const std::string& code) {
        dbf::Table& b = dbf::workspace().area("DOSCTA");
        if (b.seek(Value::text(xb::padr(code, 15))) && xb::alltrim(b.field("CTA_CODIGO").str()) == code) {
            g.salant += b.field("CTA_SALANT").num();
            g.debito += b.field("CTA_DEBITO").num();
            g.credit += b.field("CTA_CREDIT").num();
        }
    };
    if (m_.kind == Kind::Trial) {
        for (t.goTop(); !t.eof(); t.skip())
            if (xb::alltrim(codigo.str()).size() == 1) {
                g.salant += salant.num();
                g.debito += debito.num();
                g.credit += credit.num();
            }
    } else if (m_.kind == Kind::Sheet) {
        add("2"), add("3");
    } else {
        add("4"), add("5");
    }
    out.grand(R + 4, g);
    dbf::workspace().close("CTATEM");
    dbf::workspace().close("DOSCTA");
    dbf::workspace().close("CTA");
}

// ---- the workbook ------------------------------------------------------------------------

class SheetSink : public Sink {
public:
    // The formats and fonts, registered before the file is started.
    struct Registered {
        core::UsualFormats fmt = core::registerUsualFormats();
        std::vector<int> fonts =
            core::registerFonts({{"Arial", 12, true}, {"Arial", 8, true}, {"Arial", 8, false}});
    };
    SheetSink(const Member& m, const Registered& r, core::WorkbookSheet& wb, std::string cutLine)
        : m_(m), wb_(wb), cutLine_(std::move(cutLine)), fmt_(r.fmt), f1_(r.fonts[0]), f2_(r.fonts[1]),
          f3_(r.fonts[2]) {}

    void pageBreak(int row) override { wb_.pageBreak(row); }

    void head(int R, int page) override {
        const std::string today = dtoc(Value::date(xb::date::today()));
        const std::string pag = "PAGINA" + xb::str(page, 10, 0);
        const xls::Style f1{.font = f1_}, f3{.font = f3_};
        switch (m_.kind) {
        case Kind::Trial:
            wb_.text(R, 2, core::EMPRESA(), f1);
            wb_.text(R + 1, 2, "Balance de Comprobaci\xF3n ", f1);
            wb_.text(R + 1, 6, "Hora:  " + xb::time(), f3);
            wb_.text(R + 2, 2, cutLine_, f3);
            wb_.text(R + 2, 6, "Emisi\xF3n:  " + today, f3);
            wb_.text(R + 2, 7, pag, f3);
            wb_.heads2(R + 3, 2, {"CODIGO", "NOMBRE DE LA CUENTA", "ANTERIOR", "DEBITO", "CREDITO", "SALDO"},
                       {"CONTABLE", "CONTABLE", "", "", "", ""}, f2_);
            break;
        case Kind::Sheet:
        case Kind::Profit:
            wb_.text(R, 2, m_.kind == Kind::Profit ? core::EMPRESA() + xb::str(R, 10, 0) : core::EMPRESA(), f1);
            wb_.text(R + 1, 2, m_.kind == Kind::Profit ? "Ganancia y Perdidas " : "Balance General ", f1);
            wb_.text(R + 1, 6, "Fecha:" + today, f3);
            wb_.text(R + 1, 7, "Hora :" + xb::time(), f3);
            wb_.text(R + 2, 2, cutLine_, f3);
            wb_.text(R + 2, 7, pag, f3);
            break;
        }
    }

    void account(int R, const std::string& code, const std::string& name, char kind, const Figures& f,
                 bool amounts) override {
        const xls::Style left{.font = f3_, .align = xls::kAlignLeft};
        const xls::Style money{.font = f3_, .format = fmt_.money};
        const std::string shown = xb::cp::cp850To1252(name);
        if (m_.kind == Kind::Trial) {
            wb_.text(R, 2, code, left);
            wb_.text(R, 3, shown, left);
            if (kind != 'M' || amounts) {
                wb_.number(R, 4, f.salant, money);
                wb_.number(R, 5, f.debito, money);
                wb_.number(R, 6, f.credit, money);
                wb_.number(R, 7, f.balance(), money);
            }
        } else {
            wb_.text(R, 3, shown, left);
            if (kind != 'M') wb_.number(R, 4, f.balance(), money);
        }
    }

    void total(int R, int k, const std::string& code, const std::string& name, const Figures& f) override {
        const std::string shown = xb::cp::cp850To1252(name);
        const xls::Style centred{.font = f2_, .align = xls::kCentre};
        const xls::Style money{.font = f2_, .format = fmt_.money, .border = xls::kTop, .align = xls::kAlignRight};
        if (m_.kind == Kind::Trial) {
            wb_.text(R, 3, code + " " + shown, centred);
            wb_.number(R, 4, f.salant, money);
            wb_.number(R, 5, f.debito, money);
            wb_.number(R, 6, f.credit, money);
            wb_.number(R, 7, f.balance(), {.font = f2_, .format = fmt_.money, .border = xls::kTop});
        } else {
            wb_.text(R, 3, "TOTAL " + shown, centred);
            wb_.number(R, 5 + k, f.balance(), {.font = f2_, .format = fmt_.money, .border = xls::kTop});
        }
    }

    void grand(int R, const Figures& g) override {
        const xls::Style label{.font = f2_, .align = xls::kAlignRight};
        const xls::Style money{.font = f2_, .format = fmt_.money, .border = xls::kTop};
        switch (m_.kind) {
        case Kind::Trial:
            wb_.text(R, 3, "TOTALES GENERAL ", label);
            wb_.number(R, 4, g.salant, money);
            wb_.number(R, 5, g.debito, money);
            wb_.number(R, 6, g.credit, money);
            wb_.number(R, 7, g.balance(), money);
            break;
        case Kind::Sheet:
            wb_.text(R, 3, "TOTAL PASIVO Y CAPITAL ", label);
            wb_.number(R, 9, g.balance(), money);
            break;
        case Kind::Profit:
            wb_.text(R, 3, "UTILIDAD NETA ", label);
            wb_.number(R, 9, g.balance(), money);
            break;
        }
    }

private:
    const Member& m_;
    core::WorkbookSheet& wb_;
    std::string cutLine_;
    core::UsualFormats fmt_;
    int f1_ = 0, f2_ = 0, f3_ = 0;
};

// ---- the printed profit and loss ---------------------------------------------------------

// The workbook's rows and group totals in the printed layout: per account its
// code, name and balance, the group totals, "UTILIDAD BRUTA. :" once before
// the first account above the costs, and at every page foot "UTILIDAD
// NETA.    :" with the running sum of the top-level balances listed so far.
class PrintSink : public Sink {
public:
    PrintSink(core::Listing& lst, core::ListingHeader head) : lst_(lst), head_(std::move(head)) {}

    void pageBreak(int) override {}
    void head(int, int) override {}
    void account(int, const std::string& code, const std::string& name, char kind, const Figures& f,
                 bool) override {
        const std::string trimmed = xb::alltrim(code);
        if (!bruto_ && !trimmed.empty() && trimmed[0] > '5') {
            line("UTILIDAD BRUTA. :     " + xb::str(net_, 17, 2));
            bruto_ = true;
        }
        std::string text = xb::padr(code, 15) + " " + xb::padr(xb::cp::cp850To1252(name), 40);
        if (kind != 'M') text += " " + xb::str(f.balance(), 17, 2);
        line(text);
        if (trimmed.size() == 1) net_ += f.balance();
    }
    void total(int, int k, const std::string&, const std::string& name, const Figures& f) override {
        line(xb::padr(std::string(static_cast<std::size_t>(k) * 2, ' ') + "TOTAL " +
                          xb::cp::cp850To1252(xb::trim(name)),
                      56) +
             " " + xb::str(f.balance(), 17, 2));
    }
    void grand(int, const Figures&) override { finish(); }

private:
    void line(const std::string& text) {
        if (!started_) startPage();
        else if (lst_.full()) {
            foot();
            lst_.pageEnd();
            startPage();
        }
        lst_.line(text);
    }
    void startPage() {
        lst_.pageBegin();
        lst_.header(head_);
        started_ = true;
    }
    void foot() {
        lst_.line(head_.rule);
        lst_.line("UTILIDAD NETA.    :   " + xb::str(net_, 17, 2), true);
    }
    void finish() {
        if (!started_) return;
        foot();
        lst_.pageEnd();
    }

    core::Listing& lst_;
    core::ListingHeader head_;
    double net_ = 0;
    bool started_ = false, bruto_ = false;
};

// ---- the statements ------------------------------------------------------------------------

// The date the tables are named by, and the period's date tests.
std::optional<Period> period(const Member& m) {
    const std::optional<DayNumber> start = fiscalStart();
    if (!start || *start == 0) {
        kit::msgStop("No hay registro de la empresa para la carpeta " + core::DIR3() + " en " +
                         core::BDQZ1("QZEMP"),
                     "Alerta");
        return std::nullopt;
    }
    if (m.kind == Kind::Profit) {
        Period p = periodOf(core::slot("CRGO_I1").day(), *start);
        p.from = core::slot("CRGO_I1").day();
        p.to = core::slot("CRGO_F1").day();
        return p;
    }
    const DayNumber cut = core::slot("CRGO_C1").day();
    Period p = periodOf(cut, *start);
    if (m.kind == Kind::Trial) {
        p.from = firstOfMonth(cut);
        p.to = lastOfMonth(cut);
        p.previousBefore = firstOfMonth(cut);
    } else {
        p.from = xb::kFirstDay;
        p.to = lastOfMonth(cut);
    }
    return p;
}

// The defaults of the workbook button; the working date set to today when empty.
void defaults(const Member& m) {
    if (m.kind != Kind::Profit && xb::empty(core::FECHASYS()))
        xb::rt().set("FECHASYS", Value::date(xb::date::today()));
    if (m.kind == Kind::Profit) {
        core::fillEmptyDates(1, core::MonthOf::Today);
    } else if (xb::empty(core::slot("CRGO_C1"))) {
        const DayNumber base = m.kind == Kind::Trial ? core::FECHASYS().day() : xb::date::today();
        core::setSlot("CRGO_C1", Value::date(lastOfMonth(base)));
    }
}

std::string cutLine(const Member& m) {
    if (m.kind == Kind::Profit)
        return "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1"));
    return "AL: " + dtoc(core::slot("CRGO_C1"));
}

std::optional<Engine> prepare(const Member& m) {
    defaults(m);
    std::optional<Period> p = period(m);
    if (!p) return std::nullopt;
    std::optional<Engine> e(std::in_place, m, *p);
    if (m.kind == Kind::Trial) {
        e->level = static_cast<int>(xb::val(core::slot("CRGO_C2").str()).num());
        e->from = core::slot("CRGO_I1").str();
        e->to = core::slot("CRGO_F1").str();
    }
    if (!e->fill()) return std::nullopt;
    return e;
}

bool EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    std::optional<Engine> e = prepare(m);
    if (!e) return false;
    core::RowCounter NROW1("NROW1", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 0);
    const SheetSink::Registered registered;
    core::WorkbookSheet wb(m.workbook);
    SheetSink sink(m, registered, wb, cutLine(m));
    for (const auto& [col, w] : m.widths) wb.widths({{col, w}});
    e->list(sink);
    return wb.finish(m.pageTitle, "Realizado por KVR", true);
}

void INF() {
    kit::CallFrame frame("INF");
    std::optional<Engine> e = prepare(kProfit);
    if (!e) return;
    const std::string rule(80, '=');
    core::ListingOptions o{.job = "Ganancia y Perdida"};
    core::Listing lst(o);
    core::ListingHeader head{
        .title = "Ganancia y Perdidas ",
        .date = Value::date(xb::date::today()),
        .dateColumn = 55,
        .params = {"Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1"))},
        .rule = rule,
        .heads = {" CODIGO          DESCRIPCION                                    SALDO A\xD1O      ",
                  " CUENTA          DE LA CUENTA                                   " +
                      dtoc(core::slot("CRGO_F1"))}};
    PrintSink sink(lst, head);
    e->list(sink);
    lst.end();
}

// The from-account of the trial balance, checked against the chart.
bool accountCheck(core::FieldCtx& c) { return core::VENTANA_I(16, c.slot, c.field); }

}  // namespace

void INFBCOM() {
    kit::CallFrame frame("INFBCOM");
    xb::PrivateFrame vars;
    kit::msgList({"aqui balance de comprobacion"}, "Alert");
    core::setSlot("CRGO_I1", Value::text(std::string(20, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(20, ' ')));
    const Value f = core::FECHASYS();
    core::setSlot("CRGO_C1", xb::empty(f) ? Value::emptyDate() : Value::date(lastOfMonth(f.day())));
    core::setSlot("CRGO_C2", Value::text("10"));
    core::useTable("CTA", core::BD("QZCTA"), 1);  // for the account check

    core::ParamDialog dlg("Balance de Comprobaci\xF3n");
    core::RangeRow accounts = core::textRange("Cuenta:", "@!");
    accounts.validFrom = accountCheck;
    accounts.validTo = nullptr;
    dlg.range(accounts);
    dlg.criterion(core::critDate("Fecha:"));
    dlg.criterion(core::critField("Nivel:", ""));
    dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([] { EXCEL(kTrial); })});
    dlg.run();
}

void INFBG() {
    kit::CallFrame frame("INFBG");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_C1", Value::emptyDate());
    core::ParamDialog dlg("Balance General");
    dlg.criterion(core::critDate("Fecha:"));
    dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([] { EXCEL(kSheet); })});
    dlg.run();
}

void INFGYP1() {
    kit::CallFrame frame("INFGYP1");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::number(8));
    core::ParamDialog dlg("Listado de Ganancia y Perdidas");
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Nivel:", "9"));
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(kProfit); })});
    dlg.run();
}

bool trialBalanceWorkbook() { return EXCEL(kTrial); }
bool balanceSheetWorkbook() { return EXCEL(kSheet); }
bool profitAndLossWorkbook() { return EXCEL(kProfit); }

namespace {
const bool registered = core::registerEntry("INFBCOM", INFBCOM) && core::registerEntry("INFBG", INFBG) &&
                        core::registerEntry("INFGYP1", INFGYP1);
}  // namespace

}  // namespace cashbank::bcom
