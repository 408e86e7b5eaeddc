// INFLISPVP: price structure "LPVP.xls": the prices of levels A to E derive
// by formula from a price B typed into the sheet, per unit and per box.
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

// Column 4 is left empty so that price B can be typed into it. Levels A, C, D and E derive from it
// through the factors VAR1 to VAR4 declared just before, and the box prices multiply those unit
// prices by column 19.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const xb::BlockPtr filter = productFilter(true);
    // Rows start at 4, below the single head row. NROW1 advances only after a row is complete,
    // because the formulas name it to address their own row.
    core::RowCounter NROW1("NROW1", 4), NFILAP("NFILAP", 1), NC13("NC13", 0), NPAG("NPAG", 1);
    declarePriceFactors();
    xls::XLSFORMAT("#,##0");
    const int fMoney = xls::XLSFORMAT("#,##0.00");
    xls::XLSFORMAT("0.00");
    xls::XLSFORMAT("#,##0.00");
    const auto [big, bold, small] = registerSheetFonts();

    core::WorkbookSheet wb("LPVP.xls");
    wb.widths({{1, 8.57}, {2, 34.14}});
    wb.text(1, 1, core::EMPRESA(), {.font = big});
    wb.text(2, 1, "Lista de Precio     Valida " + xb::date::dtoc(xb::date::today()), {.font = big});
    wb.text(2, 9, "");
    const int all = xls::kAllEdges, upper = core::kHeadUpper;
    wb.text(3, 1, "CODIGO", {.font = bold, .border = all, .align = xls::kCentre});
    wb.text(3, 2, "DESCRIPCION", {.font = bold, .border = all, .align = xls::kCentre});
    // Levels A to H get unit heads in columns 3–10 and box heads in columns 11–18. Unit heads up
    // to column 9 get all edges; for example, i = 7 puts "PRECIO H UNI" in column 10 with the
    // upper head border.
    for (int i = 0; i < 8; ++i) {
        const std::string level(1, static_cast<char>('A' + i));
        wb.text(3, 3 + i, "PRECIO " + level + " UNI",
                {.font = bold, .border = 3 + i <= 9 ? all : upper, .align = xls::kCentre});
        wb.text(3, 11 + i, "PRECIO " + level + " CAJ",
                {.font = bold, .border = upper, .align = xls::kCentre});
    }
    wb.text(3, 19, "CANT X GRU", {.font = bold, .border = all});

    auto& ws = dbf::workspace();
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
                     cxgru = inv.field("INV_CXGRU");
    const xls::Style plain{.font = small, .format = fMoney, .border = xls::kAllEdges};
    const xls::Style centred{.font = small, .format = fMoney, .border = xls::kAllEdges,
                             .align = xls::kCentre};
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        if (!core::passes(filter)) continue;
        const int row = NROW1;
        wb.text(row, 1, codigo.str(), centred);
        wb.text(row, 2, xb::cp::cp850To1252(descri.str()), plain);
        // With VAR1 = 2 and B typed as 100, A is 50 and C is 200.
        wb.formula(row, 3, "_CELL(NROW1,4)/ VAR1", plain);
        wb.cell(row, 4, xb::Value(), {.font = small, .format = fMoney});
        wb.formula(row, 5, "_CELL(NROW1,4)* VAR1", plain);
        wb.formula(row, 6, "_CELL(NROW1,4)* VAR2*VAR3", plain);
        wb.formula(row, 7, "_CELL(NROW1,4)* VAR4", plain);
        for (int c = 8; c <= 10; ++c) wb.text(row, c, "", plain);
        // Column c takes unit column c − 8, so column 11 is A × quantity per group and column 15
        // is E × quantity per group.
        for (int c = 11; c <= 15; ++c)
            wb.formula(row, c, "_CELL(NROW1," + std::to_string(c - 8) + ")* _CELL(NROW1,19)", plain);
        for (int c = 16; c <= 18; ++c) wb.text(row, c, "", plain);
        wb.number(row, 19, cxgru.num(), plain);
        ++NROW1;
    }
    ws.close("INV");
    wb.finish("Produtos  en  Excel", "Realizado por KVR", true);
}

void INFLISPVP() {
    kit::CallFrame frame("INFLISPVP");
    dialog("ESTRUCTURA DE PRECIOS", true, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFLISPVP", INFLISPVP);

}  // namespace
}  // namespace inventory::costtable
