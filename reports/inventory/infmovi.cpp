// INFMOVI: the stock card ("MOVI.xls"): per product its balance before a
// date range, every line of the range with its operation and a running
// balance, the balance at the end of the range and the current balance;
// optionally for one kind of operation, one warehouse and one customer.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/validate.h"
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

const char* const kTitle = "Movimientos de Productos";

// TABLAMO + the user code: one row per product.
core::NtxWorkTable workTable() {
    // The field order here must stay in step with the enum below, because rows.put and rows.add
    // address fields by that position.
    return core::NtxWorkTable{.name = "TABLAMO" + core::USU(),
                              .place = core::WorkPlace::Temp,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"SALDO_INI", 'N', 16, 2},
                                            {"SALDO_FIN", 'N', 16, 2},
                                            {"CONTAMOV", 'N', 16, 2},
                                            {"GRUPO", 'C', 6, 0},
                                            {"MARCA", 'C', 6, 0},
                                            {"CLIMOV", 'C', 8, 0}},
                              .key = "CODIGO",
                              .deleteFirst = true};
}

// Positions of the TABLAMO fields as listed in workTable(); reordering one without the other
// writes values into the wrong columns.
enum { CODIGO, SALDO_INI, SALDO_FIN, CONTAMOV, GRUPO, MARCA, CLIMOV };

// Product details from QZINV, keyed in EXCEL by trimmed code; cxgru is only handed to perUnitKind
// together with the grouped flag.
struct Product {
    std::string descri, marca;
    double cxgru = 0;
};

// The selection the fill and the card apply to a line.
struct Selection {
    // Every bound is read from the dialog slots once, when the Selection is built, so the fill and
    // the card scan apply the same values even if a slot changes later.
    LineTests tests = LineTests::fromSlots();
    xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    std::string codeFrom = xb::alltrim(core::slot("CRGO_I2").str());
    std::string codeTo = xb::alltrim(core::slot("CRGO_F2").str());
    std::string lotFrom = xb::alltrim(core::slot("CRGO_I5").str());
    std::string lotTo = xb::alltrim(core::slot("CRGO_F5").str());
    std::string customer = xb::alltrim(core::slot("CRGO_C4").str());

    // Lot, operation, "Tipo E/S", warehouse and customer tests.
    bool passes(const core::MoveLine& l) const {
        // Every line must pass the lot range, the operation and warehouse tests and, when a
        // customer is chosen, the customer test below.
        if (!inRange(xb::alltrim(l.lotes.str()), lotFrom, lotTo)) return false;
        if (!tests.operation(l) || !tests.warehouseOk(l)) return false;
        // With a customer chosen, a line with no customer code fails, as does a line whose origin
        // does not start with FAC, N/E or D/V; for example, origin "FAC00123" passes and
        // "AJU00123" fails.
        if (!customer.empty()) {
            const std::string cli = xb::alltrim(l.codcli.str());
            if (cli.empty() || !xb::textEquals(customer, cli)) return false;
            const std::string o = xb::left(l.origen.str(), 3);
            if (o != "FAC" && o != "N/E" && o != "D/V") return false;
        }
        return true;
    }
};

// One line of a card.
struct CardLine {
    // Copied as text so the card can be written after QZMOVI is closed.
    std::string docume, codcli, opcode, almace, grupo, lotes, usuari, tipo, unidad, asotip, asodoc;
    xb::DayNumber fecha = 0;
    double qty = 0;
    // enters puts the quantity in the entry column (12) or the exit column (13); tied draws the
    // operation in bold and repeats the previous balance instead of moving it.
    bool enters = false, tied = false;
};

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    // Empty date slots are filled before the Selection reads CRGO_I1 and CRGO_F1, so the defaults
    // are the ones applied.
    core::fillEmptyDates(1, core::MonthOf::Today);
    const Selection sel;
    auto& ws = dbf::workspace();

    std::string customerName;
    if (!sel.customer.empty()) {
        // The customer catalogue is opened in order 1 and searched with the untrimmed slot value;
        // on a miss the name stays empty and the sheet shows only the code.
        dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
        if (cli.seek(core::slot("CRGO_C4"))) customerName = xb::cp::cp850To1252(cli.field("CLI_NOMBRE").str());
        ws.close("CLI");
    }
    std::unordered_map<std::string, Product> products;
    {
        // The whole product table is loaded once; emplace keeps the first record when a trimmed
        // code repeats.
        dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 0);
        dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
                   marca = inv.field("INV_CODMAR"), cxgru = inv.field("INV_CXGRU");
        for (inv.goTop(); !inv.eof(); inv.skip())
            products.emplace(xb::trim(codigo.raw()), Product{descri.str(), marca.str(), cxgru.num()});
    }

    // The fill: QZMOVI once in record order on behalf of its date order.
    const core::NtxWorkTable w = workTable();
    {
        dbf::Table& t = w.create();
        core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
        dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
        const core::MoveLine l(mov);
        for (mov.goTop(); !mov.eof(); mov.skip()) {
            // The code range is tested before the selection, and lines outside it never reach the
            // work table.
            if (!inRange(xb::alltrim(l.codigo.str()), sel.codeFrom, sel.codeTo)) continue;
            if (!sel.passes(l)) continue;
            // When tests.all() holds, lines that core::countsInStock rejects are left out of every
            // balance.
            if (sel.tests.all() && !core::countsInStock(l)) continue;
            const xb::DayNumber d = l.date();
            const double q = l.signedQty();
            // row() returns false for a code not seen before, so code and brand are written once
            // per product; the date and record pair orders each line inside its product.
            if (!rows.row(l.codigo.raw(), {static_cast<double>(d), mov.recno()})) {
                rows.put(CODIGO, l.codigo.value());
                const auto p = products.find(l.code());
                rows.put(MARCA, Value::text(p == products.end() ? std::string() : p->second.marca));
            }
            rows.putLast(GRUPO, l.grupo.raw());
            rows.putLast(CLIMOV, l.codcli.raw());
            // SALDO_FIN sums every passing line whatever its date, SALDO_INI only lines before the
            // range, and CONTAMOV counts lines inside it; for example, +10 before, -3 inside and
            // +5 after give 10, 12 and 1.
            rows.add(SALDO_FIN, q);
            if (d < sel.from) rows.add(SALDO_INI, q);
            if (d >= sel.from && d <= sel.to) rows.add(CONTAMOV, 1);
        }
        ws.close("MOV");
        // Buffered rows must be flushed before the table is indexed.
        rows.flush();
    }
    // The index on CODIGO makes the listing below run in code order.
    dbf::Table& t = w.index();

    // The listed products, then their lines of the range from a second
    // plain scan (the sheet bounds how many there are).
    auto bound = [](const char* s) { return xb::alltrim(core::slot(s).str()); };
    const std::string groupFrom = bound("CRGO_I3"), groupTo = bound("CRGO_F3"),
                      brandFrom = bound("CRGO_I4"), brandTo = bound("CRGO_F4");
    dbf::Field wCodigo = t.field("CODIGO"), wIni = t.field("SALDO_INI"), wFin = t.field("SALDO_FIN"),
               wConta = t.field("CONTAMOV"), wGrupo = t.field("GRUPO"), wMarca = t.field("MARCA"),
               wClimov = t.field("CLIMOV");
    struct Listed {
        std::string codigo;
        double ini, fin;
    };
    std::vector<Listed> listed;
    for (t.goTop(); !t.eof(); t.skip()) {
        // Products with no line inside the range get no card.
        if (wConta.num() <= 0) continue;
        const std::string code = wCodigo.str();
        if (!inRange(code, sel.codeFrom, sel.codeTo) || !inRange(wGrupo.str(), groupFrom, groupTo) ||
            !inRange(wMarca.str(), brandFrom, brandTo))
            continue;
        // CLIMOV holds the customer written by putLast, and the product is listed only when it
        // matches the chosen customer.
        if (!sel.customer.empty() && !xb::textEquals(sel.customer, xb::alltrim(wClimov.str()))) continue;
        listed.push_back({code, wIni.num(), wFin.num()});
    }
    // The listed codes and balances are copied into memory first, so the work table can be closed
    // before QZMOVI is opened again.
    ws.close(w.alias());
    std::unordered_map<std::string, std::vector<CardLine>> card;
    // The card map is seeded with the listed codes only, so the second scan keeps lines of listed
    // products and skips the rest.
    for (const Listed& r : listed) card.emplace(xb::trim(r.codigo), std::vector<CardLine>{});
    {
        dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
        const core::MoveLine l(mov);
        for (mov.goTop(); !mov.eof(); mov.skip()) {
            const xb::DayNumber d = l.date();
            // The date test comes first and lets most lines be skipped without a map lookup.
            if (d < sel.from || d > sel.to) continue;
            const auto it = card.find(l.code());
            if (it == card.end() || !sel.passes(l)) continue;
            // tied is computed only when tests.all() holds; otherwise every line moves the
            // balance.
            it->second.push_back(CardLine{l.docume.str(), l.codcli.str(), core::operationCode(l),
                                          l.almace.str(), l.grupo.str(), l.lotes.str(), l.usuari.str(),
                                          l.tipo.str(), l.unidad.str(), l.asotip.str(), l.asodoc.str(), d,
                                          l.qty(), l.enters(),
                                          sel.tests.all() && core::tiedInvoiceLine(l)});
        }
        ws.close("MOV");
    }

    // Each sheet row is NC13 + NROW, starting from base 6, and the formula texts below are written
    // with these same two names.
    core::RowCounter NROW("NROW", 6), NC13("NC13", 0);
    const auto fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int bold = font[0], detail = font[2], detailBold = font[3];
    const std::string item = core::slot("CRGO_C2").str();
    // "G" is the default INFMOVI gives CRGO_C5, so quantities go through perUnitKind in grouped
    // form unless the user changes it.
    const bool grouped = xb::alltrim(core::slot("CRGO_C5").str()) == "G";

    core::WorkbookSheet wb("MOVI.xls");
    wb.widths({{1, 6.86}, {2, 6.86}, {3, 3.0}, {4, 19.71}, {5, 2.0}, {6, 3.43}, {7, 7.57}, {8, 8.0},
               {9, 1.57}, {10, 1.57}, {11, 3.86}, {12, 9.47}, {13, 9.47}, {14, 9.47}});
    wb.text(1, 1, core::EMPRESA(), {.font = bold});
    wb.text(1, 14, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = detail, .align = xls::kAlignRight});
    wb.text(2, 14, "Hora :" + xb::time(), {.font = detail, .align = xls::kAlignRight});
    wb.text(2, 1, "Movimientos de Productos. ( " + item + " )", {.font = bold});
    wb.text(3, 1, "Desde: " + xb::date::dtoc(sel.from) + " Hasta: " + xb::date::dtoc(sel.to),
            {.font = detailBold});
    wb.text(3, 5, "Detalle Reporte", {.font = bold});
    wb.heads2(4, 1,
              {"Numero", "Codigo", "Tip", "Decripcion de la", "Id", "Id", "Id", "Fecha", "Id", "U", "Unid.",
               "Entrada", "Salida", "Saldo"},
              {"Docume.", "", "Ope", "Operacion", "Al", "Gru", "Lote", "Ope.", "Us", "G", "Med.",
               "Inventario", "Inventario", "Unidades"},
              bold);
    if (!sel.customer.empty())
        wb.text(7, 1, "Cliente: " + core::slot("CRGO_C4").str() + " " + customerName,
                {.font = bold, .align = xls::kAlignLeft});

    const xls::Style headMoney{.font = bold, .format = fmt.money};
    const xls::Style cell{.font = detail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style cellBold{.font = detailBold, .format = fmt.money, .border = xls::kAllEdges};
    int seq = 0;
    for (const Listed& r : listed) {
        const std::string code = xb::trim(r.codigo);
        const auto pit = products.find(code);
        const Product p = pit == products.end() ? Product{} : pit->second;
        const std::string name = r.codigo + " " + xb::cp::cp850To1252(p.descri);
        // Each product starts three rows below the end of the previous one; the first header lands
        // on row 3 + 6 = 9.
        NC13 += 3;
        int row = NC13 + NROW;
        wb.text(row, 2, core::strWhole(static_cast<double>(++seq), 8), {.font = bold});
        wb.text(row, 3, name, {.font = bold});
        wb.text(row, 11, "  Saldo Anterior...:", {.font = bold});
        // The opening balance sits in column 14 of the header row, so the first line's formula can
        // read it from the row above.
        wb.number(row, 14, perUnitKind(r.ini, grouped, p.cxgru), headMoney);
        for (const CardLine& c : card[code]) {
            ++NC13;
            row = NC13 + NROW;
            wb.text(row, 1, c.docume, cell);
            wb.text(row, 2, c.codcli, cell);
            wb.text(row, 3, c.opcode, c.tied ? cellBold : cell);
            wb.text(row, 4, operationLabel(c.opcode, c.enters), cell);
            wb.text(row, 5, c.almace, cell);
            wb.text(row, 6, c.grupo, cell);
            wb.text(row, 7, c.lotes, cell);
            wb.text(row, 8, xb::date::dtoc(c.fecha), cell);
            wb.text(row, 9, c.usuari, cell);
            wb.text(row, 10, c.tipo, cell);
            wb.text(row, 11, c.unidad, cell);
            const double q = perUnitKind(c.qty, grouped, p.cxgru);
            if (c.enters) wb.number(row, 12, q, cell);
            else wb.cell(row, 12, Value(), cell);
            if (!c.enters) wb.number(row, 13, -q, cell);
            else wb.cell(row, 13, Value(), cell);
            // A tied line copies the balance above; any other line adds columns 12 and 13 to it,
            // and because exits are written as -q, a balance of 10 followed by an exit of 3
            // becomes 7.
            if (c.tied)
                wb.formula(row, 14, "_CELL(NC13+NROW-1,14)", cellBold);
            else
                wb.formula(row, 14, "_CELL(NC13+NROW-1,14)+(_CELL(NC13+NROW,13)+_CELL(NC13+NROW,12))", cell);
            wb.text(row, 15, c.asotip + " " + c.asodoc, {.font = detail});
        }
        ++NC13;
        row = NC13 + NROW;
        wb.text(row, 3, name, {.font = bold});
        wb.text(row, 10, "Saldo hasta : " + xb::date::dtoc(sel.to), {.font = bold});
        // The closing row copies the last running balance; a product with no lines copies its
        // opening balance.
        wb.formula(row, 14, "_CELL(NC13+NROW-1,14)", headMoney);
        wb.text(row + 1, 10, "Saldo Actual ", {.font = bold});
        // The current balance comes from SALDO_FIN, which includes lines dated after the range.
        wb.number(row + 1, 14, perUnitKind(r.fin, grouped, p.cxgru), headMoney);
    }
    wb.finish("Movimientos de Productos  en  Excel", "Realizado por KVR", false);
}

void INFMOVI() {
    kit::CallFrame frame("INFMOVI");
    xb::PrivateFrame vars;
    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    core::ParamDialog dlg(kTitle, o);
    cardRanges(dlg);
    // The slots are preset to blank texts of the field widths; CRGO_C4 holds the customer code
    // read by the Selection and by the sheet title.
    core::setSlot("CRGO_C1", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C3", Value::text(std::string(3, ' ')));
    core::setSlot("CRGO_C4", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_C5", Value::text("G"));
    dlg.criterion(warehouseCriterion());
    dlg.criterion(core::critCombo("Operacion", operationItems(), 7.8, 8.8)
                      .titleOnChange("Movimientos de Producto : "));
    dlg.criterion(ioTypeCriterion());
    // The customer field is checked through VENTANA_I with 8 before it is accepted.
    dlg.criterion(core::critField("Cliente.:", "").check(
        [](core::FieldCtx& c) { return core::VENTANA_I(8, c.slot, c.field); }));
    dlg.criterion(core::critField("Tipo", ""));
    // Both the accept button and the workbook button produce the same sheet through EXCEL.
    dlg.buttons({core::accept([] { EXCEL(); }), core::exitButton("&Salir"), core::rangeButton("&Rango"),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }, "&Salida a Excel"),
                 core::printerButton()});
    dlg.run();
}

// The entry is registered during static initialisation under the name INFMOVI.
const bool registered = core::registerEntry("INFMOVI", INFMOVI);

}  // namespace

}  // namespace inventory::saldos
