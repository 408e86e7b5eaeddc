// INFCOMPU: bills of materials. The composite products of QZCOMP with their
// components, quantities, costs and prices (the price with VAT at the
// current rate unless "No" is chosen) and a total per composite, printed
// with preview ("Lista de Compuesto") or written to "COMPO.XLS".
#include <string>
#include <string_view>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/vatrate.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"

namespace inventory::compuesto {
namespace {

using xb::Value;

// Serves as the listing's job name, the base of the listing and sheet titles, and the dialog's
// caption.
const char* const kTitle = "Lista de Compuesto";

// VAT is left out only when the trimmed CRGO_C2 slot reads exactly "No". Any other text means VAT
// is added, and the dialog seeds the slot with "Si".
bool withVat() { return xb::alltrim(core::slot("CRGO_C2").str()) != "No"; }

// One walk of QZCOMP in composite order over the kept components: a
// composite's head before its first kept component, its total after its
// last kept one (also when components after it fail the filter).
class Walk {
public:
    // One kept component line. item counts from 1 within its composite, and price already carries
    // VAT when the walk's VAT choice is on; cost never does.
    struct Component {
        int item;
        std::string articu, descri;
        double cantid, costo, price;
    };
    // Running totals of the open composite. code is trimmed and is compared with each next kept
    // component's trimmed code to find where the composite ends; raw is what the listing prints.
    struct Sums {
        std::string code;  // trimmed
        std::string raw;   // as stored
        double cantid = 0, costo = 0, price = 0;
    };

    // Reads the VAT rate, the VAT choice and the filter slots once, so a Walk must be built after
    // the dialog has filled the slots. INV and COMPU are opened in order 1 and the walk starts at
    // the top of COMPU.
    Walk() {
        auto& ws = dbf::workspace();
        rate_ = core::TASAIVA();
        vat_ = withVat();
        inv_ = &core::useTable("INV", core::BD("QZINV"), 1);
        comp_ = &core::useTable("COMPU", core::BD("QZCOMP"), 1);
        (void)ws;
        from_ = xb::alltrim(core::slot("CRGO_I1").str());
        to_ = xb::alltrim(core::slot("CRGO_F1").str());
        name_ = xb::alltrim(core::slot("CRGO_C1").str());
        codigo_ = comp_->field("COM_CODIGO");
        articu_ = comp_->field("COM_ARTICU");
        descri_ = comp_->field("COM_DESCRI");
        cantid_ = comp_->field("COM_CANTID");
        costo_ = comp_->field("COM_COSTO");
        pvp_ = comp_->field("COM_PVP");
        comp_->goTop();
    }

    // The table reaching its end is not enough: a composite still open needs one more step to emit
    // its total.
    bool done() const { return comp_->eof() && !open_; }

    // One step: a total (when the next kept component starts another
    // composite or the table has ended), or a component with, before it,
    // its composite's head when it starts one.
    template <class Head, class Line, class Total>
    void step(Head head, Line line, Total total) {
        while (!comp_->eof() && !kept()) comp_->skip();
        // At the end of the table the pending total is given once. A later step with nothing open
        // does nothing.
        if (comp_->eof()) {
            if (open_) {
                open_ = false;
                total(sums_);
            }
            return;
        }
        const std::string code = xb::trim(codigo_.raw());
        // A step that emits a total returns without consuming the record, so the next step meets
        // the same component and opens the new composite with its head. Kept A1, A2, B1 give: head
        // A + A1, A2, total A, head B + B1, total B.
        if (open_ && code != sums_.code) {
            open_ = false;
            total(sums_);
            return;
        }
        if (!open_) {
            open_ = true;
            // Totals restart at zero and item_ restarts, so each composite's items are numbered
            // from 1.
            sums_ = Sums{code, codigo_.str()};
            item_ = 0;
            // A composite missing from the product table has no description.
            const std::string descr =
                inv_->seek(codigo_.value()) ? inv_->get("INV_DESCRI").str() : std::string();
            // Descriptions are converted from code page 850 to 1252 for output.
            head(codigo_.str(), xb::cp::cp850To1252(descr));
        }
        Component c{++item_, articu_.str(), xb::cp::cp850To1252(descri_.str()), cantid_.num(),
                    costo_.num(), pvp_.num()};
        // The rate is a percentage: a price of 100 at rate 16 becomes 116, and that figure goes
        // into the totals.
        if (vat_) c.price += c.price * rate_ / 100;
        sums_.cantid += c.cantid;
        sums_.costo += c.costo;
        sums_.price += c.price;
        line(c);
        // The record is consumed only here, after its component has been emitted.
        comp_->skip();
    }

    bool vat() const { return vat_; }

private:
    // The code range is applied only when the from bound is not empty. The name test looks at the
    // component's own description (COM_DESCRI), not at the composite's.
    bool kept() const {
        if (!from_.empty()) {
            const std::string code = xb::alltrim(codigo_.raw());
            if (xb::compareText(code, from_) < 0 || xb::compareText(code, to_) > 0) return false;
        }
        if (!name_.empty() && !core::nameContains(name_, descri_.raw())) return false;
        return true;
    }

    // The tables belong to the workspace. These pointers only refer to them.
    dbf::Table *inv_ = nullptr, *comp_ = nullptr;
    dbf::Field codigo_, articu_, descri_, cantid_, costo_, pvp_;
    std::string from_, to_, name_;
    double rate_ = 0;
    // open_ is true from a composite's head until its total has been given.
    bool vat_ = true, open_ = false;
    int item_ = 0;
    Sums sums_;
};

std::string qty(double v) { return xb::transform(Value::number(v), "9999999.9999"); }
std::string money(double v) { return xb::transform(Value::number(v), "999,999,999.99"); }

// The paged loop asks done() for the end, runs the header at each page, and runs one walk step per
// body call. That step emits a head and a line, a line, or a total.
void INF() {
    kit::CallFrame frame("INF");
    Walk walk;
    core::Listing lst({.job = kTitle});
    const std::string rule =
        "=====  =============== =================================== ============  ============== ==============";
    // The title's suffix shows the VAT choice the walk read.
    core::ListingHeader head{
        .title = std::string(kTitle) + (walk.vat() ? " Incluye IVA" : " Sin IVA"),
        .date = Value::date(xb::date::today()),
        .dateColumn = 50,
        .rule = rule,
        .heads = {"  Nro    Codigo         Nombre del Producto                Cantida         Costo         Precio ",
                  " Item   Producto                                           Componente    Producto       Producto"}};
    lst.paged([&] { return walk.done(); }, [&] { lst.header(head); },
              [&] {
                  walk.step(
                      [&](const std::string& code, const std::string& descr) {
                          lst.line("    Codigo:" + code + " " + descr, true);
                      },
                      [&](const Walk::Component& c) {
                          lst.line(core::strWhole(c.item, 5) + "   " + c.articu + " " + c.descri +
                                   std::string(6, ' ') + qty(c.cantid) + " " + money(c.costo) + " " +
                                   money(c.price));
                      },
                      [&](const Walk::Sums& s) {
                          lst.line(std::string(37, ' ') + "Total :" + s.raw + " " + qty(s.cantid) +
                                   " " + money(s.costo) + " " + money(s.price));
                          lst.advance();
                          lst.nudge(2);
                      });
              },
              {});
    lst.end();
    // Only COMPU is closed here; INV stays open.
    dbf::workspace().close("COMPU");
}

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    Walk walk;
    // NROW1 is the next sheet row; rows 1 to 3 hold the company, the title, the time and the date.
    // NC13 counts rows on the current page and NPAG is the page number.
    core::RowCounter NROW1("NROW1", 4), NC13("NC13", 0), NPAG("NPAG", 1), NFILAP("NFILAP", 0);
    const int fMoney = xls::XLSFORMAT("#,##0.00");
    const std::vector<int> font =
        core::registerFonts({{"Arial", 11, true}, {"Arial", 8, true}, {"Arial", 8, false}});
    const int big = font[0], bold = font[1], small = font[2];
    core::WorkbookSheet wb("COMPO.XLS");
    wb.widths({{1, 10.0}, {2, 11.14}, {3, 34.71}, {4, 11.57}, {5, 17.14}, {6, 17.14}});
    const std::string vat = walk.vat() ? "Incluye IVA" : "Sin IVA";
    wb.text(1, 1, core::EMPRESA(), {.font = big});
    wb.text(2, 1, std::string(kTitle) + " " + vat, {.font = big});
    wb.text(2, 5, "Hora :" + xb::time(), {.font = small, .align = xls::kAlignRight});
    wb.text(3, 5, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = small, .align = xls::kAlignRight});

    // Starts true, so the first component writes the page number and the column heads.
    bool headsDue = true;
    const xls::Style bigCell{.font = big, .format = fMoney, .border = xls::kAllEdges};
    const xls::Style cell{.font = small, .format = fMoney, .border = xls::kAllEdges};
    const xls::Style centred{.font = small, .format = fMoney, .border = xls::kAllEdges,
                             .align = xls::kCentre};
    // Before each kept component: a new page when 47 rows are counted on
    // this one, and the page's heads.
    auto beforeComponent = [&] {
        // Only component and head rows count toward the 47; total rows do not. On a new page,
        // NC13's 0 is overwritten by 1, NROW1 skips 2 rows, and the break goes at that row.
        if (NC13 >= 47) {
            NC13 = 0;
            ++NPAG;
            NROW1 += 2;
            NC13 = 1;
            wb.pageBreak(NROW1);
            headsDue = true;
        }
        // The page number goes on NROW1, the two head rows below it, and the next row starts 3
        // lower. First component: "Pag" on row 4, heads on rows 5 and 6, composite head on row 7,
        // component on row 8.
        if (headsDue) {
            headsDue = false;
            wb.text(NROW1, 5, "Pag: " + xb::str(NPAG.get(), 10), {.font = small, .align = xls::kAlignRight});
            wb.heads2(NROW1 + 1, 1, {"Nro", "C\xF3" "digo", "Nombre", "Cantida", "Costo", "Precio"},
                      {"Item", "Producto", "Producto", "Componente", "Producto", "Producto"}, bold);
            NROW1 += 3;
            ++NC13;
        }
    };
    // The composite head is held until its first component, so the page check runs before the head
    // row and the head lands on the same page as that component.
    std::string pendingCode, pendingDescr;
    bool pendingHead = false;
    while (!walk.done()) {
        walk.step(
            [&](const std::string& code, const std::string& descr) {
                pendingCode = code;
                pendingDescr = descr;
                pendingHead = true;
            },
            [&](const Walk::Component& c) {
                beforeComponent();
                if (pendingHead) {
                    pendingHead = false;
                    wb.text(NROW1, 1, "CODIGO:", bigCell);
                    wb.text(NROW1, 2, pendingCode, bigCell);
                    wb.text(NROW1, 3, pendingDescr, bigCell);
                    ++NROW1;
                    ++NC13;
                }
                NFILAP = c.item;
                wb.number(NROW1, 1, c.item, centred);
                wb.text(NROW1, 2, c.articu, centred);
                wb.text(NROW1, 3, c.descri, cell);
                wb.number(NROW1, 4, c.cantid, cell);
                wb.number(NROW1, 5, c.costo, cell);
                wb.number(NROW1, 6, c.price, cell);
                ++NROW1;
                ++NC13;
            },
            [&](const Walk::Sums& s) {
                wb.text(NROW1, 3, "TOTAL: " + s.code,
                        {.font = big, .format = fMoney, .border = xls::kAllEdges, .align = xls::kAlignRight});
                wb.number(NROW1, 4, s.cantid, bigCell);
                wb.number(NROW1, 5, s.costo, bigCell);
                wb.number(NROW1, 6, s.price, bigCell);
                // Leaves one empty row after each total. NC13 is not advanced.
                NROW1 += 2;
            });
    }
    wb.finish("Compuesto de Produtos  en  Excel", "Realizado por KVR", true);
}

// Seeds the slots the walk reads: blank 10-character code bounds, a blank 35-character name and
// "Si" for VAT.
void INFCOMPU() {
    kit::CallFrame frame("INFCOMPU");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text("Si"));
    core::DialogOptions o;
    o.extra = 7.5;
    o.paramsBottomAdd = 2.5;
    o.criterionBottomAdd = 1.5;
    core::ParamDialog dlg(kTitle, o);
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "@!", 2));
    dlg.criterion(core::critField("Compoc.Asociado a:", "@!").widthFactor(2));
    dlg.criterion(core::critCombo("Incluir IVA.", {"Si", "No"}, 5, 8.8));
    // INF and EXCEL each build their own Walk, so each run reads the slot values current at that
    // moment.
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::rangeButton(),
                 core::criterionFirstButton(), core::workbookButton([] { EXCEL(); })});
    dlg.run();
}

// The report is registered under its name during static initialisation.
const bool registered = core::registerEntry("INFCOMPU", INFCOMPU);

}  // namespace
}  // namespace inventory::compuesto
