/*
 * Builds the sample program's screens on the kit and the xbase runtime: a parameter dialog and a
 * dialog of two amounts whose fields edit named runtime slots, a printed listing, a pick-list over
 * an in-memory catalogue, and a preview of pages painted here. Every field, check and button reads
 * and writes those slots through xb::rt(), so declareSlots must run before a dialog is built or
 * its checks run. The pick-list pairs a cursor class over customers() with a key handler that
 * grows a search prefix and moves the cursor with seek.
 */
#include "tests/kit/sample.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <QPainter>

#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace sample {

namespace {

// A value is empty by its kind: a date with day 0, text of spaces only (an empty string too, since
// no non-space is found), the number 0, and otherwise a false logical.
bool isEmpty(const xb::Value& v) {
    if (v.isDate()) return v.day() == 0;
    if (v.isText()) return v.str().find_first_not_of(' ') == std::string::npos;
    if (v.isNumber()) return v.num() == 0;
    return !v.log();
}

// Reads a runtime slot by name; the checks call it afresh each time, so they see what a field has
// just written.
xb::Value var(const char* n) { return xb::rt().get(n); }

// RMOVER: the "to" slot takes the "from" value unless both are filled.
bool rmover(const char* from, const char* to, kit::Get* toField) {
    // Copies whenever either side is empty: an empty "from" also blanks "to", and an empty "to"
    // takes the start date, so one filled field gives a one-day range. It always returns true.
    if (isEmpty(var(from)) || isEmpty(var(to))) xb::rt().set(to, var(from));
    if (toField) toField->refresh();
    return true;
}

// Edit fields in creation order: the first one (RANGO) or the 2R+1-th
// (CRITERIO) takes the focus with its text selected.
void focusField(kit::Dialog& d, size_t index) {
    auto gets = d.gets();
    if (index >= gets.size()) return;
    // The text is selected only when the focus was actually taken.
    if (gets[index]->setFocus()) gets[index]->selectAll();
}

}  // namespace

void declareSlots() {
    auto& rt = xb::rt();
    // CRGO_C1 starts as a single space, which isEmpty counts as empty, so "&Aceptar" asks for
    // confirmation until a state is typed; the empty start dates also keep each "to" field closed
    // by its when check.
    rt.declareGlobal("CRGO_I1", xb::Value::emptyDate());
    rt.declareGlobal("CRGO_F1", xb::Value::emptyDate());
    rt.declareGlobal("CRGO_I2", xb::Value::emptyDate());
    rt.declareGlobal("CRGO_F2", xb::Value::emptyDate());
    rt.declareGlobal("CRGO_C1", xb::Value::text(" "));
    rt.declareGlobal("LORDEN", xb::Value::logical(false));
    rt.declareGlobal("CRGO_I4", xb::Value::number(0));
    rt.declareGlobal("CRGO_C2", xb::Value::number(0));
}

std::unique_ptr<kit::Dialog> buildAmounts() {
    auto dp = std::make_unique<kit::Dialog>("Valores de Prueba", 120, 600);
    kit::Dialog& d = *dp;
    d.say(20, 16, "Monto:");
    d.get(20, 70, kit::memvar("CRGO_I4"), {.name = "nMonto", .picture = "999,999,999.99", .height = 9});
    d.say(35, 16, "Entero:");
    d.get(35, 70, kit::memvar("CRGO_C2"), {.name = "nEntero", .picture = "", .height = 9});
    d.button(5, 245, "&Aceptar", [] {
        char text[96];
        // %.4f prints both slots with four decimals whatever their pictures, e.g. 1234.5 and 7
        // give "Monto: 1234.5000 Entero: 7.0000".
        std::snprintf(text, sizeof text, "Monto: %.4f Entero: %.4f", var("CRGO_I4").num(), var("CRGO_C2").num());
        kit::msgInfo(text, "Valores");
    });
    kit::Dialog* self = &d;
    // The raw pointer stays valid after dp is returned, because moving a unique_ptr does not move
    // the dialog it owns.
    d.button(20, 245, "&Salir   ", [self] { self->end(); }).cancel();
    d.onPaint([self] { self->refreshGets(); });
    return dp;
}

std::unique_ptr<kit::Dialog> buildDialog() {
    const int nran = 2, ncri = 1;
    const double K = 7, KALTO = 9;
    // The height follows the field count: (2 + 1 + 9) * 19.4 = 232.8, rounded to 233.
    auto dp = std::make_unique<kit::Dialog>("Listado de Prueba", std::round((nran + ncri + 9) * 19.4), 600);
    kit::Dialog& d = *dp;
    // The sizes grow with nran and ncri: the outer group gets (2+4+1+1+4)*10-10 = 110, "Rango:"
    // gets 6*10-5 = 55, and "Criterio:" gets 95, placed at (2+4)*10 = 60 where "Rango:" has 10.
    d.group(4, 0, 234, (nran + 4 + 1 + ncri + 4) * 10 - 10, "Parametros de Impresion:");
    d.group(8, 10, 230, (nran + 4) * 10 - 5, "Rango:");
    d.group(8, (nran + 4) * 10, 230, (nran + 4 + 1 + ncri + 2) * 10 - 5, "Criterio:");
    d.say(20, 70, "Desde:   ");
    d.say(20, 150, "Hasta:   ");

    const char* labels[] = {"Fecha:", "Vencimiento:"};
    for (int n = 1; n <= nran; ++n) {
        // Range n sits on row (n+2)*10, so 30 for "Fecha:" and 40 for "Vencimiento:"; each field
        // is K + 35 = 42 wide.
        double row = (n + 2) * 10;
        std::string i = "CRGO_I" + std::to_string(n), f = "CRGO_F" + std::to_string(n);
        std::string iName = "cRgo_I" + std::to_string(n), fName = "cRgo_F" + std::to_string(n);
        d.say(row, 16, labels[n - 1]);
        auto& from = d.get(row, 70, kit::memvar(i),
                           {.name = iName, .picture = "99/99/9999", .width = K + 7 * 5, .height = KALTO});
        auto& to = d.get(row, 150, kit::memvar(f),
                         {.name = fName, .picture = "99/99/9999", .width = K + 7 * 5, .height = KALTO});
        // A lambda capturing the reference by value would copy the field, so its address is
        // captured, letting the check refresh the real field after rmover writes its slot.
        kit::Get* toPtr = &to;
        // The slot names are captured by value because i and f end with this pass of the loop.
        from.valid([i, f, toPtr] {
            rmover(i.c_str(), f.c_str(), toPtr);
            xb::Value a = var(i.c_str()), b = var(f.c_str());
            // After the copy the range holds if "to" is empty or starts no later than it ends,
            // e.g. day 10 to day 5 fails.
            return isEmpty(b) || a.day() <= b.day();
        });
        // The end date must not fall before the start, and by the when check it can be entered
        // only once a start date is filled.
        to.valid([i, f] { return var(i.c_str()).day() <= var(f.c_str()).day(); });
        to.when([i] { return !isEmpty(var(i.c_str())); });
    }
    // The criterion row follows the ranges: (2+5)*10 = 70.
    double crow = (nran + 5) * 10;
    d.say(crow, 16, "Estado (A/P/C):");
    d.get(crow, 70, kit::memvar("CRGO_C1"), {.name = "cRgo_C1", .picture = "@!", .width = K * 1, .height = KALTO})
        .valid([] {
            std::string c = var("CRGO_C1").str();
            // Empty passes; otherwise the text must occur inside "APC", e.g. "P" passes and "X"
            // fails.
            return isEmpty(var("CRGO_C1")) || std::string("APC").find(c) != std::string::npos;
        });

    kit::Dialog* self = &d;
    d.button(5, 245, "&Aceptar", [] {
        // With no criterion, printing every state needs a yes; a no returns without printing.
        if (isEmpty(var("CRGO_C1")) && !kit::msgYesNo("\xBFImprimir todos los estados?", "Confirmar")) return;
        printListing();
    });
    d.button(20, 245, "&Salir   ", [self] { self->end(); });
    d.button(35, 245, "&Rango   ", [self] { focusField(*self, 0); });
    // Fields are made two per range, so index 2*2 = 4 is the criterion field, after cRgo_I1,
    // cRgo_F1, cRgo_I2 and cRgo_F2.
    d.button(50, 245, "&Criterio", [self] { focusField(*self, 2 * 2); });
    d.button(65, 245, "Salida a &Excel", [] { kit::shellOpen("PRUEBA.XLS", true); });
    auto& label = d.say(95, 237, "Ordenado Por Fecha.", 60);
    d.button(80, 245, "&Ordenar", [&label] {
        // Each press flips LORDEN and rewrites the label to match: from the initial false, the
        // first press gives true and "Ordenado por Numero".
        bool now = !xb::rt().get("LORDEN").log();
        xb::rt().set("LORDEN", xb::Value::logical(now));
        label.setText(now ? "Ordenado por Numero" : "Ordenado Por Fecha.");
        label.refresh();
    });
    d.onPaint([self] { self->refreshGets(); });
    return dp;
}

void printListing() {
    kit::Printer prn("Listado de Prueba", false, true);
    kit::Font normal{"MS MINCHO", -9, false, false};
    kit::Font bold{"MS MINCHO", -9, true, false};
    // A page is laid out as 66 lines of 80 columns: lh and cw split the printer's vertical and
    // horizontal resolution, so column 55 starts at 55/80 of the width.
    const double lh = prn.nVertRes() / 66.0, cw = prn.nHorzRes() / 80.0;
    prn.pageBegin();
    double row = 0;
    // row is captured by reference, so each call prints on the row reached by the last row += lh.
    auto line = [&](double col, const std::string& t, const kit::Font& f) { prn.say(row, col * cw, t, f); };
    line(0, "Empresa de Prueba C.A.", bold);
    line(55, "Fecha: 15/01/2024", normal);
    row += lh;
    line(0, "LISTADO DE PRUEBA", bold);
    line(55, "Hora : 10:00:00", normal);
    row += lh;
    char page[32];
    std::snprintf(page, sizeof page, "Pagina %10d", prn.nPage());
    line(0, page, normal);
    row += lh;
    line(0, "Desde: " + xb::date::dtoc(var("CRGO_I1").day()) + " Hasta: " + xb::date::dtoc(var("CRGO_F1").day()) +
                "  Estado: " + var("CRGO_C1").str(),
         normal);
    row += lh;
    line(0, std::string(80, '='), normal);
    row += lh;
    double total = 0;
    // Only the first five catalogue rows are printed, with amounts 1000.5 * (i+1), from 1000.50 to
    // 5002.50, totalling 15007.50.
    for (int i = 0; i < 5; ++i) {
        const auto& [code, name] = customers()[static_cast<size_t>(i)];
        char amount[32];
        std::snprintf(amount, sizeof amount, "%12.2f", 1000.5 * (i + 1));
        total += 1000.5 * (i + 1);
        // Code and name go at column 0, and the amount, right-aligned in 12 characters, at column
        // 60.
        line(0, code + " " + name, normal);
        line(60, amount, normal);
        row += lh;
    }
    char tot[32];
    std::snprintf(tot, sizeof tot, "%12.2f", total);
    line(0, "    Totales:", bold);
    line(60, tot, bold);
    prn.pageEnd();
    prn.end();
}

const std::vector<std::pair<std::string, std::string>>& customers() {
    // Kept in name order, which seek relies on to stop at the first name not below the search
    // text.
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"00000007", "AAA Distribuidora"},    {"00000003", "ABACO Suministros"},
        {"00000011", "ABEL Mart\xEDnez"},     {"00000001", "BODEGA La Esquina"},
        {"00000005", "CARNICER\xCD" "A Central"}, {"00000002", "DROGUER\xCD" "A Nacional"},
        {"00000004", "FERRETER\xCD" "A El Tornillo"}, {"00000006", "ZAPATER\xCD" "A Lara"},
    };
    return rows;
}

namespace {
// The catalogue in name order, as a cursor.
class Catalogue : public kit::RowSource {
public:
    void goTop() override { pos_ = 0; }
    void goBottom() override { pos_ = static_cast<long>(customers().size()) - 1; }
    // Moves by n rows but stays inside the catalogue, returning the rows actually moved: from row
    // 6, skip(5) lands on row 7 and returns 1.
    long skip(long n) override {
        long to = std::clamp(pos_ + n, 0L, static_cast<long>(customers().size()) - 1);
        long moved = to - pos_;
        pos_ = to;
        return moved;
    }
    bool empty() override { return customers().empty(); }
    std::vector<std::string> columns() override {
        // pos_ indexes customers() directly, so the moves above must keep it within 0..size-1.
        auto& r = customers()[static_cast<size_t>(pos_)];
        return {r.first, r.second};
    }
    bool seek(std::string_view text) override {
        for (size_t i = 0; i < customers().size(); ++i) {
            const std::string& name = customers()[i].second;
            std::string up;
            for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Each name is upper-cased and its first text.size() characters compared with text;
            // the scan stops at the first name not below it. "AB" stops on "ABACO Suministros"
            // (row 1) and returns true; "AC" stops on "BODEGA La Esquina" (row 3) and returns
            // false, leaving the cursor there.
            if (up.compare(0, text.size(), text) >= 0) {
                pos_ = static_cast<long>(i);
                return up.compare(0, text.size(), text) == 0;
            }
        }
        // A text above every name leaves the cursor on the last row.
        goBottom();
        return false;
    }
    // Public so that the key handler can save and restore the position around a search.
    long pos_ = 0;
};
}  // namespace

std::string pickCustomer() {
    Catalogue cat;
    auto dlg = kit::Dialog::fromTemplate("F5");
    bool chosen = false;
    std::string search;
    dlg->combo(705).setItems({"QZCLI2", "QZCLI1"});
    dlg->combo(705).set(0);
    auto& reg = dlg->say(105);
    auto& buscando = dlg->say(110);
    auto& list = dlg->browse(405);
    list.setSource(&cat, {"Codigo ", "Nombre"});
    kit::Dialog* d = dlg.get();
    // Any row move blanks the register label a successful search filled in.
    list.onRowChange([&reg] { reg.setText(" "); });
    list.onChoose([&] {
        chosen = true;
        d->end(1);
    });
    // The incremental search: a letter that finds nothing is dropped again.
    list.onKey([&](int k) {
        // Keys from kKeyUp up reset the search, backspace drops its last letter, and other codes
        // 32..255 try to extend it upper-cased.
        if (k >= kit::kKeyUp) {
            search.clear();
        } else if (k == kit::kKeyBackspace) {
            if (!search.empty()) search.pop_back();
        } else if (k >= 32 && k < 256) {
            // Saved so a letter that finds nothing can put the cursor back where it was.
            long before = cat.pos_;
            std::string tried = search + static_cast<char>(std::toupper(k));
            if (cat.seek(tried)) {
                search = tried;
                buscando.setTextColor({255, 0, 0});
                // E.g. "AB" finds row 1, so the label reads "Registro: 2/8".
                reg.setText("Registro: " + std::to_string(cat.pos_ + 1) + "/" + std::to_string(customers().size()));
                list.setCursorRow(0);
                list.refresh();
            } else {
                buscando.setTextColor({0, 0, 0});
                cat.pos_ = before;
            }
        }
        // Rewritten after every key; red while the last letter matched, black after a miss.
        buscando.setText("Buscando: " + search);
    });
    dlg->button(1).setAction([&] {
        chosen = true;
        d->end(1);
    });
    dlg->button(2).setAction([d] { d->end(0); });
    dlg->activate();
    // The code comes from the row the cursor is on when the dialog ends; no choice returns an
    // empty string.
    return chosen ? cat.columns()[0] : std::string();
}

namespace {
class OwnPages final : public kit::PageSource {
public:
    explicit OwnPages(std::vector<int>* painted) : painted_(painted) {}
    // Two US-letter pages, 8.5 by 11 inches.
    int pageCount() const override { return 2; }
    double pageWidthIn() const override { return 8.5; }
    double pageHeightIn() const override { return 11; }
    void paint(QPainter& p, int page, double dpi) const override {
        if (painted_) painted_->push_back(page);
        // Coordinates are inches times dpi, so one layout fits any resolution: at 96 dpi the frame
        // is 288 by 96 pixels at (96, 96) and the bar 4.8 pixels wide at y 240. Pages arrive
        // 0-based and are labelled 1-based.
        p.drawRect(QRectF(dpi, dpi, 3 * dpi, dpi));
        p.fillRect(QRectF(dpi, 2.5 * dpi, 0.05 * dpi, dpi), Qt::black);
        p.drawText(QPointF(1.2 * dpi, 1.5 * dpi), QString("Pagina %1").arg(page + 1));
    }

private:
    std::vector<int>* painted_;
};
}  // namespace

std::shared_ptr<const kit::PageSource> ownPages(std::vector<int>* painted) {
    return std::make_shared<OwnPages>(painted);
}

void previewUntilClosed() {
    kit::PreviewWindow preview("Muestra", ownPages());
    kit::Window wnd("Espera");
    int ticksOpen = 0;
    // Counts 50 ms ticks while the preview is open and ends the waiting window at the first tick
    // that finds it closed, so 20 ticks mean about one second.
    kit::Timer timer(wnd, 50, [&] {
        if (preview.isOpen()) ++ticksOpen;
        else wnd.end();
    });
    timer.start();
    wnd.activate(true);
    // Built only after activate returns, so it tells the final tick count.
    kit::msgInfo("Vista abierta durante " + std::to_string(ticksOpen) + " tic(s)", "Muestra");
}

}  // namespace sample

