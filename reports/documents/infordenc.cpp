// INFORDENC: the register of purchase orders by date, with the supplier, its tax id and the order's
// amounts, written to the workbook "ORDENCO.xls".
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace documents::infordenc {

using xb::Value;

namespace {

using core::dtoc;

// EXCEL: the orders from the start date on, those passing the filter.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 starts at 5, right under the head row 4. NROW stays 0, so "nrow+NC13-1" is simply the
    // last data row.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 5);
    // Empty dates take the working date's month before the filter text, which reads cRgo_I1 and
    // cRgo_F1, is compiled.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    core::FilterText filter;
    // Comparing dtos strings orders the dates by year, month and day.
    filter.add("DTOS(ORC->FAC_FECHA) >= DTOS(cRgo_I1) .and. DTOS(ORC->FAC_FECHA) <= DTOS(cRgo_F1)");
    filter.addIf(!xb::empty(core::slot("CRGO_C1")), " ORC->FAC_ESTADO   == cRgo_C1");
    const xb::BlockPtr BLOQ = filter.compile();

    dbf::Table& cli = core::useTable("CLI", core::BD("QZPRO"), 1);
    dbf::Table& orc = core::useTable("ORC", core::BD("QZORDC"), 4);
    // The soft seek starts at the first order on or after the start date. The loop then runs to
    // the end of the table, and the filter drops the orders past CRGO_F1.
    orc.seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())), true);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    const int fCompany = font[0], fTitle = font[1], fSmall = font[2], fCentury = font[3],
              fCenturyBold = font[4];
    core::WorkbookSheet wb("ORDENCO.xls");
    wb.widths({{1, 2.29}, {2, 9.29}, {3, 11.29}, {4, 27.0}, {5, 9.86}, {6, 12.43}, {7, 12.29},
               {8, 12.29}, {9, 1.29}});
    wb.header({.companyColumn = 2,
               .title = "Orden de Compras ORDENADO POR FECHA",
               .dateColumn = 8,
               .date = core::FECHASYS(),
               .params = {"Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " +
                          dtoc(core::slot("CRGO_F1"))},
               .paramsColumn = 2},
              fCompany, fTitle, fSmall);
    wb.heads1(4, 1, {"Sec.", "Fecha", "Nro ORDEN.", "NOMBRE O RAZON SOCIAL", "R.I.F", "ORDEN + IMPTOS",
                     "BASE", "IMPUESTO", "E"},
              fCentury);

    dbf::Field fFecha = orc.field("FAC_FECHA"), fNumero = orc.field("FAC_NUMERO"),
               fCodcli = orc.field("FAC_CODCLI"), fNeto = orc.field("FAC_NETO"),
               fBruto = orc.field("FAC_BRUTO"), fImpto = orc.field("FAC_IMPTO"),
               fEstado = orc.field("FAC_ESTADO");
    dbf::Field cNombre = cli.field("CLI_NOMBRE"), cRif = cli.field("CLI_RIF");
    const xls::Style centred{.font = fCenturyBold, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fCenturyBold, .border = xls::kAllEdges};
    const xls::Style money{.font = fCenturyBold, .format = fmt.money, .border = xls::kAllEdges};
    int sec = 0;
    for (; !orc.eof(); orc.skip()) {
        NROW = 0;
        if (!core::passes(BLOQ)) continue;
        // The supplier comes from QZPRO, opened under the alias CLI. A missing supplier puts
        // placeholder texts in columns 4 and 5.
        const bool found = cli.seek(fCodcli.value());
        const int r = NC13;
        // Only orders that pass the filter get a sequence number, so the numbers have no gaps.
        wb.number(r, 1, ++sec, centred);
        wb.text(r, 2, dtoc(fFecha.value()), centred);
        wb.text(r, 3, fNumero.str(), centred);
        wb.text(r, 4, found ? xb::cp::cp850To1252(cNombre.str()) : "NO EXISTE EL CLIENTE", plain);
        wb.text(r, 5, found ? cRif.str() : "NO TIENE RIF", plain);
        wb.number(r, 6, fNeto.num(), money);
        wb.number(r, 7, fBruto.num(), money);
        wb.number(r, 8, fImpto.num(), money);
        wb.text(r, 9, fEstado.str(), plain);
        ++NC13;
    }
    // The totals sit one blank row below the last order, and each sum covers rows 5 to NC13 - 1.
    const int t = NC13 + 1;
    wb.text(t, 5, "Totales..:", {.font = fCenturyBold, .border = xls::kAllEdges});
    const xls::Style total{.font = fCentury, .format = fmt.money, .border = xls::kAllEdges};
    wb.formula(t, 6, "_SUM(5,6,nrow+NC13-1,6)", total);
    wb.formula(t, 7, "_SUM(5,7,nrow+NC13-1,7)", total);
    wb.formula(t, 8, "_SUM(5,8,nrow+NC13-1,8)", total);
    wb.pageBreak(NROW);
    wb.finish("Orden de Compras en  Excel", "Realizado por KVR", false);
}

void INFORDENC() {
    kit::CallFrame frame("INFORDENC");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // A single blank criterion trims to empty, so no status condition is added unless a status is
    // typed. The dialog checks a typed status with memberOf over "APC".
    core::setSlot("CRGO_C1", Value::text(" "));

    core::ParamDialog dlg("Listado Orden de Compras Ordenado Por Fecha");
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Estado:", "@!").check(core::memberOf("APC")));
    // The accept button and the workbook button both build the same sheet.
    dlg.buttons({core::accept([] { EXCEL(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); })});
    dlg.run();
}

const bool registered = core::registerEntry("INFORDENC", INFORDENC);

}  // namespace

}  // namespace documents::infordenc
