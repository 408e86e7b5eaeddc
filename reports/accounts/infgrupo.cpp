// INFGRUPO: pending customer documents by customer sub-group and customer,
// with days overdue and the balance in national and foreign currency and
// revalued, totals per customer, sub-group and overall; customers shown in
// a colour by their situation. Copies the pending documents with their
// customer's sub-group into a work table first; writes "CXCGRUPO.XLS".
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
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"
#include "reports/accounts/infvenc.h"

namespace accounts::grupo {

using xb::Value;

namespace {

// The work table: the structure of QZFAC followed by the customer's
// sub-group, named with the user code; its tag is built anew every run.
core::CdxWorkTable workTable() {
    // The work table lives in a per-user path, so each user gets their own copy, and CREATEMPO
    // reopens it from w.path under the alias GFAC.
    core::CdxWorkTable w;
    w.path = core::perUserTable("QZGFAC99");
    w.alias = "GFAC";
    w.copyStructureOf = core::BD("QZFAC");
    // FAC_SUB is added after QZFAC's fields, so those fields keep positions 0 to n-1 in the work
    // table; the copy-by-position loop in CREATEMPO depends on this.
    w.structure = {{"FAC_SUB", 'C', 4, 0}};
    // Sorting by sub-group and then customer code keeps each sub-group's documents together, and
    // each customer's documents together within it; EXCEL's three nested loops detect their breaks
    // from this order.
    w.key = "FAC_SUB+FAC_CODCLI";
    w.tag = "QZGFAC1";
    w.rebuildIndex = true;
    return w;
}

// CREATEMPO: the pending documents of QZFAC, in natural order, each with
// its customer's sub-group.
void CREATEMPO() {
    kit::CallFrame frame("CREATEMPO");
    const core::CdxWorkTable w = workTable();
    // The work table is opened before FAC and CLI, and each run fills it anew from QZFAC.
    dbf::Table& tem = w.open();
    // FAC is opened with order 0 so the scan follows record order; CLI is opened with order 1 so a
    // seek on the customer code can find the sub-group.
    dbf::Table& fac = core::useTable("FAC", core::BD("QZFAC"), 0);
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    // n counts only QZFAC's fields, so the copy loop never writes into FAC_SUB, which is set
    // separately below.
    const int n = fac.fieldCount();
    dbf::Field estado = fac.field("FAC_ESTADO"), codcli = fac.field("FAC_CODCLI");
    dbf::Field sub = tem.field("FAC_SUB"), cliSub = cli.field("CLI_SUB");
    for (fac.goTop(); !fac.eof(); fac.skip()) {
        // Only documents whose state is exactly "P" are copied; every other state is left out of
        // the report.
        if (estado.str() != "P") continue;
        tem.append();
        tem.lockRecord();
        for (int i = 0; i < n; ++i) tem.put(i, fac.get(i));
        // A document whose customer is not in QZCLI still gets copied, with an empty sub-group.
        sub.put(cli.seek(codcli.value()) ? cliSub.value() : Value::text(""));
    }
    // The index is built after every row has been appended, so the tag covers all the copied
    // documents.
    w.index();
    auto& ws = dbf::workspace();
    // Closing all three areas and reopening only CLI, SUB and GFAC with order 1 gives EXCEL
    // exactly the areas it looks up by alias: GFAC in sub-group/customer order, CLI and SUB ready
    // for seeks by code. FAC is not reopened.
    for (const char* a : {"GFAC", "FAC", "CLI"}) ws.close(a);
    core::useTable("CLI", core::BD("QZCLI"), 1);
    core::useTable("SUB", core::BD("QZSUBGRU"), 1);
    core::useTable("GFAC", w.path, 1);
}

// How a customer's rows look, by its situation: A plain, S blue, I red. A
// customer of another situation, or missing, is shown as A.
struct Look {
    // 0 means no special format, which is the plain look used for situation A.
    int text = 0;   // format of the text and date cells
    int money = 0;  // format of the amounts
};

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // The customer-total formulas name NROW1 and NFILAP in their text, which matches the names
    // given to these counters.
    core::RowCounter NROW1("NROW1", 7), NFILAP("NFILAP", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    const int redMoney = xls::XLSFORMAT("[Red]#,##0.00;[Red]\\-#,##0.00");
    const int blueMoney = xls::XLSFORMAT("[blue]#,##0.00;[blue]\\-#,##0.00");
    const int red = xls::XLSFORMAT("[RED]");
    const int blue = xls::XLSFORMAT("[BLUE]");
    const int fTitle = xls::XLSFONT("Arial", 10, true);
    const int fBold = xls::XLSFONT("Arial", 8, true);
    const int fDetail = xls::XLSFONT("Arial", 8, false);

    dbf::Table& tem = dbf::workspace().area("GFAC");
    dbf::Table& cli = dbf::workspace().area("CLI");
    dbf::Table& sub = dbf::workspace().area("SUB");
    // The foreign-currency rate comes from the dialog's "Valor M.Extr." field. INFGRUPO seeds that
    // field from CON_CAMBIO.
    const Value rate = core::slot("CRGO_C1");

    core::WorkbookSheet wb("CXCGRUPO.XLS");
    wb.widths({{1, 2.71}, {2, 8.86}, {3, 9.29}, {4, 4.86}, {5, 9.29}, {6, 4.86}, {7, 16.83},
               {8, 16.83}, {9, 16.83}});
    wb.header({.companyColumn = 1,
               .title = "Documentos (Cuentas por Cobrar) por Grupos",
               .dateColumn = 9,
               .date = Value::date(xb::date::today()),
               .params = {"Fecha de Emision Desde:  Todos Los Documentos Por Cobrar",
                          "Cuentas Por CxC  Al: " + xb::date::dtoc(core::slot("CRGO_C5").day()) +
                              " Moneda Extranjera: " + xb::alltrim(xb::str(rate)) +
                              "   Documentos:  " + core::slot("CRGO_C4").str()}},
              fTitle, fTitle, fDetail);

    dbf::Field fSub = tem.field("FAC_SUB"), fCodcli = tem.field("FAC_CODCLI"),
               fTipo = tem.field("FAC_TIPO"), fNumero = tem.field("FAC_NUMERO"),
               fFecha = tem.field("FAC_FECHA"), fDias = tem.field("FAC_DIAS"),
               fFechav = tem.field("FAC_FECHAV"), fNeto = tem.field("FAC_NETO"),
               fPagado = tem.field("FAC_PAGADO"), fCambio = tem.field("FAC_CAMBIO");
    dbf::Field cNombre = cli.field("CLI_NOMBRE"), cNomlic = cli.field("CLI_NOMLIC"),
               cSituac = cli.field("CLI_SITUAC"), sNombre = sub.field("SUB_NOMBRE");

    // A blank code after trimming means all sub-groups; otherwise only the one whose trimmed code
    // equals it.
    const std::string grupo = xb::alltrim(core::slot("CRGO_C2").str());
    bool listed = true;
    // With a sub-group chosen, the seek places the table on its first document. If the seek fails,
    // listed is false and the loop never runs, so the workbook gets only the header and a general
    // total of zeros.
    if (!grupo.empty())
        listed = tem.seek(core::slot("CRGO_C2"));
    else
        tem.goTop();
    // Days overdue are counted from this system date, not from the CRGO_C5 cut-off date shown in
    // the header.
    const xb::DayNumber fechasys = core::FECHASYS().day();

    double general[3] = {0, 0, 0};
    bool headsDone = false;
    while (listed && !tem.eof()) {
        const std::string code = fSub.str();
        // Once the chosen sub-group ends, this test skips every remaining record without writing
        // anything, all the way to the end of the table.
        if (!grupo.empty() && xb::alltrim(code) != grupo) {
            tem.skip();
            continue;
        }
        // The column heads are written only when the first sub-group is actually listed, so an
        // empty run has none.
        if (!headsDone) {
            wb.text(5, 9, "Pag: " + xb::str(Value::number(1)), {.font = fDetail});
            wb.heads2(6, 1,
                      {"TP", "Numero", "Fecha de", "D\xEC" "as", "Fecha de", "D\xEC" "as", "Monto",
                       "En Moneda", "Revaluado"},
                      {"", "Documento", "Emisi\xF3n", "Cred.", "Vencimiento", "Venc.", "Vencido",
                       "Extranjera", "Mon.Nacional"},
                      fBold);
            NROW1 = 7;
            headsDone = true;
        }
        // The sub-group: its head; a sub-group missing from the catalogue
        // shows an empty name.
        NROW1 += 2;
        // The name is converted from code page 850 to 1252 so the accented letters show correctly
        // in the workbook.
        const std::string subName = sub.seek(Value::text(code)) ? xb::cp::cp850To1252(sNombre.str()) : "";
        wb.text(NROW1 + 1, 2, "Grupo " + code + " " + subName, {.font = fTitle});
        double group[3] = {0, 0, 0};
        while (!tem.eof() && fSub.str() == code) {
            // The customer: its head, styled by its situation.
            const std::string codcli = fCodcli.str();
            const bool found = cli.seek(Value::text(codcli));
            // A customer missing from QZCLI is treated as situation A, so its rows are plain and
            // its head shows only the code.
            const std::string situac = found ? cSituac.str() : "A";
            const Look look = situac == "S"   ? Look{blue, blueMoney}
                              : situac == "I" ? Look{red, redMoney}
                                              : Look{0, fmt.money};
            NROW1 += 1;
            const std::string name =
                found ? xb::cp::cp850To1252(cNombre.str()) + " Nom Lic: " + xb::cp::cp850To1252(cNomlic.str())
                      : std::string();
            wb.text(NROW1 + 1, 1, "Cod", {.font = fBold, .format = look.text});
            wb.text(NROW1 + 1, 2, " " + codcli + " " + name, {.font = fBold, .format = look.text});
            // NFILAP keeps the row before the customer's head, so NFILAP+1 is where the
            // customer-total formula's range begins.
            NFILAP = NROW1;
            NROW1 += 1;
            double customer[3] = {0, 0, 0};
            const xls::Style centred{.font = fDetail, .format = look.text, .border = xls::kAllEdges,
                                     .align = xls::kCentre};
            const xls::Style money{.font = fDetail, .format = look.money, .border = xls::kAllEdges};
            while (!tem.eof() && fSub.str() == code && fCodcli.str() == codcli) {
                NROW1 += 1;
                const std::string tipo = fTipo.str();
                // Balance is the net amount less the amount paid, times the sign for the document
                // type. For example, neto 1000 and pagado 400 give 600 times that sign.
                const double balance = (fNeto.num() - fPagado.num()) * vencidos::signOf(tipo);
                // A document with no exchange rate (0) uses 1, so its foreign amount equals its
                // balance and there is no division by zero.
                const double cambio = fCambio.num() == 0 ? 1 : fCambio.num();
                // Nothing left to pay: nothing in foreign currency either.
                const double foreign = xb::round(balance, 2) == 0 ? 0 : balance / cambio;
                // For example, 200 in foreign currency at a rate of 5 gives 1000 revalued.
                const double revalued = foreign * rate.num();
                // Days are the system date minus the due date. They are negative for documents not
                // yet due.
                const double days = static_cast<double>(fechasys - fFechav.day());
                const int r = NROW1;
                wb.text(r, 1, tipo, centred);
                wb.text(r, 2, fNumero.str(), centred);
                wb.text(r, 3, xb::date::dtoc(fFecha.day()), centred);
                wb.cell(r, 4, fDias.value(), centred);
                wb.text(r, 5, xb::date::dtoc(fFechav.day()), centred);
                wb.number(r, 6, days, {.font = fDetail, .format = look.text, .border = xls::kAllEdges});
                wb.number(r, 7, balance, money);
                wb.number(r, 8, foreign, money);
                wb.number(r, 9, revalued, money);
                customer[0] += balance;
                customer[1] += foreign;
                customer[2] += revalued;
                // The record advances only here. Each enclosing loop re-checks eof and its own
                // key, so one skip can close the customer, the sub-group or the whole run.
                tem.skip();
            }
            NROW1 += 1;
            wb.text(NROW1, 4, "TOTAL CxC " + codcli, {.font = fBold, .format = look.text});
            // Trace: with the head at row 11, details at 12 and 13, and the total at 14, each
            // formula sums rows NFILAP+1 to NROW1-1, which is 11 to 13. Columns 7 to 9 of row 11
            // are empty.
            for (int c = 7; c <= 9; ++c)
                wb.formula(NROW1, c,
                           "_SUM(NFILAP+1," + std::to_string(c) + ",NROW1-1," + std::to_string(c) + ")",
                           {.font = fBold, .format = look.money});
            // The group and general totals are written as plain numbers from these running sums,
            // while the customer totals are written as formulas.
            for (int i = 0; i < 3; ++i) group[i] += customer[i];
        }
        NROW1 += 1;
        wb.text(NROW1 + 1, 2, "   TOTAL GRUPO " + subName, {.font = fTitle});
        for (int i = 0; i < 3; ++i) {
            wb.number(NROW1 + 1, 7 + i, group[i],
                      {.font = fTitle, .format = fmt.money, .border = xls::kAllEdges});
            general[i] += group[i];
        }
    }
    // The general total goes three rows below the last group total.
    const int g = NROW1 + 4;
    wb.text(g, 3, "TOTAL GENERAL CxC", {.font = fTitle, .align = xls::kCentre});
    for (int i = 0; i < 3; ++i)
        wb.number(g, 7 + i, general[i], {.font = fBold, .format = fmt.money, .border = xls::kAllEdges});
    return wb.finish("Cuneta por Cobrar Por Grupo en  Excel", "Realizado por KVR", true);
}

// "Salida a &Excel": the work table, the workbook, then every table closed.
void SALIDA() {
    // CREATEMPO must run first. It builds GFAC and opens the GFAC, CLI and SUB areas that EXCEL
    // looks up by alias.
    CREATEMPO();
    EXCEL();
    auto& ws = dbf::workspace();
    // CONF, opened by INFGRUPO to read the exchange rate, is closed here along with the report's
    // tables.
    for (const char* a : {"GFAC", "CLI", "SUB", "CONF"}) ws.close(a);
}

// GRUPOVAL(1): the sub-group code; always accepted.
core::FieldCheck GRUPOVAL() {
    core::ValidatorRules s;
    s.table = "QZSUBGRU";
    s.alias = "SUB";
    s.codeField = "SUB_CODIGO";
    s.pickType = "SGRU";
    s.labelFrom = "El Grupo: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Grupoi";
    // A blank code, or declining the catalogue, is accepted at both ends, so the field can be left
    // empty to mean all sub-groups.
    s.blankFrom = s.blankTo = core::ValidatorRules::Blank::Accept;
    s.declineAcceptsFrom = s.declineAcceptsTo = true;
    s.copyFoundFrom = s.copyFoundTo = false;
    return core::CodeValidator(s).fieldCheck();
}

}  // namespace

void INFGRUPO() {
    kit::CallFrame frame("INFGRUPO");
    xb::PrivateFrame vars;
    // CONF is opened with order 0 only to read CON_CAMBIO. It stays open until SALIDA closes it.
    dbf::Table& con = core::useTable("CONF", core::DIR4() + "CONFIG.QZ", 0);
    core::setSlot("CRGO_C1", con.get("CON_CAMBIO"));
    // Four blanks, the width of FAC_SUB, so the seek in EXCEL compares keys of the same length.
    core::setSlot("CRGO_C2", Value::text(std::string(4, ' ')));
    // This date is only printed in the header as the "Al:" date.
    core::setSlot("CRGO_C5", Value::date(xb::date::today()));
    core::setSlot("CRGO_C4", Value::text("Todos (*) "));

    const double k = core::dialog_layout::kK;
    core::ParamDialog dlg("Lista de CxC Por Grupos");
    dlg.criterion(core::critField("Valor M.Extr.", "99999.9999").fixedWidth(k * 0.55 * 9));
    dlg.criterion(core::critField("Grupo", "@!").fixedWidth(k * 0.55 * 4).check(GRUPOVAL()));
    // Only the workbook button produces output; this report has no printed listing.
    dlg.buttons({core::workbookButton([] { SALIDA(); }), core::exitButton(), core::criterionButton()});
    dlg.run();
}

namespace {
// Registration happens during static initialisation, so the entry can be reached by its name.
const bool registered = core::registerEntry("INFGRUPO", INFGRUPO);
}  // namespace

}  // namespace accounts::grupo
