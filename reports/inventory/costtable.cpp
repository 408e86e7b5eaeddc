// The shared steps of the cost and price tables: dialog, filter, work table,
// and the cost table in dollars and euros.
#include "reports/inventory/costtable.h"

#include <string>
#include <utility>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/runtime.h"

namespace inventory::costtable {

using xb::Value;

namespace {

// The price levels offered by the level combo; the chosen letter ends the price field name
// INV_PVPU that writeEuroSheet reads.
const std::vector<std::string> kLevels = {"A", "B", "C", "D", "E", "F", "G", "H"};

// CON_CAMBIO of the configuration record CONFKVR (the common folder beside
// the company folder); nil when the table or its record is missing.
Value exchangeRate() {
    const std::string path = xb::substr(core::DIR3(), 1, 10) + "VUVAVU\\CONFKVR";
    // Either case of the extension is accepted; when neither file exists the rate is nil and rate
    // 1 opens empty.
    if (!dbf::path::exists(path + ".DBF") && !dbf::path::exists(path + ".dbf")) return {};
    auto& ws = dbf::workspace();
    // CONF is opened only when not already open and is left open afterwards, so a later call
    // reuses it.
    if (!ws.isOpen("CONF")) core::standardOpen("CONF", path, 0);
    dbf::Table& con = ws.area("CONF");
    con.goTop();
    return con.eof() ? Value() : con.get("CON_CAMBIO");
}

}  // namespace

void dialog(const char* title, bool priceStructure, std::function<void()> exportSheet) {
    xb::PrivateFrame vars;
    // Blank texts of 10 and 4 characters size the product and group ranges; the third range holds
    // 4-character brand codes in the price structure and sales dates otherwise.
    core::setSlot("CRGO_I1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_I2", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(4, ' ')));
    if (priceStructure) {
        core::setSlot("CRGO_I3", Value::text(std::string(4, ' ')));
        core::setSlot("CRGO_F3", Value::text(std::string(4, ' ')));
    } else {
        core::setSlot("CRGO_I3", Value::emptyDate());
        core::setSlot("CRGO_F3", Value::emptyDate());
    }
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C3", Value::text(priceStructure ? "B" : "A"));
    if (!priceStructure) {
        // Rate 1 comes from the configuration (nil when missing) and rate 2 starts at zero; rate()
        // later accepts either a number or the text a criterion field leaves.
        const Value r = exchangeRate();
        core::setSlot("CRGO_C4", r);
        core::setSlot("CRGO_C5", Value::number(0));
    }

    core::DialogOptions o;
    o.extra = 7.5;
    o.paramsBottomAdd = 2.5;
    o.criterionBottomAdd = 1.5;
    o.countedCriteria = priceStructure ? 1 : 6;
    core::ParamDialog dlg(title, o);
    // The product code is limited to 10 characters in the price structure and 20 otherwise.
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "@!", 2)
                  .widthKPlus7()
                  .widthLimit(priceStructure ? 10 : 20));
    dlg.range(core::lookupRange("C\xF3" "digo Grupo", 3, "@!", 4));
    if (priceStructure)
        dlg.range(core::lookupRange("C\xF3" "digo Marca", 5, "@!", 6));
    else
        dlg.range(core::dateRange("Rango de Ventas").fixedWidth(35));
    dlg.criterion(core::critField("Nombre Producto", "@!").widthFactor(2));
    if (!priceStructure) {
        // Bound to CRGO_C3, so the chosen level reaches writeEuroSheet, both for the price field
        // and for the column head.
        dlg.criterion(core::critCombo("Tipo Precio Original", kLevels, 6.4, 8.8)
                          .bindTo(core::SlotRef::var("CRGO_C3"))
                          .titleOnChange("Lista de Precio : "));
        dlg.criterion(core::critField("Valor Cambiario1", "@!")
                          .bindTo(core::SlotRef::var("CRGO_C4"))
                          .widthFactor(2)
                          .widthLimit(3));
        dlg.criterion(core::critField("Valor Cambiario2", "@!")
                          .bindTo(core::SlotRef::var("CRGO_C5"))
                          .widthFactor(2)
                          .widthLimit(3));
    }
    // The copy is taken before exportSheet is moved into the accept button, so the workbook button
    // gets its own callable that runs the same export.
    std::function<void()> again = exportSheet;
    dlg.buttons({core::accept(std::move(exportSheet)), core::exitButton(), core::rangeButton(),
                 core::criterionFirstButton(), core::workbookButton(std::move(again))});
    if (priceStructure) dlg.say(95, 237, "");
    dlg.run();
}

xb::BlockPtr productFilter(bool withBrand) {
    core::FilterText f;
    // A clause joins the filter only when the start slot of its range, or the name, is filled;
    // comparisons are between trimmed texts, so codes order as strings.
    const bool code = !xb::empty(core::slot("CRGO_I1"));
    const bool group = !xb::empty(core::slot("CRGO_I2"));
    const bool brand = withBrand && !xb::empty(core::slot("CRGO_I3"));
    const bool name = !xb::empty(core::slot("CRGO_C1"));
    f.addIf(code, "ALLTRIM(INV->INV_CODIGO)>=ALLTRIM(cRgo_I1) .and. ALLTRIM(INV->INV_CODIGO) <= "
                  "ALLTRIM(cRgo_F1)");
    f.addIf(group, "ALLTRIM(INV->INV_GRUPO) >=ALLTRIM(cRgo_I2) .and. ALLTRIM(INV->INV_GRUPO) <= "
                   "ALLTRIM(cRgo_F2)");
    f.addIf(brand, "ALLTRIM(INV->INV_CODMAR)>=ALLTRIM(cRgo_I3) .and. ALLTRIM(INV->INV_CODMAR) <= "
                   "ALLTRIM(cRgo_F3)");
    // The name criterion is a substring test: a name of TUBO matches any description that contains
    // TUBO.
    f.addIf(name, "at(alltrim(cRgo_C1),alltrim(INV->INV_DESCRI))>0 ");
    return f.compile();
}

SalesRange salesRange() {
    // FE1 and FE2 carry the range to writeEuroSheet, which rereads them, so this must run before
    // the sheet is written.
    core::fillEmptyDates("CRGO_I3", "CRGO_F3", core::MonthOf::Today);
    SalesRange r{core::slot("CRGO_I3").day(), core::slot("CRGO_F3").day()};
    core::setSlot("FE1", Value::date(r.from));
    core::setSlot("FE2", Value::date(r.to));
    return r;
}

dbf::Table& fill(const std::string& name, bool management, Stock stock, const SalesRange& r) {
    // The enum below numbers the columns in this order; VBOLI and FECHA9 exist only in the
    // management table, so they are used only under management.
    dbf::Structure s = {{"CODIGO", 'C', 20, 0}, {"VENTA", 'N', 14, 2}, {"EXIST", 'N', 14, 2}};
    if (management) {
        s.push_back({"VBOLI", 'N', 14, 2});
        s.push_back({"FECHA9", 'D', 8, 0});
    }
    enum { CODIGO, VENTA, EXIST, VBOLI, FECHA9 };
    const core::NtxWorkTable w{.name = name + core::USU(),
                               .place = core::WorkPlace::Temp,
                               .structure = s,
                               .key = "CODIGO"};
    dbf::Table& t = w.create();
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    auto& ws = dbf::workspace();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    const core::MoveLine l(mov);
    // Every line, in record order on behalf of the date order.
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        const xb::DayNumber d = l.date();
        // The module's sign multiplies both the units and the amounts sold.
        const double sign = core::salesSign(l.modulo.raw());
        // When the code has no row yet, CODIGO is written from this line; every line creates its
        // code's row, whatever its date.
        if (!rows.row(l.code(), {static_cast<double>(d), mov.recno()})) rows.put(CODIGO, l.codigo.value());
        // Only lines inside the range count as sales: with the range on days 1 to 31, a line on
        // day 15 adds qty times sign to VENTA, and a line on day 40 adds nothing.
        if (d >= r.from && d <= r.to) {
            rows.add(VENTA, l.qty() * sign);
            if (management) rows.add(VBOLI, l.total.num() * sign);
        }
        // Stock and the last date take every line up to the end of the range, including lines
        // before its start.
        if (d <= r.to) {
            if (stock == Stock::EveryLine || core::countsInStock(l)) rows.add(EXIST, l.signedQty());
            // The last movement up to the end of the range (a later one
            // would give negative rotation days).
            if (management) rows.putLast(FECHA9, Value::date(d));
        }
    }
    // MOV is closed and the buffer flushed before index(), which returns the table open in CODIGO
    // order, ready for seeks.
    ws.close("MOV");
    rows.flush();
    return w.index();
}

void declarePriceFactors() {
    // Each factor goes into its own slot, where the sheets' formulas read it by name.
    core::setSlot("VAR1", Value::number(0.93));
    core::setSlot("VAR2", Value::number(0.95));
    core::setSlot("VAR3", Value::number(0.97));
    core::setSlot("VAR4", Value::number(0.9));
}

double rate(const char* slot) {
    const Value v = core::slot(slot);
    // A text slot, as a criterion field may leave it, goes through val(): "4.30" gives 4.3; a
    // number is taken as it is.
    return v.isText() ? xb::val(v.str()).num() : v.num();
}

Fonts registerSheetFonts() {
    const std::vector<int> font =
        core::registerFonts({{"Arial", 11, true}, {"Arial", 8, true}, {"Arial", 8, false}});
    return {font[0], font[1], font[2]};
}

CostFormats registerCostFormats() {
    const int percent = xls::XLSFORMAT("0.00%");
    const int money = xls::XLSFORMAT("#,##0.00");
    xls::XLSFORMAT("0.00");
    xls::XLSFORMAT("#,##0.00");
    xls::XLSFORMAT("#,##0.00");
    return {percent, money};
}

void threeRowHeads(core::WorkbookSheet& wb, const std::vector<std::vector<std::string>>& heads, int bold) {
    // Upper border on row 3, side borders on row 4 and lower border on row 5 make a column's three
    // cells read as one box; each head needs exactly three texts.
    const int borders[3] = {core::kHeadUpper, xls::kLeft | xls::kRight, core::kHeadLower};
    for (std::size_t c = 0; c < heads.size(); ++c)
        for (int k = 0; k < 3; ++k)
            wb.text(3 + k, static_cast<int>(c) + 1, heads[c][static_cast<std::size_t>(k)],
                    {.font = bold, .border = borders[k], .align = xls::kCentre});
}

void writeEuroSheet(const std::string& file, dbf::Table& work, bool fourDecimals) {
    // Reads the range from FE1 and FE2 as salesRange() left them.
    const SalesRange r{core::slot("FE1").day(), core::slot("FE2").day()};
    const xb::BlockPtr filter = productFilter(false);
    const std::string level = xb::alltrim(core::slot("CRGO_C3").str());
    // Data rows start at row 6, under the heads in rows 3 to 5; NROW1 is a named counter, so the
    // sheet formulas can refer to the current row.
    core::RowCounter NROW1("NROW1", 6), NFILAP("NFILAP", 1), NC13("NC13", 0), NPAG("NPAG", 1);
    declarePriceFactors();
    // Both rates go into columns 7 and 8 of every row, and rate 1 is also kept in VAR7.
    const double rate1 = rate("CRGO_C4"), rate2 = rate("CRGO_C5");
    core::setSlot("VAR7", Value::number(rate1));

    const auto [fPct, fMoney] = registerCostFormats();
    const int fFour = fourDecimals ? xls::XLSFORMAT("#,##0.0000") : fMoney;
    const auto [big, bold, small] = registerSheetFonts();
    core::WorkbookSheet wb(file);
    wb.widths({{1, 8.57}, {2, 34.14}, {13, 12.14}, {14, 14.14}});
    wb.text(1, 1, core::EMPRESA(), {.font = big});
    wb.text(2, 1,
            "TABLA DE INVENTARIOS (Con Costo $ y Euro)      Fecha de Emisi\xF3n: " +
                xb::date::dtoc(xb::date::today()),
            {.font = big});
    const std::vector<std::vector<std::string>> heads = {
        {"", "", "CODIGO"},
        {"", "", "DESCRIPCION"},
        {"", "CIF O US$", "(F.P)"},
        {"", "EUROS O", "FOB (F.P)"},
        {"", "% ARANCEL", "(F.P)"},
        {"", "% GASTOS", "(F.P)"},
        {"VALOR", "CAMBIARIO", "(MACRO)"},
        {"VALOR", "CAMBIARIO", "#2"},
        {"", "COSTO", "ADUANAL Bs."},
        {"", "COSTO", "CIF Bs."},
        {"", "COSTO", "UNITARIO"},
        {"PRECIO", "LISTA " + level, "(F.P)"},
        {"", "EXISTENCIA", "Hasta: " + xb::date::dtoc(r.to)},
        {"VENTAS UNIDADES", "Desde: " + xb::date::dtoc(r.from), "Hasta: " + xb::date::dtoc(r.to)}};
    threeRowHeads(wb, heads, bold);

    auto& ws = dbf::workspace();
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
                     cosotr = inv.field("INV_COSOTR"), cosfob = inv.field("INV_COSFOB"),
                     porara = inv.field("INV_PORARA"), porfac = inv.field("INV_PORFAC"),
                     imppvp = inv.field("INV_IMPPVP"), comvta = inv.field("INV_COMVTA"),
                     precio = inv.field("INV_PVPU" + (level.empty() ? std::string("A") : level));
    const dbf::Field exist = work.field("EXIST"), venta = work.field("VENTA");
    const xls::Style plain{.font = small, .border = xls::kAllEdges};
    const xls::Style centred{.font = small, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = small, .format = fMoney, .border = xls::kAllEdges};
    const xls::Style four{.font = small, .format = fFour, .border = xls::kAllEdges};
    const xls::Style percent{.font = small, .format = fPct, .border = xls::kAllEdges};
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        if (!core::passes(filter)) continue;
        // A product with no row in the work table had no movement at all and prints zero stock and
        // zero sales.
        const bool found = work.seek(codigo.value());
        const double stock = found ? exist.num() : 0, sold = found ? venta.num() : 0;
        // The formula slots are reset for each product before its row is written, so formulas read
        // this product's values.
        core::setSlot("VAR5", Value::number(stock));
        core::setSlot("VAR6", Value::number(sold));
        core::setSlot("P1", Value::number(porara.num() * 0.01));
        core::setSlot("P2", Value::number(porfac.num() * 0.01));
        // The row number is taken before writing and NROW1 advances only afterwards, so
        // _CELL(NROW1,...) in column 11 points at this row.
        const int row = NROW1;
        wb.text(row, 1, codigo.str(), centred);
        wb.text(row, 2, xb::cp::cp850To1252(descri.str()), plain);
        wb.number(row, 3, cosotr.num(), four);
        wb.number(row, 4, cosfob.num(), four);
        wb.number(row, 5, porara.num() * 0.01, percent);
        wb.number(row, 6, porfac.num() * 0.01, percent);
        wb.number(row, 7, rate1, money);
        wb.number(row, 8, rate2, money);
        wb.number(row, 9, imppvp.num(), money);
        wb.number(row, 10, comvta.num(), money);
        wb.formula(row, 11, "_CELL(NROW1,9)+_CELL(NROW1,10)", money);
        wb.number(row, 12, precio.num(), money);
        wb.number(row, 13, stock, money);
        wb.number(row, 14, sold, money);
        ++NROW1;
    }
    // One blank row is left before the totals: with three products in rows 6 to 8, NROW1 is 9, the
    // totals go on row 10, and each sum runs from row 6 to row 9.
    const int row = NROW1 + 1;
    NROW1 = row;
    wb.text(row, 8, "TOTALES ESTA LISTA:", {.font = bold, .border = xls::kAllEdges});
    // NROW1 was set to the totals row first, so nrow1-1 ends each sum just above it; columns 10 to
    // 14 are totalled.
    for (int c = 10; c <= 14; ++c) {
        const std::string n = std::to_string(c);
        wb.formula(row, c, "_SUM(6," + n + ",nrow1-1," + n + ")",
                   {.format = fMoney, .border = xls::kAllEdges});
    }
    // INV and the work table's alias are both closed before the page is finished.
    ws.close("INV");
    ws.close(kWorkAlias);
    wb.finishPage("&CTABLA DE INVENTARIOS (Con Costo $ y Euro)&", "Realizado por Voruzav Morvali",
                  true);
}

}  // namespace inventory::costtable
