// INFEDOCL: a customer's account statement over a date range (or every
// customer's): the opening balance carried from the documents before the
// range, each document of the range as a charge or a credit with the
// payments and applications recorded against it, a running balance, and
// per customer the total charges and credits. Fills a per-user work table,
// then writes "ESTADO01.xls".
#include <functional>
#include <map>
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

namespace accounts::edocl {

using xb::Value;

namespace {

// The customer code of the criterion (module state).
Value CODCLI = Value::text(std::string(10, ' '));

// The index key CODCLI+DTOS(FECHA_FAC) groups rows by customer and then by date, because DTOS
// gives a yyyymmdd string. CODCLI is 8 characters in the table, while the CODCLI module value
// holds 10.
core::CdxWorkTable workTable() {
    core::CdxWorkTable w;
    w.path = core::perUserTable("EDCTA");
    w.alias = "EDO";
    w.structure = {{"NUMERO_FAC", 'C', 8, 0}, {"FECHA_PAG", 'D', 8, 0}, {"FECHA_FAC", 'D', 8, 0},
                   {"CODCLI", 'C', 8, 0},     {"NUMERO_PAG", 'C', 8, 0}, {"TIPO_DOCUM", 'C', 2, 0},
                   {"MONTO", 'N', 12, 2},     {"SLD_ANTER", 'N', 12, 2}, {"TIPO_PAGO", 'C', 9, 0}};
    w.key = "CODCLI+DTOS(FECHA_FAC)";
    w.tag = "EDO1";
    return w;
}

// Credit notes, advances and returns lower the balance; their applications
// raise it.
double signOf(const std::string& tipo) { return xb::textContains(tipo, "CR,AN,DV") ? -1 : 1; }

// The row label of a document; a type outside the list shows its code.
std::string label(const std::string& tipo) {
    // "CD" has a label but is not in signOf's list, so it counts as a charge (+1). A code outside
    // the map is returned unchanged: label("XX") gives "XX".
    static const std::map<std::string, std::string> labels = {
        {"CR", "NOTA/CREDITO"}, {"DB", "NOTA/DEBITO"}, {"AN", "ANTICIPO"},
        {"FC", "FACTURA"},      {"CD", "CHEQUE/DEV"}};
    const auto it = labels.find(tipo);
    return it == labels.end() ? tipo : it->second;
}

std::string paymentLabel(const std::string& tipo) {
    // The label comes from the payment line's own type: "CR" gives "APLI/CR" and "FC" gives
    // "PAGO/FC".
    return (signOf(tipo) < 0 ? "APLI/" : "PAGO/") + tipo;
}

// TEMPORAL and C_TABLA1 with SALDOANT: the work table filled from the
// customer's first document to the end of QZFAC.
void TEMPORAL() {
    kit::CallFrame frame("TEMPORAL");
    // Called before CRGO_I1 and CRGO_F1 are read, so from and to are whatever it leaves in those
    // slots.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    const core::CdxWorkTable w = workTable();
    dbf::Table& edo = w.open();

    // XFAC is opened with order 2 and FACP with order 1. payments() seeks FACP with customer +
    // type + number and compares the same three fields, so FACP's order must match that key.
    dbf::Table& fac = core::useTable("XFAC", core::BD1("QZFAC"), 2);
    dbf::Table& facp = core::useTable("FACP", core::BD("QZFACP"), 1);
    dbf::Field tipo = fac.field("FAC_TIPO"), numero = fac.field("FAC_NUMERO"),
               codcli = fac.field("FAC_CODCLI"), fecha = fac.field("FAC_FECHA"),
               fechap = fac.field("FAC_FECHAP"), recnum = fac.field("FAC_RECNUM"),
               pagado = fac.field("FAC_PAGADO"), neto = fac.field("FAC_NETO"),
               estado = fac.field("FAC_ESTADO");
    dbf::Field pCodcli = facp.field("FAC_CODCLI"), pTipo = facp.field("FAC_TIPO"),
               pNumero = facp.field("FAC_NUMERO"), pRecnum = facp.field("FAC_RECNUM"),
               pFechap = facp.field("FAC_FECHAP"), pNeto = facp.field("FAC_NETO");
    dbf::Field eNumero = edo.field("NUMERO_FAC"), eFechaPag = edo.field("FECHA_PAG"),
               eFechaFac = edo.field("FECHA_FAC"), eCodcli = edo.field("CODCLI"),
               eNumPag = edo.field("NUMERO_PAG"), eTipo = edo.field("TIPO_DOCUM"),
               eMonto = edo.field("MONTO"), eSaldo = edo.field("SLD_ANTER"),
               eTipoPago = edo.field("TIPO_PAGO");

    const Value code = CODCLI;
    // If the code is not found, including a blank code, the reading starts at the first record. In
    // both cases the loop below runs to the end of QZFAC, other customers included.
    if (!fac.seek(code)) fac.goTop();
    // The result of this seek is not used; payments() seeks FACP again for each document.
    facp.seek(code);

    // The first work row of each customer, where its opening balance goes.
    std::map<std::string, std::uint32_t> firstRow;
    // Each new row is locked right after it is appended. emplace does not overwrite an existing
    // key, so firstRow keeps only a customer's first appended row.
    auto append = [&](const std::string& cli) {
        edo.append();
        edo.lockRecord();
        firstRow.emplace(cli, edo.recno());
    };
    // The payment lines recorded against the current document.
    auto payments = [&](const std::function<void()>& each) {
        // The FACP lookup is skipped unless the document has a payment date, a receipt number or a
        // non-zero paid amount.
        const bool anyPayment = !xb::empty(fechap.value()) || !xb::empty(recnum.value()) ||
                                pagado.num() != 0;
        if (!anyPayment) return;
        const std::string key = codcli.str() + tipo.str() + numero.str();
        // The loop starts at the seek position and stops at the first line whose customer + type +
        // number differs from key, or at end of file.
        for (facp.seek(Value::text(key)); !facp.eof(); facp.skip()) {
            if (pCodcli.str() + pTipo.str() + pNumero.str() != key) break;
            each();
        }
    };

    for (; !fac.eof(); fac.skip()) {
        if (estado.str() == "A") continue;  // voided: neither rows nor opening balance
        const std::string t = tipo.str(), cli = codcli.str();
        const xb::DayNumber d = fecha.day();
        const double sign = signOf(t);
        // Example: an FC with net 100 and a payment of 30 adds 100·1 + 30·(−1) = 70 to SLD_ANTER.
        // A CR of 50 fully applied adds −50 + 50 = 0. Payments here take the document's sign, not
        // their own.
        if (d < from) {
            // SALDOANT: the document and its payments into the opening row.
            double amount = neto.num() * sign;
            payments([&] { amount += pNeto.num() * -sign; });
            const auto it = firstRow.find(cli);
            // The opening amount is added to the customer's first work row, whichever kind of row
            // that is, including a document row of the range appended earlier.
            if (it != firstRow.end()) {
                edo.goTo(it->second);
                edo.lockRecord();
            } else {
                append(cli);
                // The opening row is dated on the first day of the range, so once indexed it sorts
                // with that day's rows.
                eFechaFac.put(Value::date(from));
                eCodcli.put(Value::text(cli));
                eTipoPago.put(Value::text("SALDO ANT:"));
            }
            eSaldo.put(Value::number(eSaldo.num() + amount));
        } else if (d <= to) {
            append(cli);
            eNumero.put(numero.value());
            eFechaFac.put(fecha.value());
            eCodcli.put(Value::text(cli));
            eTipo.put(Value::text(t));
            eMonto.put(Value::number(neto.num() * sign));
            eTipoPago.put(Value::text(label(t)));
            // Each payment row takes the payment date as FECHA_FAC, so after indexing it sorts by
            // that date and not beside its document. Its sign comes from the payment's own type.
            payments([&] {
                append(cli);
                const std::string pt = pTipo.str();
                eNumero.put(pNumero.value());
                eFechaPag.put(pFechap.value());
                eFechaFac.put(pFechap.value());
                eCodcli.put(Value::text(cli));
                eNumPag.put(pRecnum.value());
                eTipo.put(Value::text(pt));
                eMonto.put(Value::number(pNeto.num() * -signOf(pt)));
                eTipoPago.put(Value::text(paymentLabel(pt)));
            });
        }
    }
    dbf::workspace().close("XFAC");
    dbf::workspace().close("FACP");
    // The index is built only after every append and after both source tables are closed; EDO
    // stays open for EXCEL.
    w.index();
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 starts at 1 and NROW is set to 5 below, so the first detail row is sheet row 6 (r =
    // NC13 + NROW).
    core::RowCounter NC13("NC13", 1), NROW("NROW", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    const int fArial10 = xls::XLSFONT("Arial", 10, true);
    const int fArial9 = xls::XLSFONT("Arial", 9, true);
    const int fTimes = xls::XLSFONT("Times New Roman", 10, false);
    const int fTimesBold = xls::XLSFONT("Times New Roman", 10, true);
    const Value from = core::slot("CRGO_I1"), to = core::slot("CRGO_F1");

    dbf::Table& edo = dbf::workspace().area("EDO");
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    core::WorkbookSheet wb("ESTADO01.xls");
    wb.widths({{1, 0.33}, {2, 12.29}, {3, 10}, {4, 10.86}, {5, 12.14}, {6, 12.14}, {7, 12.14},
               {8, 10.86}});
    wb.text(1, 2, core::EMPRESA(), {.font = fArial10});
    wb.text(1, 6, "Fecha:" + xb::date::dtoc(core::FECHASYS().day()), {.font = fTimes});
    wb.text(2, 2, "Estado de Cuenta Cliente.", {.font = fArial9});
    wb.text(2, 6, "Hora :" + xb::time(), {.font = fTimes});
    wb.text(3, 2, "Desde: " + xb::date::dtoc(from.day()) + " Hasta: " + xb::date::dtoc(to.day()),
            {.font = fTimesBold});
    wb.text(3, 5, "Detalle Reporte", {.font = fArial10});
    wb.heads2(4, 2, {"TIPO", "NUMERO", "FECHA DE", "DEBE", "HABER", "SALDO", "RECIBO", "FECHA  1 "},
              {"", " ", "EMISION", "", "", "", "DE PAGO", "DE PAGO"}, fArial9);
    NROW = 5;

    const xls::Style cell{.font = fTimes, .format = fmt.money, .border = xls::kAllEdges};
    dbf::Field eNumero = edo.field("NUMERO_FAC"), eFechaPag = edo.field("FECHA_PAG"),
               eFechaFac = edo.field("FECHA_FAC"), eCodcli = edo.field("CODCLI"),
               eNumPag = edo.field("NUMERO_PAG"), eMonto = edo.field("MONTO"),
               eSaldo = edo.field("SLD_ANTER"), eTipoPago = edo.field("TIPO_PAGO");
    // A non-blank CODCLI limits the sheet to that customer's rows; a blank one writes every
    // customer in the table.
    const bool one = !xb::empty(CODCLI);
    edo.goTop();
    while (!edo.eof()) {
        const std::string code = eCodcli.str();
        // The customer asked for: the reading stops at another one (at once
        // when the customer has no rows).
        if (one && xb::alltrim(code) != xb::alltrim(CODCLI.str())) break;
        double running = 0, charges = 0, credits = 0;
        while (!edo.eof() && eCodcli.str() == code) {
            const double monto = eMonto.num(), saldo = eSaldo.num();
            // running adds MONTO and SLD_ANTER. The SALDO column shows SLD_ANTER when it is
            // positive, otherwise running. Opening 70 shows 70; a following FC of 100 shows 170.
            running += monto + saldo;
            // Charges add positive amounts and credits add negative ones, so the credit total
            // stays negative, as in the HABER column.
            if (monto > 0) charges += monto;
            if (monto < 0) credits += monto;
            const int r = NC13 + NROW;
            wb.text(r, 2, eTipoPago.str(), cell);
            wb.text(r, 3, eNumero.str(), cell);
            wb.text(r, 4, xb::date::dtoc(eFechaFac.day()), cell);
            wb.cell(r, 5, monto > 0 ? Value::number(monto) : Value(), cell);
            wb.cell(r, 6, monto < 0 ? Value::number(monto) : Value(), cell);
            wb.number(r, 7, saldo > 0 ? saldo : running, cell);
            // Empty receipt numbers and payment dates are written as empty cells rather than as
            // blanks or empty dates.
            wb.cell(r, 8, xb::empty(eNumPag.value()) ? Value() : eNumPag.value(), cell);
            wb.cell(r, 9, xb::empty(eFechaPag.value()) ? Value() : Value::text(xb::date::dtoc(eFechaPag.day())),
                    cell);
            ++NC13;
            edo.skip();
        }
        // The customer's line: code and name, charges and credits.
        NC13 += 2;
        const int r = NC13 + NROW;
        // The customer is looked up by the work row's code. If no customer is found, only "COD:"
        // is written and the name cell is blank. A found name is converted from code page 850 to
        // 1252 and cut to 24 characters.
        const bool found = cli.seek(Value::text(code));
        wb.text(r, 2, "COD:" + (found ? cli.get("CLI_CODIGO").str() : std::string()), {.font = fArial10});
        wb.text(r, 3, " " + (found ? xb::left(xb::cp::cp850To1252(cli.get("CLI_NOMBRE").str()), 24) : ""),
                {.font = fArial10});
        wb.number(r, 5, charges, {.font = fTimesBold, .format = fmt.money, .border = xls::kAllEdges});
        wb.number(r, 6, credits, {.font = fTimes, .format = fmt.money, .border = xls::kAllEdges});
        NC13 += 4;
        if (one) break;
        // When another customer follows, a new heading block is written: NROW grows by 1 for the
        // title row, and NC13 by 1 for the heading rows, then by 1 more below.
        if (!edo.eof()) {
            wb.text(NC13 + NROW, 4, " Detalle Reporte", {.font = fArial10});
            NROW += 1;
            wb.heads2(NC13 + NROW, 2,
                      {"TIPO", "NUMERO", "FECHA", "DEBE", "HABER", "SALDO", "RECIBO", "FECHA"},
                      {"", "", "DE EMISION", "", "", "", "DE PAGO", "DE PAGO"}, fArial9);
            NC13 += 1;
        }
        NC13 += 1;
    }
    dbf::workspace().close("CLI");
    // The result of finish is returned by EXCEL, but SALIDA ignores it.
    return wb.finish("ESTADO DE CUENTA CLIENTES", "Realizado por KVR", false);
}

void SALIDA() {
    // TEMPORAL must come first: EXCEL reads the "EDO" area that TEMPORAL fills, indexes and leaves
    // open.
    TEMPORAL();
    EXCEL();
}

// VALINFCOMI(1): the customer code, as typed (not padded).
core::FieldCheck VALINFCOMI() {
    core::ValidatorRules s = core::customerValidator();
    // With pad 0 the typed code is kept as typed, not padded.
    s.pad = 0;
    s.labelFrom = s.labelTo = "El CLIdedor numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de CLIdedor?";
    return core::CodeValidator(s).fieldCheck();
}

}  // namespace

void INFEDOCL() {
    kit::CallFrame frame("INFEDOCL");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // CODCLI is reset on each call, and the criterion below binds to it as module value "cCodcli".
    // The code typed there is the one TEMPORAL and EXCEL read.
    CODCLI = Value::text(std::string(10, ' '));

    core::ParamDialog dlg("Estado de Cuenta de Clientes",
                          {.extra = 9, .criterionCaption = "Procesando:"});
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("COD de Cliente:", "@!")
                      .bindTo(core::SlotRef::module("cCodcli", CODCLI))
                      .fixedWidth(core::dialog_layout::kK * 6)
                      .check(VALINFCOMI()));
    // The Excel button runs SALIDA, which fills the work table and then writes the workbook.
    dlg.buttons({core::workbookButton([] { SALIDA(); }, "&Salida a Excel"),
                 core::rangeButton("&Rango    "), core::exitButton("&Salir    ")},
                20);
    dlg.run();
}

namespace {
// Registers INFEDOCL under its name during static initialisation; the flag is not read.
const bool registered = core::registerEntry("INFEDOCL", INFEDOCL);
}  // namespace

}  // namespace accounts::edocl
