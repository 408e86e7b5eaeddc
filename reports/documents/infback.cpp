// INFBACK: pending sales orders ("Back001.xls"), the head of the backorder family; the other
// members (infbackc, infbackn, infbackslc, infpedi1) pass their own Member to run().
#include "reports/documents/infback.h"

#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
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

namespace documents::backorder {

using xb::Value;

// Both tables are checked on CLI_CODIGO, padded to 8 characters. A blank at either end of the
// range follows the Pick rule, and the question offers the catalog of the chosen party kind.
core::FieldCheck VCLI69(bool supplier) {
    core::ValidatorRules s;
    s.table = supplier ? "QZPRO" : "QZCLI";
    s.alias = supplier ? "PRO" : "CLI";
    s.codeField = "CLI_CODIGO";
    s.pickType = supplier ? "PRO" : "CLI";
    s.labelFrom = supplier ? "El Codigo del PROVEEDOR: " : "El Codigo del Cliente: ";
    s.question = supplier ? "\xBF" "Desea Seleccionar del Catalogo de PROVEEDOR?"
                          : "\xBF" "Desea Seleccionar del Catalogo de Cliente?";
    s.pad = 8;
    s.blankFrom = s.blankTo = core::ValidatorRules::Blank::Pick;
    return core::CodeValidator(s).fieldCheck();
}

namespace {

using core::dtoc;
std::string name1252(const std::string& s) { return xb::cp::cp850To1252(s); }

// The work table of a member: one row per pending document, keyed by its
// number; the tag orders the rows by party (by number in the flat list).
// Its fixed name takes the user code at the end.
core::CdxWorkTable workTable(const Member& m) {
    // The number and party code are 8 characters and the seller 4. Only the supplier variant has
    // the currency column.
    dbf::Structure st = {{m.numberField, 'C', 8, 0},
                         {m.dateField, 'D', 8, 0},
                         {"CODVEN", 'C', 4, 0},
                         {m.supplier ? "CODIGO_PRO" : "CODIGO_CLI", 'C', 8, 0}};
    if (m.supplier) st.push_back({"TIPOMONEDA", 'C', 10, 0});
    // The table lives under BD2 with the user code added to its name. It is always opened as DB2.
    return core::CdxWorkTable{.path = core::BD2(std::string(m.workTable) + core::USU()),
                              .alias = "DB2",
                              .structure = st,
                              .key = m.flat ? m.numberField
                                            : (m.supplier ? "CODIGO_PRO" : "CODIGO_CLI")};
}

// C_TABLA1: the pending headers of the range (and of the party given), one
// work row per trimmed document number (the last one read holds its data).
void C_TABLA1(const Member& m, dbf::Table& work) {
    // Every header is read. The date, status and party tests below decide which ones reach the
    // work table.
    dbf::Table& hdr = core::useTable(m.headerAlias, core::BD(m.headerTable), 1);
    dbf::Field hNumero = hdr.field("FAC_NUMERO"), hFecha = hdr.field("FAC_FECHA"),
               hEstado = hdr.field("FAC_ESTADO"), hCodcli = hdr.field("FAC_CODCLI"),
               hCodven = hdr.field("FAC_CODVEN");
    // An empty Field is used for customers. Every read or write of it is guarded by m.supplier.
    dbf::Field hTipmon = m.supplier ? hdr.field("FAC_TIPMON") : dbf::Field();
    dbf::Field wNumero = work.field(m.numberField), wFecha = work.field(m.dateField),
               wCodven = work.field("CODVEN"),
               wParty = work.field(m.supplier ? "CODIGO_PRO" : "CODIGO_CLI");
    dbf::Field wMoneda = m.supplier ? work.field("TIPOMONEDA") : dbf::Field();

    // Both ends of the date range are inclusive.
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    const std::string party = xb::alltrim(core::slot("CRGO_C1").str());
    // Rows by their whole trimmed number: "12" never takes the row of "123".
    core::WorkRows rows(work);
    for (hdr.goTop(); !hdr.eof(); hdr.skip()) {
        const xb::DayNumber fecha = hFecha.day();
        // Only headers whose status is exactly "P" are kept.
        if (fecha < from || fecha > to || hEstado.str() != "P") continue;
        // A blank criterion keeps every party. Otherwise the trimmed header party code must equal
        // the trimmed criterion.
        if (!party.empty() && !xb::textEquals(party, xb::alltrim(hCodcli.str()))) continue;
        const std::string numero = xb::alltrim(hNumero.str());
        // Positions on the number's row, found or added. The writes below always overwrite all of
        // its fields.
        rows.row(numero);
        wNumero.put(hNumero.value());
        wFecha.put(hFecha.value());
        wCodven.put(hCodven.value());
        wParty.put(hCodcli.value());
        if (m.supplier) wMoneda.put(hTipmon.value());
        // Releases the row after its writes, before the next header is read.
        work.unlock();
    }
    // The header table is closed once the work table is filled. EXCEL reads only the work table
    // and the line tables.
    dbf::workspace().close(m.headerAlias);
}

// TEMPORAL: the work table emptied and filled, its tag built when missing.
dbf::Table& TEMPORAL(const Member& m) {
    const core::CdxWorkTable w = workTable(m);
    dbf::Table& t = w.open();
    C_TABLA1(m, t);
    return w.index();
}

struct Fonts {
    int bold, detail, detailBold;
};

// Rows 1 to 3 of the sheet and the two head rows at `row`.
void heads(core::WorkbookSheet& wb, const Member& m, const Fonts& f, int row, bool repeat) {
    // Head styles: upper cells bold and centred with the upper border, lower cells with the lower
    // border. lowPlain has no font or alignment.
    const xls::Style up{.font = f.bold, .border = core::kHeadUpper, .align = xls::kCentre};
    const xls::Style low{.font = f.bold, .border = core::kHeadLower, .align = xls::kCentre};
    const xls::Style lowPlain{.border = core::kHeadLower};
    if (m.flat) {
        const char* upper[] = {"No", "N Orden", "CLIENTE.", "ITEM.", "DESCRIPCION.", "CANTIDA."};
        const char* lower[] = {"ORDEN", "Cliente", "", "", "PRODUCTOS", "ORDEN"};
        for (int i = 0; i < 6; ++i) {
            wb.text(row, 2 + i, upper[i], up);
            // In the flat list the first two lower heads use the plain lower border, and the rest
            // use the bold centred one.
            wb.text(row + 1, 2 + i, lower[i], i < 2 ? lowPlain : low);
        }
        return;
    }
    wb.text(row, 2, "CODIGO.", up);
    wb.text(row + 1, 2, "", lowPlain);
    wb.text(row, 3, "NOMBRE DEL PRODUCTO", up);
    wb.text(row + 1, 3, "", lowPlain);
    const char* upper[] = {"CANT.", "CANT.", "TOTAL CANT."};
    // Heads repeated after a party's subtotal show the member's own label in place of "PEDIDA".
    const char* lower[] = {repeat ? m.repeatHead : "PEDIDA", "FACTURADA", "X FACTURAR"};
    for (int i = 0; i < 3; ++i) {
        wb.text(row, 4 + i, upper[i], up);
        wb.text(row + 1, 4 + i, lower[i], low);
    }
}

// EXCEL: the sheet, from the work table in its tag order.
void EXCEL(const Member& m, dbf::Table& work) {
    kit::CallFrame frame("EXCEL");
    // NROW starts at 0 and is raised once per header cell below, ending at 5. With NC13 at 1, the
    // first body row is 6, just under the heads in rows 4 and 5.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 1);
    core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    // Only fonts 0, 2 and 3 of set A are used.
    const Fonts f{font[0], font[2], font[3]};

    core::WorkbookSheet wb(m.workbook);
    if (m.flat)
        wb.widths({{1, 0.42}, {2, 7.71}, {3, 8.29}, {4, 25.29}, {5, 10.0}, {6, 31.0}, {7, 11.29}});
    else
        wb.widths({{1, 0.42}, {2, 14.29}, {3, 36.71}, {4, 14.14}, {5, 14.14}, {6, 14.14}});
    // The header cells, each advancing NROW.
    wb.text(1, 2, core::EMPRESA(), {.font = f.bold});
    ++NROW;
    wb.text(1, 6, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f.detail});
    ++NROW;
    wb.text(2, 6, "Hora :" + xb::time(), {.font = f.detail});
    ++NROW;
    wb.text(2, 2, m.sheetTitle, {.font = f.bold});
    wb.text(3, 2, "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")),
            {.font = f.detailBold});
    ++NROW;
    wb.text(3, 4, "Detalle Reporte", {.font = f.bold});
    ++NROW;
    heads(wb, m, f, 4, false);

    auto& ws = dbf::workspace();
    // The alias is CLI even when the supplier table QZPRO is opened. The field names are the same
    // in both.
    dbf::Table& party = core::useTable("CLI", core::BD(m.supplier ? "QZPRO" : "QZCLI"), 1);
    dbf::Table& lines = core::useTable(m.lineAlias, core::BD(m.lineTable), 1);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Field pCodigo = party.field("CLI_CODIGO"), pNombre = party.field("CLI_NOMBRE");
    dbf::Field lModulo = lines.field("MOV_MODULO"), lCodcli = lines.field("MOV_CODCLI"),
               lDocume = lines.field("MOV_DOCUME"), lCodigo = lines.field("MOV_CODIGO"),
               lCanund = lines.field("MOV_CANUND"), lFactur = lines.field("MOV_FACTUR");
    dbf::Field iDescri = inv.field("INV_DESCRI");
    dbf::Field wNumero = work.field(m.numberField), wFecha = work.field(m.dateField),
               wParty = work.field(m.supplier ? "CODIGO_PRO" : "CODIGO_CLI");
    dbf::Field wMoneda = m.supplier ? work.field("TIPOMONEDA") : dbf::Field();

    const std::string criterion = xb::alltrim(core::slot("CRGO_C1").str());
    bool walk = true;
    work.goTop();
    // With a criterion, the party-ordered table is positioned on that party. The flat table is in
    // number order, so it is walked from the top instead.
    if (!criterion.empty() && !m.flat) walk = work.seek(Value::text(criterion));
    // This ends the walk once the party-ordered rows pass the criterion's party. In the flat list
    // it always passes.
    auto ofParty = [&] {
        return criterion.empty() || m.flat || xb::alltrim(wParty.str()) == criterion;
    };

    const xls::Style detail{.font = f.detail, .border = xls::kAllEdges};
    const xls::Style subtotal{.font = f.bold, .border = xls::kAllEdges};
    double ordered = 0, invoiced = 0, pending = 0;
    while (walk && !work.eof() && ofParty()) {
        const std::string numero = wNumero.str(), codigo = wParty.str();
        party.seek(Value::text(codigo));
        const std::string nombre = name1252(pNombre.str());
        // Lines are looked up by module, party code and document number joined. sameDocument stops
        // at the first line whose joined fields differ from this key.
        const std::string key = std::string(m.module) + codigo + numero;
        lines.seek(Value::text(key));
        auto sameDocument = [&] {
            return !lines.eof() && lModulo.str() + lCodcli.str() + lDocume.str() == key;
        };
        // The flat list writes one row per line, with no document heading and no subtotals.
        if (m.flat) {
            for (; sameDocument(); lines.skip()) {
                inv.seek(lCodigo.value());
                const int r = NC13 + NROW;
                wb.text(r, 2, numero, detail);
                wb.text(r, 3, pCodigo.str(), detail);
                wb.text(r, 4, name1252(pNombre.str()), detail);
                wb.text(r, 5, lCodigo.str(), detail);
                wb.text(r, 6, name1252(iDescri.str()), detail);
                wb.number(r, 7, lCanund.num(), detail);
                ++NC13;
            }
            work.skip();
            continue;
        }
        std::string heading;
        if (m.supplier)
            heading = " No.Documento: " + numero + " Tipo de Moneda: " + wMoneda.str() +
                      " Proveedor: " + xb::alltrim(nombre) + " FECHA:" + dtoc(wFecha.value());
        else
            heading = std::string(m.headingLabel) + numero + "  CLIENTE:  " + nombre + " FECHA:" +
                      dtoc(wFecha.value());
        wb.text(NC13 + NROW, 2, heading, {.font = f.bold});
        ++NC13;
        // Each line shows ordered, invoiced and still pending quantities. The same values add into
        // the party's running sums.
        for (; sameDocument(); lines.skip()) {
            inv.seek(lCodigo.value());
            const int r = NC13 + NROW;
            const double q = lCanund.num(), done = lFactur.num();
            wb.text(r, 2, lCodigo.str(), detail);
            wb.text(r, 3, name1252(iDescri.str()), detail);
            wb.number(r, 4, q, detail);
            wb.number(r, 5, done, detail);
            wb.number(r, 6, q - done, detail);
            ordered += q;
            invoiced += done;
            pending += q - done;
            ++NC13;
        }
        // The party code is taken before the skip, for the subtotal row written below.
        const std::string pcode = pCodigo.str();
        work.skip();
        // A subtotal follows the last document of each party, which the party order keeps
        // together. It also follows the end of the table or the first row outside the criterion.
        if (work.eof() || !ofParty() || wParty.str() != codigo) {
            ++NC13;
            const int r = NC13 + NROW;
            wb.text(r, 2, "Cod: " + pcode, subtotal);
            wb.text(r, 3, (m.supplier ? "PROVEEDOR: " : "Cliente: ") + nombre, subtotal);
            wb.number(r, 4, ordered, subtotal);
            wb.number(r, 5, invoiced, subtotal);
            wb.number(r, 6, pending, subtotal);
            ordered = invoiced = pending = 0;
            // With a subtotal in row 20, "Detalle Reporte" goes to row 23 and the repeated heads
            // to rows 24 and 25. The next document heading then lands in row 26.
            NC13 += 3;
            if (!work.eof() && ofParty()) {
                wb.text(NC13 + NROW, 4, "Detalle Reporte", {.font = f.bold});
                ++NROW;
                heads(wb, m, f, NC13 + NROW, true);
                ++NC13;
            }
        }
        // Leaves one blank row after each document's lines.
        ++NC13;
    }

    // The member's page header is used and the credit line is fixed. The three lookup tables are
    // closed afterwards.
    wb.finish(m.pageHeader, "Realizado por KVR", false);
    ws.close("CLI");
    ws.close(m.lineAlias);
    ws.close("INV");
}

// INF: the workbook action of the dialog.
void INF(const Member& m) {
    kit::CallFrame frame("INF");
    // Fills a blank date range first, so C_TABLA1 filters on real days.
    core::fillEmptyDates(1, core::MonthOf::Today);
    dbf::Table& work = TEMPORAL(m);
    EXCEL(m, work);
}

}  // namespace

// Runs the shared dialog for any member, such as the sales orders below. Every member keeps its
// slots in a private frame.
void run(const Member& m) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // The party criterion starts as 10 spaces. The dialog field limits it to 6 characters and
    // checks it with VCLI69.
    core::setSlot("CRGO_C1", Value::text(std::string(10, ' ')));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(m.title, o);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField(m.supplier ? "Cod de PROVEEDOR:" : "Cod de Cliente:", "")
                      .widthLimit(6)
                      .check(VCLI69(m.supplier)));
    // The lambda captures m by reference. This holds because the dialog runs and ends inside this
    // call.
    dlg.buttons({core::exitButton("&Salir    "), core::rangeButton("&Rango    "),
                 core::criterionButton("&Criterio "),
                 core::workbookButton([&m] { INF(m); }, "&Salida a Excel")},
                20);
    dlg.run();
}

namespace {

// Module "3" is the first part of the key that EXCEL uses to find the order lines in QZMOVIP.
const Member kPedidos{.title = "Backorder de Pedidos de Ventas",
                      .headerTable = "QZPEDV",
                      .headerAlias = "PED",
                      .lineTable = "QZMOVIP",
                      .lineAlias = "MOV",
                      .module = "3",
                      .workTable = "XPED",
                      .numberField = "NUMERO_PED",
                      .dateField = "FECHA_PED",
                      .workbook = "Back001.xls",
                      .sheetTitle = "Backorder de Pedidos de ventas.",
                      .pageHeader = "Backorder de Pedido de Ventas",
                      .repeatHead = "PEDIDIDA",
                      .headingLabel = " NUMERO PEDIDO: "};

void INFBACK() {
    kit::CallFrame frame("INFBACK");
    run(kPedidos);
}

// Registers the entry under its name during static initialisation.
const bool registered = core::registerEntry("INFBACK", INFBACK);

}  // namespace

}  // namespace documents::backorder
