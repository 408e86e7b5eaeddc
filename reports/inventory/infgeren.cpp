// INFGEREN: management list of the stock with its costs in foreign
// currency, "GERENCIA.xls": landed cost at two exchange rates, list price,
// stock and sales of a period, rotation days and stock values, partly as
// formulas so that the sheet recalculates when a rate is changed.
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xls/workbook.h"
#include "reports/inventory/costtable.h"

namespace inventory::costtable {
namespace {

using xb::Value;

const char* const kTitle = "LISTADO GERENCIAL DE INVENTARIOS COSTO BS US$ ";

// Reads the product filter and sales range, fills a work table of stock and sales per product,
// then walks QZINV in order 1 and writes one row per product that passes the filter. A product
// missing from the work table is still listed, with zero stock, zero sales and no rotation days.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const xb::BlockPtr filter = productFilter(false);
    const SalesRange r = salesRange();
    dbf::Table& work = fill("TABLAGTE1", true, Stock::EveryLine, r);
    // The trimmed level in CRGO_C3 selects the price field INV_PVPU plus that level, with "A" when
    // empty. The same text labels column 12's head, so an empty level gives "LISTA " there.
    const std::string level = xb::alltrim(core::slot("CRGO_C3").str());

    // Data rows start at 6 and the totals sum from row 6. The formulas name nrow1, so NROW1 is
    // advanced only after a row's last formula; each formula then addresses its own row.
    core::RowCounter NROW1("NROW1", 6), NFILAP("NFILAP", 1), NC13("NC13", 0), NPAG("NPAG", 1);
    declarePriceFactors();
    // Rate 1 fills column 7, which the cost formulas of columns 9 and 10 use, and is also kept in
    // VAR7. Rate 2 fills column 8, which only column 20 uses.
    const double rate1 = rate("CRGO_C4"), rate2 = rate("CRGO_C5");
    core::setSlot("VAR7", Value::number(rate1));
    const auto [fPct, fMoney] = registerCostFormats();
    const auto [big, bold, small] = registerSheetFonts();

    core::WorkbookSheet wb("GERENCIA.xls");
    wb.widths({{1, 8.57}, {2, 34.14}, {13, 14.14}, {14, 14.14}, {15, 14.14}, {16, 7.14},
               {17, 14.14}, {18, 14.14}, {19, 14.14}});
    wb.text(1, 1, core::EMPRESA(), {.font = big});
    wb.text(2, 1,
            "LISTADO GERENCIAL DE INVENTARIOS COSTO BS US$ Fecha de Emisi\xF3n: " +
                xb::date::dtoc(xb::date::today()),
            {.font = big});
    const std::string desde = "Desde: " + xb::date::dtoc(r.from), hasta = "Hasta: " + xb::date::dtoc(r.to);
    const std::vector<std::vector<std::string>> heads = {
        {"", "", "CODIGO"},
        {"", "", "DESCRIPCION"},
        {"", "CIF O US$", "(F.P)"},
        {"FLETE +", "SEGURO US$", " FOB (F.P)"},
        {"", "% ARANCEL", "(F.P)"},
        {"", "% GASTOS", "(F.P)"},
        {"VALOR", "CAMBIARIO", "(MACRO)"},
        {"VALOR", "CAMBIARIO", "#2"},
        {"", "COSTO", "ADUANAL Bs."},
        {"", "COSTO", "CIF+FLETE Bs."},
        {"", "COSTO", "UNITARIO"},
        {"PRECIO", "LISTA " + level, "(F.P)"},
        {"", "EXISTENCIA", hasta},
        {"Ventas Unidades", desde, hasta},
        {"Ventas Bolivares", desde, hasta},
        {"TIEMPO", "Dias de", "Rotacion"},
        {"Valor", "De Inventario", " $ Costo CIF"},
        {"Valor", "De Inventario", " BS Costo Unitario"},
        {"Valor", "De Inventario", " BS Precio Ultimo A"},
        {"Valor", "De Inventario", "Bs CIF+FLETTE X CAMBIO 2 "}};
    threeRowHeads(wb, heads, bold);

    auto& ws = dbf::workspace();
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
                     cosotr = inv.field("INV_COSOTR"), cosfob = inv.field("INV_COSFOB"),
                     porara = inv.field("INV_PORARA"), porfac = inv.field("INV_PORFAC"),
                     precio = inv.field("INV_PVPU" + (level.empty() ? std::string("A") : level));
    const dbf::Field exist = work.field("EXIST"), venta = work.field("VENTA"),
                     vboli = work.field("VBOLI"), fecha9 = work.field("FECHA9");
    const xls::Style plain{.font = small, .border = xls::kAllEdges};
    const xls::Style centred{.font = small, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = small, .format = fMoney, .border = xls::kAllEdges};
    const xls::Style percent{.font = small, .format = fPct, .border = xls::kAllEdges};
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        if (!core::passes(filter)) continue;
        const bool found = work.seek(codigo.value());
        const double stock = found ? exist.num() : 0, sold = found ? venta.num() : 0,
                     amount = found ? vboli.num() : 0;
        // These slots are set per product before the row's formulas are written. VAR77 in
        // particular is read by the formulas of columns 9 and 20.
        core::setSlot("VAR5", Value::number(stock));
        core::setSlot("VAR6", Value::number(sold));
        core::setSlot("VAR66", Value::number(amount));
        core::setSlot("P1", Value::number(porara.num() * 0.01));
        core::setSlot("P2", Value::number(porfac.num() * 0.01));
        core::setSlot("VAR77", Value::number(cosotr.num() + cosfob.num()));
        const int row = NROW1;
        wb.text(row, 1, codigo.str(), centred);
        wb.text(row, 2, xb::cp::cp850To1252(descri.str()), plain);
        wb.number(row, 3, cosotr.num(), money);
        wb.number(row, 4, cosfob.num(), money);
        // Percentages are stored as fractions, so a tariff of 5 becomes 0.05.
        wb.number(row, 5, porara.num() * 0.01, percent);
        wb.number(row, 6, porfac.num() * 0.01, percent);
        wb.number(row, 7, rate1, money);
        wb.number(row, 8, rate2, money);
        // Customs cost is rate 1 × (CIF + FOB) × (tariff + expenses). For example, with CIF 10,
        // FOB 90, tariff 5, expenses 10 and rate 4, this gives 4×100×0.05 + 100×0.10×4 = 60.
        wb.formula(row, 9,
                   "_CELL(nrow1,7)*VAR77* _CELL(nrow1,5) + VAR77*_CELL(nrow1,6)*_CELL(nrow1,7)", money);
        // In the same example, column 10 gives 4×(10+90) = 400 and column 11 gives 460.
        wb.formula(row, 10, "_CELL(nrow1,7)*(_CELL(nrow1,3)+_CELL(nrow1,4))", money);
        wb.formula(row, 11, "_CELL(NROW1,9)+_CELL(NROW1,10)", money);
        wb.number(row, 12, precio.num(), money);
        wb.number(row, 13, stock, money);
        wb.number(row, 14, sold, money);
        wb.number(row, 15, amount, money);
        // Days since the last movement up to the end of the range; a
        // product without movements has none.
        if (found && !xb::empty(fecha9.value()))
            wb.number(row, 16, static_cast<double>(r.to - fecha9.day()), money);
        else
            wb.text(row, 16, "", money);
        // The stock values multiply column 13's stock by CIF, unit cost and list price. Column 20
        // uses VAR77 at rate 2.
        wb.formula(row, 17, "_CELL(nrow1,3) * _CELL(nrow1,13)", money);
        wb.formula(row, 18, "_CELL(nrow1,11) * _CELL(nrow1,13)", money);
        wb.formula(row, 19, "_CELL(nrow1,12) * _CELL(nrow1,13)", money);
        wb.formula(row, 20, "VAR77 *_CELL(nrow1,8)*_CELL(nrow1,13)", money);
        ++NROW1;
    }
    // One blank row is left below the products. For example, products on rows 6–8 leave NROW1 at
    // 9, so the totals go on row 10 and _SUM covers rows 6 to 9.
    const int row = NROW1 + 1;
    NROW1 = row;
    wb.text(row, 10, "TOTALES ESTA LISTA:", {.font = bold, .border = xls::kAllEdges});
    // Rotation days and the per-unit columns are not totalled.
    for (int c : {13, 14, 15, 17, 18, 19, 20}) {
        const std::string n = std::to_string(c);
        wb.formula(row, c, "_SUM(6," + n + ",nrow1-1," + n + ")",
                   {.format = fMoney, .border = xls::kAllEdges});
    }
    // INV and the work table are closed before the page is finished. The movement tables are not
    // touched here.
    ws.close("INV");
    ws.close(kWorkAlias);
    wb.finishPage("&CLISTADO GERENCIA DE INVENTARIOS Con Costo $ &", "Realizado por Voruzav Morvali",
                  true);
}

void INFGEREN() {
    kit::CallFrame frame("INFGEREN");
    dialog(kTitle, false, [] { EXCEL(); });
}

// Initialising this namespace-scope constant runs the registration of the INFGEREN entry at static
// initialisation.
const bool registered = core::registerEntry("INFGEREN", INFGEREN);

}  // namespace
}  // namespace inventory::costtable
