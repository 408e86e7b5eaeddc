// INFPAGB: payment orders to payees over a date range, in date or number
// order, with the income tax withheld and the amount; printed with preview
// or written to "ORDENP.xls".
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
#include "reports/accounts/infrecin.h"

namespace accounts::pagb {

using xb::Value;
namespace r = accounts::recibos;

namespace {

// on() means number order (order 1 from the top). off means date order (order 3, starting at the
// date range's start).
core::OrderToggle ORDEN = core::orders::numberDate();

using core::dtoc;
std::string pad(std::string_view s, std::size_t n) { return xb::padr(s, n); }

// The orders with their payees, as both outputs read them.
struct Orders {
    dbf::Table* ord = nullptr;
    dbf::Table* ben = nullptr;
    dbf::Field fecha, numero, codigo, estado, forma, mtoret, monto, usuari, refere, benbco;
    dbf::Field nombre, rif;

    Orders() {
        ben = &core::useTable("BEN", core::BD("QZBEN"), 1);
        ord = &core::useTable("ORD", core::BD("QZORD"), 1);
        auto f = [&](const char* n) { return ord->field(n); };
        fecha = f("ORD_FECHA"), numero = f("ORD_NUMERO"), codigo = f("ORD_CODIGO"),
        estado = f("ORD_ESTADO"), forma = f("ORD_FORMA"), mtoret = f("ORD_MTORET"),
        monto = f("ORD_MONTO"), usuari = f("ORD_USUARI"), refere = f("ORD_REFERE"),
        benbco = f("ORD_BENBCO");
        nombre = ben->field("BEN_NOMBRE");
        rif = ben->field("BEN_RIF");
    }
    // This must be called for each order before nombre or rif are read, because they read
    // whichever BEN record the last seek left current.
    bool seekPayee() { return ben->seek(codigo.value()); }
    // The payee's tax id: the code when it has none; missing payee: `missing`.
    std::string taxId(bool found, const char* missing) {
        // For example, a payee with an empty RIF prints its own code. A payee that is not found
        // prints the missing text given by the caller.
        return !found ? missing : xb::empty(rif.value()) ? codigo.str() : rif.str();
    }
};

// The parameter line of the supplier receipts' listing.
std::string paramLine() {
    // Example: "Desde: <start> Hasta: <end>", plus the payment form if one was chosen, then the
    // company's RIF and NIT.
    return r::rangeAndForm() + "     RIF:" + core::NUMRIF() + " / NIT:" + core::NUMNIT();
}

// ---- INF: the listing -----------------------------------------------------------------

// One line per order: day, number, payee and tax id, income tax withheld,
// amount, user, payment form, reference, bank and state.
const std::string kRule =
    "=== ======== ======================= ============ ============ ============ ========== == "
    "======== ==================== ==";
const std::string kHead1 =
    "    NUMERO                                        RETENCION                                "
    "                                 ";
const std::string kHead2 =
    "DIA ORDEN    NOMBRE O RAZON SOCIAL   R.I.F.       I.S.L.R.            MONTO USUARIO    FO "
    "REFERENC BANCO                ES";

void INF() {
    kit::CallFrame frame("INF");
    // Passing false leaves out the receipt-only criteria (withheld VAT and seller). Only the date
    // range, the ORD_CODIGO range, the state and the payment form filter the orders.
    const xb::BlockPtr filter = r::selection("ORD", "ORD_", "ORD_CODIGO", false).compile();
    Orders o;
    // Orders has already opened ORD, because position looks the area up by alias.
    r::position("ORD", ORDEN.on());
    dbf::Table& ord = *o.ord;

    core::Listing lst({.job = "Listado de Movimiento de caja", .landscape = true});
    core::ListingHeader head{.title = "Movimiento de caja",
                             .date = core::FECHASYS(),
                             .dateColumn = 85,
                             .params = {paramLine()},
                             .rule = kRule,
                             .heads = {kHead1, kHead2}};
    // These sums are printed once, in the final block after the last page, not per page.
    double retenido = 0, montos = 0;  // over the whole run
    // The callbacks are, in order: the end test, the page header, one step per record, and the
    // closing totals.
    lst.paged([&] { return ord.eof(); }, [&] { lst.header(head); },
              [&] {
                  // Orders that fail the filter are neither printed nor added to the totals, but
                  // the skip below still runs for them.
                  if (core::passes(filter)) {
                      const bool found = o.seekPayee();
                      const std::string name =
                          found ? xb::cp::cp850To1252(o.nombre.str()) : "No registrado";
                      // The first column is just the day of the month, 3 wide. The month and year
                      // come from the date range in the header.
                      lst.line(xb::str(xb::date::toYmd(o.fecha.day()).day, 3, 0) + " " +
                               pad(o.numero.str(), 8) + " " + pad(name, 23) + " " +
                               pad(o.taxId(found, "J-0000000000"), 12) + " " +
                               xb::str(o.mtoret.num(), 12, 2) + " " + xb::str(o.monto.num(), 12, 2) +
                               " " + pad(o.usuari.str(), 10) + " " + pad(r::formCode(o.forma.num()), 2) +
                               " " + pad(o.refere.str(), 8) + " " +
                               pad(xb::cp::cp850To1252(o.benbco.str()), 20) + " " + o.estado.str());
                      retenido += o.mtoret.num();
                      montos += o.monto.num();
                  }
                  ord.skip();
              },
              [&] {
                  lst.line(kRule);
                  lst.line(pad("    Totales:", 50) + xb::str(retenido, 12, 2) + " " +
                           xb::str(montos, 12, 2));
              });
    lst.end();
    // Both areas are closed after the listing ends, so each run reopens them through Orders.
    dbf::workspace().close("BEN");
    dbf::workspace().close("ORD");
}

// ---- EXCEL: the workbook ----------------------------------------------------------------

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NC13 starts at 5, the row below the heads written at row 4. Each listed order takes row NC13
    // and then moves it down one.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 5);
    const xb::BlockPtr filter = r::selection("ORD", "ORD_", "ORD_CODIGO", false).compile();
    Orders o;
    r::position("ORD", ORDEN.on());
    dbf::Table& ord = *o.ord;

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::C);
    const int fBig = font[0], fMid = font[1], fArial8 = font[2], fCentury = font[3],
              fCenturyBold = font[4];

    core::WorkbookSheet wb("ORDENP.xls");
    wb.widths({{1, 8.75}, {2, 8.86}, {3, 32}, {4, 10}, {5, 10.43}, {7, 3.26}, {8, 3.26}, {9, 8.75},
               {10, 15.21}, {11, 1.43}});
    const std::string orderText = ORDEN.caption();
    wb.text(1, 1, core::EMPRESA(), {.font = fBig});
    wb.text(1, 9, "Fecha:" + dtoc(core::FECHASYS()), {.font = fArial8});
    wb.text(2, 1, "Movimiento de caja " + orderText, {.font = fMid});
    wb.text(2, 9, "Hora :" + xb::time(), {.font = fArial8});
    wb.text(3, 1, r::rangeAndForm(), {.font = fArial8});
    wb.text(3, 9, "RIF: " + core::NUMRIF() + "  / NIT: " + core::NUMNIT(), {.font = fCentury});
    wb.heads1(4, 1,
              {"Fecha_Emi", "Nro Orden.", "NOMBRE O RAZON SOCIAL", "R.I.F", "RET.ISRL", "MONTO", "USU",
               "FOR", "No CH/TA/DE", "NOMBRE BCO/TARJ", "ES"},
              fCentury);

    const xls::Style cell{.font = fCenturyBold, .border = xls::kAllEdges};
    const xls::Style centred{.font = fCenturyBold, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = fCenturyBold, .format = fmt.money, .border = xls::kAllEdges};
    // pageBreak receives 6 if no order passes the filter, and 0 once any order has been written.
    NROW = 6;
    for (; !ord.eof(); ord.skip()) {
        if (!core::passes(filter)) continue;
        NROW = 0;
        const bool found = o.seekPayee();
        const int row = NC13;
        wb.text(row, 1, dtoc(o.fecha.value()), centred);
        wb.text(row, 2, o.numero.str(), centred);
        wb.text(row, 3, found ? xb::cp::cp850To1252(o.nombre.str()) : "NO EXISTE EL Beneficiario", cell);
        wb.text(row, 4, o.taxId(found, "NO TIENE RIF"), cell);
        wb.number(row, 5, o.mtoret.num(), money);
        wb.number(row, 6, o.monto.num(), money);
        wb.text(row, 7, o.usuari.str(), cell);
        wb.text(row, 8, r::formCode(o.forma.num()), cell);
        wb.text(row, 9, o.refere.str(), cell);
        wb.text(row, 10, xb::cp::cp850To1252(o.benbco.str()), cell);
        wb.text(row, 11, o.estado.str(), centred);
        ++NC13;
    }
    // One blank row is left before the totals. For example, orders on rows 5 to 7 leave NC13 at 8,
    // so the totals go on row 9.
    NC13 += 1;
    const xls::Style arialMoney{.font = fArial8, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(NC13, 2, "Totales..:", cell);
    // The formula sums column 5 from row 3 down to the row above the totals.
    wb.formula(NC13, 5, "_SUM(3,5,nc13-1,5)", arialMoney);
    wb.formula(NC13, 6, "_SUM(3,6,nc13-1,6)", arialMoney);
    wb.pageBreak(NROW);
    return wb.finish("Movimiento de caja en  Excel", "Realizado por KVR", false);
}

// EVALBEN55: the payee code, zero-padded to 8 digits, checked on QZBEN.
core::FieldCheck EVALBEN55() {
    // Starting from the customer rules keeps their handling of the code. Only the table, alias,
    // catalogue type and wording are changed to the payee's.
    core::ValidatorRules s = core::customerValidator();
    s.table = "QZBEN";
    s.alias = "BEN";
    s.codeField = "BEN_CODIGO";
    s.pickType = "BEN";
    s.labelFrom = s.labelTo = "El Beneficiario numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Beneficiario?";
    return core::CodeValidator(s).fieldCheck();
}

}  // namespace

void INFPAGB() {
    kit::CallFrame frame("INFPAGB");
    xb::PrivateFrame vars;
    // The shared slots are reset: empty dates, blank 8-character codes, a blank state and payment
    // form 0, so every criterion starts as "all".
    r::dialogSlots();
    ORDEN.reset();

    // Two criterion rows shown, the height and frames of three.
    core::ParamDialog dlg("Listado Movimiento de Caja Ordenado Por:" + ORDEN.caption(),
                          {.countedCriteria = 3});
    r::dialogRows(dlg, "C\xF3" "digo del Beneficiario", EVALBEN55());
    // Accept runs INF for the printed listing, and the workbook button runs EXCEL. The order
    // button switches ORDEN between runs.
    r::runDialog(dlg, ORDEN, INF, [] { EXCEL(); });
}

namespace {
const bool registered = core::registerEntry("INFPAGB", INFPAGB);
}  // namespace

}  // namespace accounts::pagb
