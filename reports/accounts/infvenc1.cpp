// INFVENC1: customer documents outstanding at a date F1, by customer, with
// the payments recorded up to that date (by payment-line date) or, when a
// second date F2 is given, up to F2 (by settlement date); written to the
// workbook "CXCFECHA.XLS" by both buttons.
#include <span>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/infvenc.h"

namespace accounts::venc1 {

using xb::Value;
namespace v = accounts::vencidos;

namespace {

// ---- code checks ------------------------------------------------------------------

core::FieldCheck EVALCLI58() { return core::CodeValidator(core::customerValidator()).fieldCheck(); }

// The seller check of this report: in both fields an unknown code that is
// not chosen is refused; a blank code opens the list at once; otherwise the
// field takes the code of the row the catalogue stands on.
core::FieldCheck EVALVE34() {
    core::ValidatorRules s = v::sellerRules();
    // A blank code in either field opens the seller list at once instead of being accepted as an
    // open bound.
    s.blankFrom = s.blankTo = core::ValidatorRules::Blank::Pick;
    s.declineAcceptsFrom = s.declineAcceptsTo = false;
    s.copyFoundFrom = s.copyFoundTo = true;
    return core::CodeValidator(s).fieldCheck();
}

// ---- EXCEL: the workbook ---------------------------------------------------------------

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NROW1 is the next workbook row, starting at 5 below the page header; NC13 counts the rows
    // used on the current page; NPAG numbers the pages.
    core::RowCounter NROW1("NROW1", 5), NFILAP("NFILAP", 0), NC13("NC13", 0), NPAG("NPAG", 1);
    xb::PrivateFrame vars;
    // The empty issue dates of range 3 must take the month of today before rangeConditions reads
    // the slots, or the date condition would be built from empty dates.
    core::fillEmptyDates(3, core::MonthOf::Today);
    // RANGOT is declared as a private variable because the compiled filter text names it; it must
    // exist before the filter is compiled and evaluated.
    vars.declare("RANGOT", Value::text(v::rangot(core::slot("CRGO_C3"))));
    core::FilterText f = v::rangeConditions();
    f.addIf(!xb::empty(xb::rt().get("RANGOT")), " ALLTRIM(FAC->FAC_TIPO) $ ALLTRIM(RANGOT)");
    const xb::BlockPtr filter = f.compile();

    const Value F1 = core::slot("CRGO_C1"), F2 = core::slot("CRGO_C2");
    // A non-empty F2 switches the payment cut from the payment-line date against F1 to the
    // settlement date against F2.
    const bool bySettlement = !xb::empty(F2);

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int fTitle = font[0], fBold = font[1], fDetail = font[2];

    core::WorkbookSheet wb("CXCFECHA.XLS");
    wb.widths({{1, 2.71}, {2, 8.86}, {3, 9.29}, {4, 4.86}, {5, 9.29}, {6, 4.86}, {7, 11}, {8, 11},
               {9, 11}, {10, 11}, {11, 11}});
    wb.header({.companyColumn = 1,
               .title = "Documentos (Cuentas por Cobrar) ",
               .dateColumn = 10,
               .date = Value::date(xb::date::today()),
               .params = {"Fecha de Emision Desde: " + v::dtoc(core::slot("CRGO_I3")) + " Hasta: " +
                              v::dtoc(core::slot("CRGO_F3")),
                          "Documentos CXC Al: " + v::dtoc(F1) + "   Documentos:  " +
                              core::slot("CRGO_C3").str()}},
              fTitle, fTitle, fDetail);
    const std::vector<std::string> up = {"TP",       "Numero",   "Fecha de",  "D\xEC" "as",
                                         "Fecha de", "D\xEC" "as",  "Monto",     "Acumulado",
                                         "Fecha de", "Estado del", "Numero de "};
    const std::vector<std::string> low = {"",         "Documento",   "Emisi\xF3n", "Cred.",
                                          "Vencimiento", "Venc.",    "CXC",        "En Bolivares",
                                          "Pago",     "Documento",   "Recibo Pago"};

    // FAC is opened in order 2, by customer, so each customer's documents come one after another,
    // which the grouping below relies on; PAG order 1 must be keyed on customer, type and number
    // for the seek-and-scan below.
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    dbf::Table& fac = core::useTable("FAC", core::BD("QZFAC"), 2);
    dbf::Table& pag = core::useTable("PAG", core::BD("QZFACP"), 1);
    auto fTipo = fac.field("FAC_TIPO"), fNumero = fac.field("FAC_NUMERO"),
         fCodcli = fac.field("FAC_CODCLI"), fFecha = fac.field("FAC_FECHA"),
         fDias = fac.field("FAC_DIAS"), fFechav = fac.field("FAC_FECHAV"),
         fFechap = fac.field("FAC_FECHAP"), fEstado = fac.field("FAC_ESTADO"),
         fNeto = fac.field("FAC_NETO"), fRecnum = fac.field("FAC_RECNUM");
    auto cNombre = cli.field("CLI_NOMBRE");
    auto pCodcli = pag.field("FAC_CODCLI"), pTipo = pag.field("FAC_TIPO"),
         pNumero = pag.field("FAC_NUMERO"), pFecha = pag.field("FAC_FECHA"),
         pFechap = pag.field("FAC_FECHAP"), pNeto = pag.field("FAC_NETO");

    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style money{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style bold{.font = fBold};
    const xls::Style boldMoney{.font = fBold, .format = fmt.money};

    bool headsDue = true, first = true;
    std::string grupo;
    // customer also sums the documents that print no row, so group totals and the accumulated
    // column can differ from the general total, which sums only the written rows.
    double customer = 0, written = 0;  // the customer's summed balance; the written balances
    auto groupTotal = [&](int row) {
        wb.text(row, 4, "TOTAL CXC " + grupo, bold);
        wb.number(row, 7, customer, boldMoney);
    };

    for (; !fac.eof(); fac.skip()) {
        // After 50 counted rows a page break is inserted, the page number advances, and the heads
        // are repeated on the new page.
        if (NC13 >= 50) {
            NC13 = 1;
            ++NPAG;
            ++NROW1;
            wb.pageBreak(NROW1);
            headsDue = true;
        }
        if (headsDue) {
            wb.text(NROW1, 11, "Pag: " + xb::str(Value::number(NPAG)), {.font = fDetail});
            wb.heads2(NROW1 + 1, 1, up, low, fBold);
            NROW1 += 2;
            NC13 += 2;
            headsDue = false;
        }
        // The customer record is positioned before the filter runs, so CLI matches the current
        // document during evaluation; found decides between the name and "No registrado".
        const bool found = cli.seek(fCodcli.value());
        if (!core::passes(filter)) continue;
        const std::string tipo = fTipo.str(), numero = fNumero.str(), codcli = fCodcli.str();

        // The payments applied to the document up to the date asked for.
        double paid = 0;
        const std::string key = codcli + tipo + numero;
        // The payment lines of one document are contiguous under the key; the scan stops at the
        // first line with a different customer, type and number.
        for (pag.seek(Value::text(key)); !pag.eof(); pag.skip()) {
            if (pCodcli.str() + pTipo.str() + pNumero.str() != key) break;
            // With F1 = 31/03/2024 and no F2, a payment line dated 15/04/2024 is left out; with F2
            // given, only FAC_FECHAP is compared with F2.
            const bool counts = bySettlement ? pFechap.day() <= F2.day() : pFecha.day() <= F1.day();
            if (counts) paid += pNeto.num();
        }
        // Advances, credit notes and returns come out negative: a CR with net 100 and 30 paid
        // gives -70.
        const double balance = (fNeto.num() - paid) * v::signOf(tipo);
        // Days overdue at F1: with F1 10/05 and a due date of 01/05 this is 9; documents not yet
        // due give negative days.
        const double days = static_cast<double>(F1.day() - fFechav.day());

        // A change of customer code closes the previous group with its total on the next row and
        // opens a new group two rows further down.
        if (first || codcli != grupo) {
            if (!first) {
                NROW1 += 1;
                NC13 += 1;
                groupTotal(NROW1);
            }
            NROW1 += 2;
            NC13 += 2;
            wb.text(NROW1, 1, "Cod", bold);
            wb.text(NROW1, 2,
                    " " + codcli + " " +
                        (found ? xb::cp::cp850To1252(cNombre.str()) : std::string("No registrado")),
                    bold);
            NFILAP = NROW1;
            grupo = codcli;
            first = false;
            // The customer's sum restarts with each group.
            customer = 0;
        }
        NC13 += 1;
        customer += balance;
        // A balance that rounds to 0.00 at 2 decimals (for example 0.004) prints no row, but it
        // has already been added to the customer's sum.
        if (xb::round(balance, 2) == 0) continue;  // paid in full at the date: no row
        written += balance;
        NROW1 += 1;
        // Text and date columns centred; the numbers (credit days, days
        // overdue, amounts) keep the format's alignment.
        const int r = NROW1;
        wb.text(r, 1, tipo, centred);
        wb.text(r, 2, numero, centred);
        wb.text(r, 3, v::dtoc(fFecha.value()), centred);
        wb.cell(r, 4, fDias.value(), plain);
        wb.text(r, 5, v::dtoc(fFechav.value()), centred);
        wb.number(r, 6, days, plain);
        wb.number(r, 7, balance, money);
        // Column 8 carries the customer's accumulated balance up to and including this document.
        wb.number(r, 8, customer, money);
        wb.text(r, 9, v::dtoc(fFechap.value()), centred);
        wb.text(r, 10, fEstado.str(), centred);
        wb.text(r, 11, fRecnum.str(), centred);
    }

    // The last customer's total whenever a customer group was started.
    if (!first) {
        groupTotal(NROW1 + 1);
        NROW1 += 1;
    }
    // The general total goes three rows below the last written row.
    const int g = NROW1 + 3;
    wb.text(g, 5, "TOTALES GENERAL:", bold);
    wb.number(g, 7, written, {.font = fBold, .format = fmt.money, .border = xls::kAllEdges});
    return wb.finish("Documentos cxc en  Excel", "Realizado por KVR", true);
}

// The accept button also produces the workbook; this report has no printed listing.
void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    EXCEL();
}

}  // namespace

void INFVENC1() {
    kit::CallFrame frame("INFVENC1");
    xb::PrivateFrame vars;
    // The code ranges start as 10 blanks, which leaves them unrestricted; the empty issue dates
    // are filled in when EXCEL runs.
    core::setSlot("CRGO_I1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_I2", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_I3", Value::emptyDate());
    core::setSlot("CRGO_F3", Value::emptyDate());
    core::setSlot("CRGO_I4", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F4", Value::text(std::string(10, ' ')));
    // F1 defaults to today; F2 starts empty, so payments are cut by payment-line date unless a
    // second date is typed.
    core::setSlot("CRGO_C1", Value::date(xb::date::today()));
    core::setSlot("CRGO_C2", Value::emptyDate());
    core::setSlot("CRGO_C3", Value::text("Todos (*) "));

    const double codeWidth = core::dialog_layout::kK + 7 * xb::MN(10, core::slot("CRGO_I1"));
    core::ParamDialog dlg("Listado de Documentos Pendiente A una Fecha");
    dlg.range(core::textRange("Nro Documentos:").fixedWidth(codeWidth));
    dlg.range(core::validatedRange("C\xF3" "digo del Cliente", EVALCLI58()).fixedWidth(codeWidth));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
    dlg.range(core::validatedRange("C\xF3" "d de Vendedor", EVALVE34()).fixedWidth(codeWidth));
    dlg.criterion(core::critField("Para el d\xED" "a F1:", "99/99/9999").widthFactor(1.2));
    dlg.criterion(core::critField("Para el d\xED" "a F2:", "99/99/9999").widthFactor(1.2));
    dlg.criterion(core::critCombo("Tipo documento", v::typeChoices(), 8, 8.8)
                      .listSize(40, 60)
                      .titleOnChange("Listado de Documentos cxc: "));
    // Both ACEPTAR and the workbook button end in EXCEL, writing "CXCFECHA.XLS".
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); })});
    dlg.say(98, 237, "Orden por Cliente");
    dlg.run();
}

namespace {
// Registration runs during static initialisation, making the entry reachable under the name
// "INFVENC1".
const bool registered = core::registerEntry("INFVENC1", INFVENC1);
}  // namespace

}  // namespace accounts::venc1
