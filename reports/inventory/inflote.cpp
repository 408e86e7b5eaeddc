// INFLOTE: lots with their expiry ("LOTV.xls"): per product and lot, the
// expiry date from QZLOTES, the days from the end of the range to it, the
// balance before the range, the entries and exits in it and the final
// balance; optionally only lots expiring within a number of days.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/inventory/infsaldo.h"

namespace inventory::saldos {

namespace {

using xb::Value;

const char* const kTitle = "Informe de Lotes Con Fecha Vencimiento";

// TABLALOT + the user code, in the data root: one row per product and lot.
core::NtxWorkTable workTable() {
    // Rows are found by code and lot during the scan, but the file is indexed on CODIGO alone.
    // This is enough to print a product's lots together.
    return core::NtxWorkTable{.name = "TABLALOT" + core::USU(),
                              .place = core::WorkPlace::Root,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"SALDO_INI", 'N', 16, 2},
                                            {"SALDO_FIN", 'N', 16, 2},
                                            {"CONTAMOV", 'N', 16, 2},
                                            {"GRUPO", 'C', 6, 0},
                                            {"MARCA", 'C', 6, 0},
                                            {"LOTES", 'C', 15, 0},
                                            {"ENTRA", 'N', 13, 2},
                                            {"SALE", 'N', 13, 2},
                                            {"FECHALOT", 'D', 8, 0},
                                            {"DIASLOT", 'N', 15, 0}},
                              .key = "CODIGO"};
}

// These positions follow the order of the structure's fields and must be kept in step with it.
enum { CODIGO, SALDO_INI, SALDO_FIN, CONTAMOV, GRUPO, MARCA, LOTES, ENTRA, SALE, FECHALOT, DIASLOT };

struct Product {
    std::string descri, marca;
};

// Loads products and lot expiries into memory and scans QZMOVI once into one work row per product
// and lot. It then reads the table in code order and writes the rows that pass the code, group and
// brand ranges, have movements in the range, and meet the day limit.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::fillEmptyDates(1, core::MonthOf::Today);
    auto& ws = dbf::workspace();
    const LineTests tests = LineTests::fromSlots();
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    auto bound = [](const char* s) { return xb::alltrim(core::slot(s).str()); };
    // The lot range filters movement lines during the scan. The code, group and brand ranges
    // filter work rows only when they are written.
    const std::string codeFrom = bound("CRGO_I2"), codeTo = bound("CRGO_F2"), groupFrom = bound("CRGO_I3"),
                      groupTo = bound("CRGO_F3"), brandFrom = bound("CRGO_I4"), brandTo = bound("CRGO_F4"),
                      lotFrom = bound("CRGO_I5"), lotTo = bound("CRGO_F5");
    // A limit of zero lists every lot; INFLOTE starts it at 0.
    const double maxDays = core::slot("CRGO_C4").num();

    std::unordered_map<std::string, Product> products;
    {
        dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 0);
        dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
                   marca = inv.field("INV_CODMAR");
        // For a repeated trimmed code, emplace keeps the first record.
        for (inv.goTop(); !inv.eof(); inv.skip())
            products.emplace(xb::trim(codigo.raw()), Product{descri.str(), marca.str()});
    }
    // The lots' expiry dates by warehouse + product + lot, as QZLOTES's
    // order 1 is sought.
    std::unordered_map<std::string, xb::DayNumber> expiry;
    {
        dbf::Table& lot = core::useTable("LOT", core::BD("QZLOTES"), 0);
        dbf::Field alm = lot.field("LOT_ALMACE"), cod = lot.field("LOT_CODIGO"), lts = lot.field("LOT_LOTES"),
                   ven = lot.field("LOT_FCHVEN");
        // The key is the three raw fields joined and trimmed as a whole, so inner padding stays.
        // The scan must build its lookup key the same way. For repeated keys the first expiry read
        // is kept.
        for (lot.goTop(); !lot.eof(); lot.skip())
            expiry.emplace(xb::trim(std::string(alm.raw()) + std::string(cod.raw()) + std::string(lts.raw())),
                           ven.day());
        ws.close("LOT");
    }

    const core::NtxWorkTable w = workTable();
    {
        dbf::Table& t = w.create();
        core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
        dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
        const core::MoveLine l(mov);
        // Without a lot from-code, lines with no lot are dropped; with one, the lot range decides.
        const bool byLot = !lotFrom.empty();
        for (mov.goTop(); !mov.eof(); mov.skip()) {
            const std::string lot = xb::alltrim(l.lotes.str());
            if (!byLot && lot.empty()) continue;
            if (!inRange(lot, lotFrom, lotTo)) continue;
            if (!tests.operation(l) || !tests.warehouseOk(l)) continue;
            if (tests.all() && core::tiedInvoiceLineAny(l)) continue;
            const xb::DayNumber d = l.date();
            const double q = l.signedQty();
            const std::string code = xb::alltrim(l.codigo.str());
            // The separator keeps product "AB" with lot "1" apart from product "A" with lot "B1".
            if (!rows.row(code + '\x01' + lot, {static_cast<double>(d), mov.recno()})) {
                rows.put(CODIGO, l.codigo.value());
                rows.put(LOTES, l.lotes.value());
                const auto p = products.find(l.code());
                rows.put(MARCA, Value::text(p == products.end() ? std::string() : p->second.marca));
            }
            // For example, with a range of the 1st to the 31st: a line of −3 on a day before the
            // 1st adds −3 to both SALDO_INI and SALDO_FIN. A line of +10 on the 15th adds 10 to
            // SALDO_FIN, a movement to CONTAMOV and its quantity to ENTRA.
            rows.add(SALDO_FIN, q);
            if (d < from) rows.add(SALDO_INI, q);
            if (d >= from && d <= to) {
                rows.add(CONTAMOV, 1);
                rows.add(l.enters() ? ENTRA : SALE, l.qty());
            }
            // The last counted line decides the group and the expiry; a
            // lot without its record has neither date nor days.
            rows.putLast(GRUPO, l.grupo.raw());
            const auto e = expiry.find(xb::trim(std::string(l.almace.raw()) + std::string(l.codigo.raw()) +
                                                std::string(l.lotes.raw())));
            // An expiry of day 0 counts as no date.
            if (e != expiry.end() && e->second != 0) {
                rows.putLast(FECHALOT, Value::date(e->second));
                // The days are the expiry minus the end of the range. For example, an expiry 10
                // days after it gives 10, and an expiry 4 days before it gives −4.
                rows.putLast(DIASLOT, Value::number(static_cast<double>(e->second - to)));
            } else {
                rows.putLast(FECHALOT, Value::emptyDate());
                rows.putLast(DIASLOT, Value());
            }
        }
        ws.close("MOV");
        rows.flush();
    }
    dbf::Table& t = w.index();

    // The first data row is NC13 + NROW = 6, and NC13 grows by one per printed row.
    core::RowCounter NROW("NROW", 5), NC13("NC13", 1);
    const auto fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int bold = font[0], detail = font[2], detailBold = font[3];

    core::WorkbookSheet wb("LOTV.xls");
    wb.widths({{1, 3.29}, {2, 9.29}, {3, 9.29}, {4, 9.29}, {5, 11.57}, {6, 40.71}, {7, 10.57}, {8, 10.57},
               {9, 10.57}, {10, 10.57}});
    wb.text(1, 1, core::EMPRESA(), {.font = bold});
    wb.text(1, 7, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = detail, .align = xls::kAlignRight});
    wb.text(2, 7, "Hora :" + xb::time(), {.font = detail, .align = xls::kAlignRight});
    wb.text(2, 1, "Saldos de Movimientos de Productos. ( " + core::slot("CRGO_C2").str() + " )", {.font = bold});
    wb.text(3, 1, "Desde: " + xb::date::dtoc(from) + " Hasta: " + xb::date::dtoc(to), {.font = detailBold});
    wb.text(3, 6, "Detalle Reporte", {.font = bold});
    wb.heads2(4, 1,
              {"Sec.", "Grupo", "Marca", "Lotes", "Codigo", "Decripcion del", "Vencimiento", "Dias", "Saldo",
               "Entrada", "Salida", "Saldo"},
              {"", "", "", "", "Producto", "Producto", "Lote", "Lote", "Anterior", "Inventario", "Inventario",
               "Final"},
              bold);

    const xls::Style cell{.font = detail, .format = fmt.money, .border = xls::kAllEdges};
    dbf::Field codigo = t.field("CODIGO"), ini = t.field("SALDO_INI"), fin = t.field("SALDO_FIN"),
               conta = t.field("CONTAMOV"), grupo = t.field("GRUPO"), marca = t.field("MARCA"),
               lotes = t.field("LOTES"), entra = t.field("ENTRA"), sale = t.field("SALE"),
               fechalot = t.field("FECHALOT"), diaslot = t.field("DIASLOT");
    int seq = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        // Lots without a movement inside the range are not listed, even with a balance.
        if (conta.num() <= 0) continue;
        const std::string code = codigo.str();
        if (!inRange(code, codeFrom, codeTo) || !inRange(grupo.str(), groupFrom, groupTo) ||
            !inRange(marca.str(), brandFrom, brandTo))
            continue;
        const bool known = fechalot.day() != 0;
        // With a limit of 30, lots at 45 days are dropped and lots at 12 or −5 days stay. Lots
        // with no expiry always stay.
        if (maxDays != 0 && known && diaslot.num() > maxDays) continue;
        const auto p = products.find(xb::trim(code));
        const int row = NC13 + NROW;
        wb.number(row, 1, ++seq, cell);
        wb.text(row, 2, grupo.str(), cell);
        wb.text(row, 3, marca.str(), cell);
        wb.text(row, 4, lotes.str(), cell);
        wb.text(row, 5, code, cell);
        wb.text(row, 6, p == products.end() ? std::string() : xb::cp::cp850To1252(p->second.descri), cell);
        wb.text(row, 7, known ? xb::date::dtoc(fechalot.day()) : std::string(),
                {.font = detail, .border = xls::kAllEdges, .align = xls::kAlignRight});
        // Lots at or past expiry show their days in bold.
        const bool expired = known && diaslot.num() <= 0;
        if (known)
            wb.number(row, 8, diaslot.num(),
                      {.font = expired ? bold : detail, .format = fmt.count, .border = xls::kAllEdges});
        else
            wb.cell(row, 8, Value(), {.font = detail, .format = fmt.count, .border = xls::kAllEdges});
        wb.number(row, 9, ini.num(), cell);
        wb.number(row, 10, entra.num(), cell);
        // SALE is printed negated.
        wb.number(row, 11, -sale.num(), cell);
        wb.number(row, 12, fin.num(), cell);
        ++NC13;
    }
    // For example, with 3 rows printed, NC13 is 4 and the total goes on row 11. The sums cover
    // rows 6 to 9, which includes the first blank row.
    const int row = NC13 + NROW + 2;
    wb.text(row, 6, "TOTALES....", {.font = bold, .border = xls::kAllEdges});
    const xls::Style total{.font = detailBold, .format = fmt.money, .border = xls::kAllEdges};
    for (int c = 9; c <= 12; ++c)
        wb.formula(row, c, "_SUM(6," + std::to_string(c) + ",nrow+NC13," + std::to_string(c) + ")", total);
    wb.finish("Lotes Vencidos  en  Excel", "Realizado por KVR", false);
    ws.close(w.alias());
}

void INFLOTE() {
    kit::CallFrame frame("INFLOTE");
    xb::PrivateFrame vars;
    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    core::ParamDialog dlg(kTitle, o);
    cardRanges(dlg);
    // These slots are set before the criteria that show them. CRGO_C4 at 0 means no day limit
    // until one is typed.
    core::setSlot("CRGO_C1", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(3, ' ')));
    core::setSlot("CRGO_C3", Value::text(std::string(3, ' ')));
    core::setSlot("CRGO_C4", Value::number(0));
    dlg.criterion(warehouseCriterion());
    dlg.criterion(core::critCombo("Operacion", operationItems(), 7.8, 8.8)
                      .titleOnChange("Saldo de Movimientos de Producto : "));
    dlg.criterion(ioTypeCriterion());
    dlg.criterion(core::critField("Menor igual a:", "999999"));
    // Both "&Aceptar" and "&Salida a Excel" run EXCEL, so either one produces the workbook.
    dlg.buttons({core::accept([] { EXCEL(); }), core::exitButton("&Salir"), core::rangeButton("&Rango"),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }, "&Salida a Excel"),
                 core::printerButton()});
    dlg.run();
}

// Initialising this constant registers INFLOTE at static initialisation.
const bool registered = core::registerEntry("INFLOTE", INFLOTE);

}  // namespace

}  // namespace inventory::saldos
