// INFRECIN: customer receipts over a date range, in date or number order,
// with their tax, withholdings and payment form; printed with preview in the
// sales-book frame, or written to "RECIING.xls" with a summary by payment
// form and a day-by-day summary.
#include "reports/accounts/infrecin.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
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

namespace accounts::recibos {

using xb::Value;

// The default Book describes the customer receipts; other callers change its fields to list other
// records.
Book customerReceipts() { return Book{}; }

// Slots used: I1/F1 for the dates, I2/F2 for the party codes, C1 for the state, C2 for the payment
// form, and, only for receipts, C3 for withheld VAT only and C4 for the seller.
core::FilterText selection(const std::string& alias, const std::string& prefix,
                           const std::string& codeField, bool receiptCriteria) {
    // Empty date bounds are filled before dateRange reads them. INFRECIN's day-by-day summary also
    // reads CRGO_I1 and CRGO_F1 afterwards.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    // For example, alias "ORD" and prefix "ORD_" give "ORD->ORD_", so the fields become
    // ORD->ORD_FECHA, ORD->ORD_ESTADO and so on.
    const std::string a = alias + "->" + prefix;
    core::FilterText f;
    f.dateRange(a + "FECHA", 1);
    f.codeRange(alias + "->" + codeField, 2);
    f.addIf(!xb::empty(core::slot("CRGO_C1")), " " + a + "ESTADO == cRgo_C1");
    // A payment form of 0 means all forms. Any other value must equal FORMA exactly.
    f.addIf(core::slot("CRGO_C2").num() != 0, " " + a + "FORMA == cRgo_C2");
    if (receiptCriteria) {
        // Only when C3 starts with S or s does the filter keep just the records with withheld VAT;
        // N or a blank adds nothing.
        f.addIf(xb::textContains(xb::left(core::slot("CRGO_C3").str(), 1), "Ss") &&
                    !xb::empty(core::slot("CRGO_C3")),
                " " + a + "RETIVA <> 0");
        // Both sides are trimmed, so a seller code shorter than the field still matches.
        f.addIf(!xb::empty(core::slot("CRGO_C4")),
                " ALLTRIM(" + a + "CODVEN) == ALLTRIM(cRgo_C4)");
    }
    return f;
}

// Callers pass their order toggle here. The table must already be open under this alias.
void position(const std::string& alias, bool byNumber) {
    dbf::Table& t = dbf::workspace().area(alias);
    if (byNumber) {
        t.setOrder(1);
        t.goTop();
    } else {
        t.setOrder(3);
        // In date order, the table is positioned by seeking the start date in dtos form
        // (YYYYMMDD).
        t.seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())), true);
    }
}

// Only whole values 1 to 4 have a code. For example, 2 gives "CH", while 0, 5 or 2.5 give an empty
// string.
std::string formCode(double forma) {
    static const char* const codes[] = {"EF", "CH", "TJ", "DP"};
    const int n = static_cast<int>(forma);
    return n >= 1 && n <= 4 && n == forma ? codes[n - 1] : "";
}

core::FieldCheck EVALCLI55(const Book& b) {
    core::ValidatorRules s = core::customerValidator();
    // A book whose parties are suppliers validates against QZPRO, with the supplier's wording.
    if (b.parties == "QZPRO") {
        s.table = "QZPRO";
        s.alias = "PRO";
        s.pickType = "PRO";
        s.labelFrom = s.labelTo = "El Proveedor numero: ";
        s.question = "\xBF" "Desea Seleccionar del Catalogo de Proveedor?";
    }
    return core::CodeValidator(s).fieldCheck();
}

// Example: "Desde: <start> Hasta: <end> FORMA DE PAGO:" followed by the form number in 10
// characters when the form is not 0.
std::string rangeAndForm() {
    std::string s = "Desde: " + xb::date::dtoc(core::slot("CRGO_I1").day()) +
                    " Hasta: " + xb::date::dtoc(core::slot("CRGO_F1").day());
    if (core::slot("CRGO_C2").num() != 0)
        s += " FORMA DE PAGO:" + xb::str(core::slot("CRGO_C2").num(), 10, 0);
    return s;
}

void dialogSlots() {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_I2", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_C1", Value::text(" "));
    core::setSlot("CRGO_C2", Value::number(0));
}

// Adds, in order, the two ranges (date and party code) and the two criteria (state, limited to A,
// P or C, and a one-digit payment form).
void dialogRows(core::ParamDialog& dlg, const std::string& partyLabel, core::FieldCheck partyCheck) {
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::validatedRange(partyLabel, std::move(partyCheck)).widthKPlus7());
    dlg.criterion(core::critField("Estado:", "@!").check(core::memberOf("APC")));
    dlg.criterion(core::critField("Forma Pag:", "9").widthLimit(1).check([](core::FieldCtx& c) {
        // The picture allows one digit and this check caps it at 4, so 0 to 4 are accepted, with 0
        // meaning all.
        return c.slot.get().num() <= 4;
    }));
}

void runDialog(core::ParamDialog& dlg, core::OrderToggle& ORDEN, const std::function<void()>& listing,
               const std::function<void()>& workbook) {
    // ACEPTAR captures listing by reference. This holds because dlg.run is called inside this
    // function, while the caller's functions are still alive.
    auto ACEPTAR = [&] {
        kit::CallFrame frame("ACEPTAR");
        listing();
    };
    dlg.buttons({core::accept(ACEPTAR), core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton(workbook), core::orderButton(ORDEN)});
    dlg.orderLabel(ORDEN, 95, 237);
    dlg.run();
}

namespace {

using core::dtoc;

// The receipt as both outputs read it, with its party.
struct Receipt {
    dbf::Table* rec = nullptr;
    dbf::Table* party = nullptr;
    dbf::Field fecha, numero, tipo, codcli, estado, forma, bruto, neto, impto, retiva, retmun,
        mtoret, pagado, codven, numpag, nompag;
    dbf::Field nombre, rif;

    // The party table is opened with order 1, so seekParty can find the party by code. Both tables
    // are then closed by INF at its end.
    Receipt(const Book& b) {
        party = &core::useTable(b.partyAlias, core::BD(b.parties), 1);
        rec = &core::useTable(b.alias, core::BD(b.records), 1);
        auto f = [&](const char* n) { return rec->field(n); };
        fecha = f("FAC_FECHA"), numero = f("FAC_NUMERO"), tipo = f("FAC_TIPO"),
        codcli = f("FAC_CODCLI"), estado = f("FAC_ESTADO"), forma = f("FAC_FORMA"),
        bruto = f("FAC_BRUTO"), neto = f("FAC_NETO"), impto = f("FAC_IMPTO"),
        retiva = f("FAC_RETIVA"), retmun = f("FAC_RETMUN"), mtoret = f("FAC_MTORET"),
        pagado = f("FAC_PAGADO"), codven = f("FAC_CODVEN"), numpag = f("FAC_NUMPAG"),
        nompag = f("FAC_NOMPAG");
        nombre = party->field("CLI_NOMBRE");
        rif = party->field("CLI_RIF");
    }
    // This must be called for each receipt before nombre or rif are read, just like
    // Orders::seekPayee.
    bool seekParty() { return party->seek(codcli.value()); }
};

// The frame of the listing (the sales book's).
const std::string kRule =
    "==== ========== ======================= ===========  ============ ============ ============ "
    "============ ====== ============ ============ ============ ====== ============";

}  // namespace

// ---- INF: the listing ---------------------------------------------------------------

void INF(const Book& b, const Order& o) {
    kit::CallFrame frame("INF");
    // sellerParam also turns on the withheld-VAT and seller criteria.
    const xb::BlockPtr filter = selection(b.alias, "FAC_", "FAC_CODCLI", b.sellerParam).compile();
    Receipt r(b);
    position(b.alias, o.byNumber);
    dbf::Table& rec = *r.rec;

    core::Listing lst({.job = b.job, .landscape = true});
    std::string params = rangeAndForm();
    params += "     RIF:" + core::NUMRIF() +
              (b.sellerParam ? " / Vendedor:" + core::slot("CRGO_C4").str() : " / NIT:" + core::NUMNIT());
    core::ListingHeader head{
        .title = b.title,
        .date = core::FECHASYS(),
        .dateColumn = 85,
        .params = {params},
        .rule = kRule,
        .heads = {"      NUMERO                                          " + b.headWord +
                      std::string(41, ' ') +
                      "**A CONTRIBUYENTES**                    ** NO CONTRIBUYENTE **   ",
                  "DIA   DE LAS                                          MAS            EXENTA       "
                  "EXPORTACION       BASE        %   IMPUESTO   OTROS          BASE      %      "
                  "IMPUESTO   ",
                  "Nro  RECIBO     NOMBRE O RAZON SOCIAL    R.I.F.      IMPTOS                     "
                  "                                               IMPUESTOS "}};

    // Running sums over the whole run: totals, bases, taxes, net less tax,
    // and the receipts' tax.
    double totals = 0, bases = 0, taxes = 0, netLessTax = 0, imptos = 0;
    auto s12 = [](double x) { return xb::str(x, 12, 2); };
    lst.paged([&] { return rec.eof(); }, [&] { lst.header(head); },
              [&] {
                  if (core::passes(filter)) {
                      const bool found = r.seekParty();
                      const std::string name =
                          found ? xb::cp::cp850To1252(r.nombre.str()) : "No registrado            ";
                      // The listing cuts the RIF to 12 characters; the workbook writes it whole.
                      const std::string rif = !found                     ? "J-0000000000"
                                              : xb::empty(r.rif.value()) ? r.codcli.str()
                                                                         : xb::left(r.rif.str(), 12);
                      const std::string tipo = r.tipo.str();
                      const double neto = r.neto.num(), impto = r.impto.num();
                      // FC and DB add to the total and every other type subtracts. For example,
                      // neto 500 gives 500 for an FC and -500 for a CR.
                      const double total = (tipo == "FC" || tipo == "DB") ? neto : -neto;
                      double base = r.bruto.num();
                      // For example, bruto 100, neto 116 and impto 16 give a base of 100 and a tax
                      // of 16. If neto equals bruto, the tax is 0, and a CR turns the base and tax
                      // into -100 and -16.
                      double tax = neto == base ? 0 : impto;
                      if (tipo == "CR") base = -base, tax = -tax;
                      lst.line(xb::str(xb::date::toYmd(r.fecha.day()).day, 3, 0) + " " + r.numero.str() + " " +
                               tipo + " " + xb::left(name, 23) + " " + rif + " " + s12(total) + " " +
                               s12(0) + " " + s12(0) + " " + s12(base) + " " + xb::str(0, 5, 2) +
                               "%   " + xb::str(tax, 10, 2) + " " + s12(0) + " " + " " +
                               xb::str(0, 5, 2) + "%   " + xb::str(impto, 10, 2));
                      totals += total;
                      bases += base;
                      taxes += tax;
                      // Net less tax adds up neto minus impto for every listed receipt, whatever
                      // its type.
                      netLessTax += neto - impto;
                      imptos += impto;
                  }
                  // The skip runs for filtered-out receipts too, so the loop always moves forward
                  // to eof.
                  rec.skip();
              },
              [&] {
                  lst.line(kRule);
                  lst.sayAt(0, ".");
                  lst.nudge(1);
                  lst.line("    Totales:" + std::string(41, ' ') + s12(totals) + " " + s12(0) + " " +
                           s12(0) + " " + s12(bases) + std::string(8, ' ') + s12(taxes) + " " + s12(0) +
                           " " + s12(netLessTax) + std::string(8, ' ') + s12(imptos));
                  lst.sayAt(0, "  ");
                  lst.nudge(1);
                  // The tax total is repeated on its own line, moved right by 102 blanks.
                  lst.line(std::string(102, ' ') + " TOTAL IMPUESTOS: " + s12(taxes));
              });
    lst.end();
    dbf::workspace().close(b.partyAlias);
    dbf::workspace().close(b.alias);
}

// ---- EXCEL: the workbook --------------------------------------------------------------

bool EXCEL(const Book& b, const Order& o) {
    kit::CallFrame frame("EXCEL");
    // NC13 starts at 5 below the heads at row 4. CONTAFCH numbers the rows of the day-by-day
    // summary.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 5),
        CONTAFCH("CONTAFCH", 0);
    const xb::BlockPtr filter = selection(b.alias, "FAC_", "FAC_CODCLI", b.sellerParam).compile();
    Receipt r(b);
    position(b.alias, o.byNumber);
    dbf::Table& rec = *r.rec;

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    const int fBig = font[0], fMid = font[1], fArial8 = font[2], fCentury = font[3],
              fCenturyBold = font[4];

    core::WorkbookSheet wb(b.workbook);
    wb.widths({{1, 2.29}, {2, 8.86}, {3, 32}, {4, 10}, {5, 10.43}, {6, 10.43}, {7, 10.43},
               {8, 10.43}, {9, 10.43}, {10, 3.26}, {11, 3.26}, {12, 8.75}, {13, 15.21}, {14, 1.43}});
    wb.text(1, 2, core::EMPRESA(), {.font = fBig});
    wb.text(1, 11, "Fecha:" + dtoc(core::FECHASYS()), {.font = fArial8});
    wb.text(2, 2, b.sheetTitle + o.text, {.font = fMid});
    wb.text(2, 11, "Hora :" + xb::time(), {.font = fArial8});
    wb.text(3, 2, rangeAndForm(), {.font = fArial8});
    wb.text(3, 11, "RIF: " + core::NUMRIF(), {.font = fCentury});
    wb.text(3, 12,
            b.sellerParam ? " /  VENDEDOR: " + core::slot("CRGO_C4").str() : " / NIT: " + core::NUMNIT(),
            {.font = fCentury});
    wb.heads1(4, 1,
              {"DIA", "Nro RECIBO.", "NOMBRE O RAZON SOCIAL", "R.I.F", "PAG IMPUESTO", "RET IVA",
               "RET.MUNIC.", "RET.ISRL", "RECIBIDO", "COB", "FOR", "No CH/TA/DE", "NOMBRE BCO/TARJ",
               "ES"},
              fCentury);

    const xls::Style cell{.font = fCenturyBold, .border = xls::kAllEdges};
    const xls::Style centred{.font = fCenturyBold, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = fCenturyBold, .format = fmt.money, .border = xls::kAllEdges};
    // The amounts received by payment form (cash, cheque, card), in all and
    // per date.
    double byForm[4] = {0, 0, 0, 0};
    // Keyed by day number, so entries are created only for dates that have receipts.
    std::map<xb::DayNumber, std::array<double, 4>> byDate;
    NROW = 6;
    for (; !rec.eof(); rec.skip()) {
        if (!core::passes(filter)) continue;
        NROW = 0;
        const bool found = r.seekParty();
        // Each receipt that passes the filter takes row NC13, and NC13 then moves down one.
        const int row = NC13;
        const double forma = r.forma.num();
        wb.text(row, 1, xb::str(xb::date::toYmd(r.fecha.day()).day, 2, 0), centred);
        wb.text(row, 2, r.numero.str(), centred);
        wb.text(row, 3, found ? xb::cp::cp850To1252(r.nombre.str()) : b.missingParty, cell);
        wb.text(row, 4,
                !found ? "NO TIENE RIF" : xb::empty(r.rif.value()) ? r.codcli.str() : r.rif.str(), cell);
        wb.number(row, 5, r.impto.num(), money);
        wb.number(row, 6, r.retiva.num(), money);
        wb.number(row, 7, r.retmun.num(), money);
        wb.number(row, 8, r.mtoret.num(), money);
        wb.number(row, 9, r.pagado.num(), money);
        wb.text(row, 10, r.codven.str(), money);
        wb.text(row, 11, formCode(forma), money);
        wb.text(row, 12, r.numpag.str(), money);
        wb.text(row, 13, xb::cp::cp850To1252(r.nompag.str()), money);
        wb.text(row, 14, r.estado.str(), centred);
        // Only forms 1 to 3 are added up, each at its own index, so slot 0 of both arrays stays
        // unused. Deposits (4) and form 0 are listed but not summed.
        if (forma == 1 || forma == 2 || forma == 3) {
            const int k = static_cast<int>(forma);
            byForm[k] += r.pagado.num();
            // The first receipt of a date creates that date's entry with zeros, then adds to its
            // form.
            byDate[r.fecha.day()][static_cast<std::size_t>(k)] += r.pagado.num();
        }
        ++NC13;
    }

    const xls::Style arialMoney{.font = fArial8, .format = fmt.money, .border = xls::kAllEdges};
    NC13 += 1;
    wb.text(NC13, b.totalsColumn, "Totales..:", cell);
    // Columns 5 to 9 get sum formulas starting at row 3, the same range scheme that INFPAGB uses.
    for (int c = 5; c <= 9; ++c)
        wb.formula(NC13, c, "_SUM(3," + std::to_string(c) + ",nc13-1," + std::to_string(c) + ")",
                   arialMoney);

    if (b.summaries) {
        // The summary by payment form; deposits are in neither summary.
        NC13 += 1;
        const xls::Style framed{.font = fArial8, .border = xls::kAllEdges};
        const xls::Style formSum{.font = fCenturyBold, .format = fmt.money, .border = xls::kAllEdges};
        wb.text(NC13, 3, "RESUMEN GENERAL", {.font = fMid, .border = xls::kAllEdges});
        wb.text(NC13 + 1, 3, "FORMA DE PAGO", framed);
        wb.text(NC13 + 1, 4, "MONTO BS.", framed);
        const char* labels[3] = {"EFECTIVO", "CHEQUE", "TARJETA."};
        // Rows NC13+2 to NC13+4 hold cash, cheque and card, each from byForm at the same index.
        for (int k = 1; k <= 3; ++k) {
            wb.text(NC13 + 1 + k, 3, labels[k - 1], framed);
            wb.number(NC13 + 1 + k, 4, byForm[k], formSum);
        }
        wb.text(NC13 + 5, 3, "TOTAL GENERAL Bs.", framed);
        wb.formula(NC13 + 5, 4, "_SUM(nc13,4,nc13+4,4)", formSum);

        // The day-by-day summary: one row per date of the range, with the
        // receipts of that date.
        NC13 += 8;
        wb.pageBreak(NROW);
        wb.text(NC13, 5, "RESUMEN DIARIO", {.font = fMid});
        wb.heads1(NC13 + 1, 4, {"FECHA", "EFECTIVO", "CHEQUE", "TARJETA", "TOTAL"}, fArial8);
        NC13 += 1;
        const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
        // Every date in the range gets a row, with zeros for days that have no receipts. For
        // example, a range of three days gives rows NC13+1 to NC13+3 just under the heads.
        for (xb::DayNumber d = from; d <= to; ++d) {
            ++CONTAFCH;
            const int row = NC13 + CONTAFCH;
            wb.text(row, 4, xb::date::dtoc(d), framed);
            const auto it = byDate.find(d);
            for (int k = 1; k <= 3; ++k)
                wb.number(row, 4 + k, it == byDate.end() ? 0 : it->second[static_cast<std::size_t>(k)],
                          arialMoney);
            // Each row's total sums its own columns 5 to 7: cash, cheque and card.
            wb.formula(row, 8, "_SUM(nc13+CONTAFCH,5,nc13+CONTAFCH,7)", arialMoney);
        }
    } else {
        wb.pageBreak(NROW);
    }
    return wb.finish(b.sheetHeader, "Realizado por KVR", false);
}

// ---- the entry --------------------------------------------------------------------------

namespace {

// PERALT11: false "Ordenado Por Fecha." (order 3), true "Ordenado por Numero" (order 1).
core::OrderToggle ORDEN = core::orders::numberDate();

// Built when a button is pressed, so the order and its caption are the toggle's current state.
Order order() { return {ORDEN.on(), ORDEN.caption()}; }

}  // namespace

void INFRECIN() {
    kit::CallFrame frame("INFRECIN");
    xb::PrivateFrame vars;
    dialogSlots();
    // CRGO_C3 and CRGO_C4 belong only to receipts. They start blank, so neither the VAT-only nor
    // the seller condition applies.
    core::setSlot("CRGO_C3", Value::text(" "));
    core::setSlot("CRGO_C4", Value::text(std::string(4, ' ')));
    ORDEN.reset();
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));

    const Book b = customerReceipts();
    core::ParamDialog dlg("Listado de Recibo de Ingreso Ordenado Por:" + ORDEN.caption());
    dialogRows(dlg, "C\xF3" "digo del Cliente", EVALCLI55(b));
    dlg.criterion(core::critField("Solo Ret.IVA:", "").widthFactor(2).widthLimit(2).check(
        core::memberOf("SsNn")));
    dlg.criterion(core::critField("Cod.Vendedor.", "").widthFactor(2).widthLimit(2));
    // Each button builds a new Book and Order when pressed, so the output follows the order chosen
    // at that moment.
    runDialog(dlg, ORDEN, [] { INF(customerReceipts(), order()); }, [] { EXCEL(customerReceipts(), order()); });
}

namespace {
// Registers INFRECIN under its name during static initialisation.
const bool registered = core::registerEntry("INFRECIN", INFRECIN);
}  // namespace

}  // namespace accounts::recibos
