// INFRPOZ1: the sales book whose lines are the fiscal printer's daily Z
// closings of a period (invoice and credit-note ranges, total, bases and
// taxes at the reduced and general rates, exempt sales), written to
// "REPOZ1.XLS" from both buttons.
#include <map>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/workbook.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace tax::rpoz1 {

using xb::Value;

namespace {

// SERIALIMP: the fiscal printer's serial number, the settings key SERIALIMP
// of section VIZADA (empty when not set).
std::string SERIALIMP() {
    // The default keeps the serial empty when the key is missing.
    core::Settings ini(dbf::path::resolve(core::kSettingsFile));
    return ini.Get("VIZADA", "SERIALIMP", Value::text("")).str();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 starts at 9, the first row below the three head rows 6 to 8.
    core::RowCounter NROW("NROW", 1), NROWACTIVIDAD("NROWACTIVIDAD", 1), NC13("NC13", 9);
    // TOTALX1X holds the current closing's line total, set for each written row.
    xb::rt().declareGlobal("TOTALX1X", Value::number(0));
    // Runs before the filter is built, so the date range it reads is already filled in.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    core::FilterText f;
    f.dateRange("FAC->CAJ_FCHZZZ", 1);
    // xBase EMPTY treats an all-blank string as empty, so the default eight blanks add no Z
    // condition; a typed number must equal CAJ_NUMZZZ exactly.
    f.addIf(!xb::empty(core::slot("CRGO_C1")), " FAC->CAJ_NUMZZZ   == cRgo_C1");
    const xb::BlockPtr filter = f.compile();
    dbf::Table& fac = core::useTable("FAC", core::BD1("REPORTZ"), 1);
    fac.goTop();
    const std::string serial = SERIALIMP();

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font =
        core::registerFonts({{"Arial", 14, true}, {"Arial", 12, true}, {"Arial", 8, false}});
    const int fBig = font[0], fTitle = font[1], fSmall = font[2];

    core::WorkbookSheet wb("REPOZ1.XLS");
    // Only columns 1 to 20 get a width; columns 21 to 29 keep the default.
    const double widths[] = {4.29, 10.86, 13.86, 21.86, 7.86, 8.29, 8.71, 8.43, 9.84, 9.84,
                             9.84, 9.84, 9.84, 9.84, 9.86, 4.84, 9.84, 9.84, 9.84, 4.29};
    for (int c = 1; c <= 20; ++c) wb.wb().Col(c, widths[c - 1]);
    wb.text(1, 2, core::EMPRESA(), {.font = fBig});
    wb.text(1, 11, "Fecha:" + xb::date::dtoc(core::FECHASYS().day()), {.font = fBig});
    wb.text(2, 2, "LIBRO DE VENTAS ORDENADO POR FECHA", {.font = fTitle});
    wb.text(2, 11, "Hora :" + xb::time(), {.font = fTitle});
    wb.text(3, 2, "RIF: " + core::NUMRIF() + " MAQUINA FISCAL SERIAL:" + serial, {.font = fSmall});
    wb.text(4, 3,
            "Desde: " + xb::date::dtoc(core::slot("CRGO_I1").day()) + " Hasta: " +
                xb::date::dtoc(core::slot("CRGO_F1").day()),
            {.font = fTitle});
    const xls::Style band{.font = fTitle, .border = xls::kBottom};
    // Row 5 labels the taxpayer and non-taxpayer column groups above the heads.
    wb.text(5, 21, "", band);
    wb.text(5, 22, "CONTRIBUYENTE", band);
    wb.text(5, 26, "NO CONTRIBUYENTE", band);

    // Heads of rows 6 to 8; "-" writes no cell.
    struct Head {
        const char* r6;
        const char* r7;
        const char* r8;
        int align8 = xls::kCentre;
    };
    const std::vector<Head> heads = {
        {"-", "-", "Oper"}, {"-", "-", "Fecha Factura"}, {"-", "-", "R.I.F"},
        {"-", "-", "Nombre O Raz\xF3n Social"}, {"Tipo", "de", "Vendedor"},
        {"-", "Registro", "Maquina"}, {"Fecha", "Comprobante", "Ret Iva"},
        {"Nro", "Comprobante", "Retenci\xF3n Iva"}, {"Nro Planilla", "Exportaci\xF3n", "(Forma D)"},
        {"-", "Nro", "Factura"}, {"-", "Nro", "Control"},
        {"-", "No.Fact", " Desde", xls::kAlignRight}, {"-", "Fiscal", "-Hasta", xls::kAlignLeft},
        {"-", "Nota", "Debito"}, {"-", "Nota", "Credito"}, {"-", "Tipo", "Trans"},
        {"Nro", "Factura", "Afectada"}, {"Total Ventas", "Incluyendo", "el Iva"},
        {"Electronico", "Base ", "Imponibles"}, {"-", "%", "Alicuota"},
        {"Electronico", "Impuesto", "IVA"}, {"-", "Base", "Imponibles"}, {"-", "%", "Alicuotas"},
        {"", "Impuesto", "IVA"}, {"-", "Ventas", "No Gravadas"}, {"-", "Base", "Imponibles"},
        {"-", "%", "Alicuotas"}, {"-", "Imp", "IVA"}, {"-", "IVA", "Retenido"}};
    for (int c = 1; c <= static_cast<int>(heads.size()); ++c) {
        const Head& h = heads[static_cast<std::size_t>(c - 1)];
        // Columns 19, 21 and 24 open bordered groups in row 6.
        const bool top = c == 19 || c == 21 || c == 24;
        if (std::string(h.r6) != "-")
            wb.text(6, c, h.r6, {.font = fSmall, .border = top ? xls::kTop : 0, .align = xls::kCentre});
        if (std::string(h.r7) != "-") wb.text(7, c, h.r7, {.font = fSmall, .align = xls::kCentre});
        // Row 8 is always written, each cell with its own alignment.
        wb.text(8, c, h.r8, {.font = fSmall, .border = xls::kBottom, .align = h.align8});
    }

    const xls::Style cell{.font = fSmall, .format = fmt.money};
    const xls::Style centred{.font = fSmall, .format = fmt.money, .align = xls::kCentre};
    const xls::Style right{.font = fSmall, .format = fmt.money, .align = xls::kAlignRight};
    // The closing's fields, bound once.
    std::map<std::string, dbf::Field> amounts;
    for (const char* n : {"CAJ_BIMVTA", "CAJ_BIMRED", "CAJ_BIMADI", "CAJ_BIMCRE", "CAJ_BIMRNC", "CAJ_BIADNC",
                          "CAJ_TIVAVE", "CAJ_TIVARE", "CAJ_TIVAAD", "CAJ_TIVANC", "CAJ_TIRENC", "CAJ_TIADNC",
                          "CAJ_TVTEXE"})
        amounts.emplace(n, fac.field(n));
    // at() throws for a name that was not bound above.
    auto num = [&](const char* name) { return amounts.at(name).num(); };
    dbf::Field fchzzz = fac.field("CAJ_FCHZZZ"), numzzz = fac.field("CAJ_NUMZZZ"),
               facdes = fac.field("CAJ_FACDES"), fachas = fac.field("CAJ_FACHAS"),
               credes = fac.field("CAJ_CREDES"), crehas = fac.field("CAJ_CREHAS");
    int n = 0;
    for (; !fac.eof(); fac.skip()) {
        if (!core::passes(filter)) continue;
        const int r = NC13;
        const Value fecha = fchzzz.value();
        // A missing or zero date leaves month 0 instead of converting an empty day.
        const int month = fecha.isDate() && fecha.day() != 0 ? xb::date::toYmd(fecha.day()).month : 0;
        // The sequence counts only closings that pass the filter.
        wb.text(r, 1, core::strWhole(++n, 3), centred);
        wb.text(r, 2, fecha.isDate() ? xb::date::dtoc(fecha.day()) : std::string(), centred);
        wb.text(r, 3, "", cell);
        wb.text(r, 4, "VENTAS DEL MES DE " + xb::upper(xb::mes(month)), cell);
        wb.text(r, 5, "-", cell);
        wb.text(r, 6, serial, cell);
        wb.text(r, 7, "", cell);
        wb.text(r, 8, "", cell);
        wb.text(r, 9, "0", centred);
        wb.text(r, 10, "", cell);
        wb.text(r, 11, numzzz.str(), cell);
        // The range's start is right-aligned after "FC:" and its end left-aligned in the next
        // column, so the two cells read as one "FC:from to".
        wb.text(r, 12, "FC:" + facdes.str(), right);
        wb.text(r, 13, fachas.str(), cell);
        wb.text(r, 14, "", cell);
        const std::string creditFrom = credes.str();
        // Without a first credit note the cell stays empty; otherwise the range is trimmed of
        // outer blanks.
        wb.text(r, 15,
                xb::empty(Value::text(creditFrom))
                    ? std::string()
                    : xb::alltrim("NC:" + creditFrom + " " + crehas.str()),
                cell);
        wb.text(r, 16, "01", cell);
        wb.text(r, 17, "0", centred);
        // Credit notes add like sales, as the table stores them.
        const double total = num("CAJ_BIMVTA") + num("CAJ_BIMRED") + num("CAJ_BIMADI") +
                             num("CAJ_BIMCRE") + num("CAJ_BIMRNC") + num("CAJ_BIADNC") +
                             num("CAJ_TIVAVE") + num("CAJ_TIVARE") + num("CAJ_TIVAAD") +
                             num("CAJ_TIVANC") + num("CAJ_TIRENC") + num("CAJ_TIADNC");
        xb::rt().set("TOTALX1X", Value::number(total));
        wb.number(r, 18, total, cell);
        // The reduced rate pairs sales and credit-note bases; CAJ_BIMADI, CAJ_TIVAAD and their
        // credit-note fields count only in the total.
        wb.number(r, 19, num("CAJ_BIMRED") + num("CAJ_BIMRNC"), cell);
        wb.text(r, 20, "10%", cell);
        wb.number(r, 21, num("CAJ_TIVARE") + num("CAJ_TIRENC"), cell);
        wb.number(r, 22, num("CAJ_BIMVTA") + num("CAJ_BIMCRE"), cell);
        wb.text(r, 23, "12%", cell);
        wb.number(r, 24, num("CAJ_TIVAVE") + num("CAJ_TIVANC"), cell);
        // The non-taxpayer base, tax and withheld-tax columns are written as fixed zeros.
        wb.number(r, 25, 0, cell);
        wb.number(r, 26, num("CAJ_TVTEXE"), cell);
        wb.text(r, 27, "", cell);
        wb.number(r, 28, 0, cell);
        wb.number(r, 29, 0, cell);
        ++NC13;
    }
    // One blank row separates the details from the totals, whose sums run from row 5 to the blank
    // row above.
    ++NC13;
    const xls::Style total{.font = fSmall, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(NC13, 17, "Totales..:", total);
    // Columns 23 and 27 get no sum.
    for (int c : {18, 19, 20, 21, 22, 24, 25, 26, 28, 29})
        wb.formula(NC13, c, "_SUM(5," + std::to_string(c) + ",NC13-1," + std::to_string(c) + ")", total);
    wb.pageBreak(NROW);
    wb.finishStart("&CLibro de Ventas&", "Realizado...Voruzav ", false);
    // True is returned whatever finishStart reports.
    return true;
}

}  // namespace

// Both the accept button and the workbook button run the same EXCEL, so each writes REPOZ1.XLS.
void INFRPOZ1() {
    kit::CallFrame frame("INFRPOZ1");
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    // The range and the Z number are reset on every run; CRGO_C1 is eight blanks to give the
    // edited field its width.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(std::string(8, ' ')));
    core::ParamDialog dlg("Libro de ventas Ordenado Por fecha segun Z");
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("No Z:", "@!"));
    dlg.buttons({core::accept([] { EXCEL(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }, "&Salida a Excel")});
    dlg.run();
}

namespace {
// Registration runs during static initialisation, filing the entry under the statutory books.
const bool registered = core::registerEntry("INFRPOZ1", INFRPOZ1, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::rpoz1
