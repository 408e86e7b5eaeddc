// INFCCOM: the summary of the VAT withholding vouchers the suite prepared in
// RETENC + user: every voucher line in index order with its base, VAT,
// amount withheld, exempt part and total; printed with preview or written
// to "LISCOM.xls".
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/infcomrt.h"

namespace tax::ccom {

using namespace tax::vouchers;
using xb::Value;

namespace {

// Sixteen pieces joined by one blank.
std::string joined(const std::vector<std::string>& pieces) {
    std::string s;
    // The first piece gets no leading blank, so {"a", "b"} gives "a b" and the length is the sum
    // of the pieces plus one less than their count.
    for (std::size_t i = 0; i < pieces.size(); ++i) s += (i ? " " : "") + pieces[i];
    return s;
}

// The picture gives a fixed 15-character field, the same width as the "===============" rule
// pieces, so amounts line up under their heads.
std::string amount(double x) { return xb::transform(Value::number(x), "9999,999,999.99"); }

// Each piece's width is one column's width. head1 and head2 use pieces of the same widths, so
// rule, heads and totals align; the Base Imponible column begins at character 109.
const std::vector<std::string> kRulePieces = {
    "===", "==========", "==========", "===========", " ============================", "====",
    "========", "========", "========", "========", "===============", "===============",
    "===============", "===============", "===", "=============="};

// Prints from RTP's current record to its end. Listing.paged gets four callbacks: the end test,
// the page head, one detail line, and the totals after the last line. The running sums and
// sequence live outside the callbacks so they carry across pages.
void INF() {
    kit::CallFrame frame("INF");
    dbf::Table& rtp = openInput();
    VoucherFields fields(rtp);
    core::ListingOptions o{.job = "Listado de comprobantes", .landscape = true};
    o.normal = kNormal;
    o.bold = kBold9;
    core::Listing lst(o);
    const std::string rule = joined(kRulePieces);
    const std::string head1 = joined({"   ", "Fecha d/la", " Fecha del", std::string(11, ' '),
                                      std::string(29, ' '), " TP ", " Numero ", std::string(8, ' '),
                                      " Numero ", " Numero ", "Base  Imponible", "      I. V. A  ",
                                      "Retencion  75 %", std::string(15, ' '), std::string(3, ' '),
                                      "Total Factura "});
    const std::string head2 = joined({"Sec", " Factura  ", "      Pago", "   RIF     ",
                                      "  Nombre  o   Razon  Social  ", " DOC", "Document", "Nm Ctrol",
                                      " Comp/QZ", "Comp/AIP", std::string(15, ' '), std::string(15, ' '),
                                      "   I V A       ", "        Exento ", " % ", std::string(14, ' ')});
    int sequence = 0;
    double sBase = 0, sImpto = 0, sRetiva = 0, sExento = 0, sNeto = 0;
    lst.paged([&] { return rtp.eof(); },
              [&] {
                  // The page head reads the current record without skipping, so the detail
                  // callback that follows reads the same record again. The Desde/Hasta dates on
                  // each page are those of the first voucher printed on it.
                  const Voucher top = fields.read();
                  lst.sayAt(0, core::EMPRESA(), kBold9);
                  lst.advance(2);
                  lst.sayAt(0, "RESUMEN RETENCION DE IVA", kTitle);
                  lst.advance(2);
                  lst.sayAt(0, " Pagina " + xb::str(lst.page(), 10), kNormal);
                  lst.advance();
                  lst.sayAt(0, "Desde: " + dtoc(top.inicio) + " Hasta: " + dtoc(top.fin), kNormal);
                  lst.advance();
                  for (const std::string* l : {&rule, &head1, &head2, &rule}) {
                      lst.sayAtPixel(5, *l, kNormal);
                      lst.advance();
                  }
              },
              [&] {
                  // The line has 19 pieces against the heads' 16. Each empty string adds only its
                  // separating blank, which shifts the later columns.
                  const Voucher v = fields.read();
                  const std::string line =
                      joined({core::strWhole(++sequence, 3), dtoc(v.fchemi), dtoc(v.fchpag), v.rif, "",
                              v.contri, "", "", v.tipdoc, v.docpag, v.numfis, v.numtra,
                              core::strzeroWhole(v.sequence(), 8), amount(v.base), amount(v.impto),
                              amount(v.retiva), amount(v.exento), xb::str(v.porcen, 2),
                              amount(v.neto)}) +
                      " ";
                  lst.sayAtPixel(5, line, kNormal);
                  lst.advance();
                  sBase += v.base;
                  sImpto += v.impto;
                  sRetiva += v.retiva;
                  sExento += v.exento;
                  sNeto += v.neto;
                  // Skipping here, after the line and sums, is what lets the end test see eof once
                  // the last voucher is printed.
                  rtp.skip();
              },
              [&] {
                  lst.sayAtPixel(5, rule, kNormal);
                  lst.advance();
                  lst.sayAtPixel(5, ".", kNormal);
                  lst.advance();
                  // "Totales:" is 8 characters, plus 101 blanks: 109. That equals the first ten
                  // rule widths (3+10+10+11+29+4+8+8+8+8 = 99) plus their ten separators, so the
                  // first sum starts under the base column.
                  lst.sayAtPixel(5,
                                 "Totales:" + std::string(101, ' ') + amount(sBase) + " " +
                                     amount(sImpto) + " " + amount(sRetiva) + " " + amount(sExento) +
                                     std::string(4, ' ') + amount(sNeto) + " ",
                                 kNormal, 1);
                  lst.advance();
              });
    lst.end();
    // The input is closed by its alias once the listing has ended.
    dbf::workspace().close("RTP");
}

// One voucher per row from row 6, after the title rows 1-3 and the two head rows 4 and 5. NC13 is
// the running row that the sum formulas name.
bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    // NROW names the page break's row; NC13 the running row.
    core::RowCounter NROW("NROW", 0), NC13("NC13", 6);
    dbf::Table& rtp = openInput();
    VoucherFields fields(rtp);
    const core::UsualFormats fmt = core::registerUsualFormats();
    const int fRate = xls::XLSFORMAT("0.00");
    const std::vector<int> font =
        core::registerFonts({{"Arial", 6, true}, {"Arial", 5, true}, {"Arial", 5, false}});
    const int fCompany = font[0], fBold = font[1], fSmall = font[2];

    core::WorkbookSheet wb("LISCOM.xls");
    wb.widths({{1, 1.57}, {2, 4.71}, {3, 4.71}, {4, 4.86}, {5, 14.86}, {6, 1.86}, {7, 5.43}, {8, 5.43},
               {9, 5.43}, {10, 5.43}, {11, 7.43}, {12, 7.29}, {13, 7.29}, {14, 5.71}, {15, 2.19},
               {16, 8}});
    wb.text(1, 1, core::EMPRESA(), {.font = fCompany});
    wb.text(1, 11, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = fSmall});
    wb.text(2, 11, "Hora :" + xb::time(), {.font = fSmall});
    wb.text(2, 1, "RESUMEN DE RETENCION DE IVA", {.font = fBold});
    // On empty input there is no voucher to read, so row 3 stays empty and only the heads and a
    // sum row are written.
    if (!rtp.eof()) {
        // Reads the first record for its period without skipping, so the loop below still starts
        // with that voucher.
        const Voucher first = fields.read();
        wb.text(3, 1, "Desde: " + dtoc(first.inicio) + " Hasta: " + dtoc(first.fin), {.font = fSmall});
    }
    wb.heads2(4, 1,
              {"Sec", "Fecha", "Fecha ", "RIF", "Nombre o Razon Social", "TP", "Numero", "Numero",
               "Numero", "Numero", "Base Imponible", "I. V. A.", "Retencion", "Exento", "%", "Total"},
              {"No", "Factura", "Pago", "", "", "Doc", "Documento", "Control", "Comprob/Qz.",
               "Comprob/AIP", "", "", "75 % IVA", "", "IVA", "Factura"},
              fBold);
    const xls::Style centred{.font = fSmall, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fSmall, .border = xls::kAllEdges};
    const xls::Style right{.font = fSmall, .border = xls::kAllEdges, .align = xls::kAlignRight};
    const xls::Style money{.font = fSmall, .format = fmt.money, .border = xls::kAllEdges,
                           .align = xls::kAlignRight};
    const xls::Style rate{.font = fSmall, .format = fRate, .border = xls::kAllEdges,
                          .align = xls::kAlignRight};
    int sequence = 0;
    for (; !rtp.eof(); rtp.skip()) {
        const Voucher v = fields.read();
        const int r = NC13;
        wb.text(r, 1, core::strWhole(++sequence, 5), centred);
        wb.text(r, 2, dtoc(v.fchemi), centred);
        wb.text(r, 3, dtoc(v.fchpag), centred);
        wb.text(r, 4, v.rif, plain);
        wb.text(r, 5, v.contri, plain);
        wb.text(r, 6, v.tipdoc, right);
        // The document column shows numfis, or docpag when numfis is empty.
        wb.text(r, 7, xb::empty(Value::text(v.numfis)) ? v.docpag : v.numfis, right);
        wb.text(r, 8, v.numcon, right);
        wb.text(r, 9, v.numtra, right);
        wb.text(r, 10, core::strzeroWhole(v.sequence(), 8), right);
        wb.number(r, 11, v.base, money);
        wb.number(r, 12, v.impto, money);
        wb.number(r, 13, v.retiva, money);
        wb.number(r, 14, v.exento, money);
        wb.number(r, 15, v.porcen, rate);
        wb.number(r, 16, v.neto, money);
        ++NC13;
    }
    // Leaves one empty row between the last voucher and the sums.
    ++NC13;
    const xls::Style total{.font = fBold, .format = fmt.money, .border = xls::kAllEdges};
    // Only the amount columns 11-14 and 16 are summed, each as "_SUM(5,c,NC13-1,c)". Column 15
    // gets an empty bordered cell so the row's borders stay unbroken.
    for (int c : {11, 12, 13, 14, 16})
        wb.formula(NC13, c, "_SUM(5," + std::to_string(c) + ",NC13-1," + std::to_string(c) + ")", total);
    wb.text(NC13, 15, "", total);
    // NROW is never changed after being set to 0, so the break is placed at that row.
    wb.pageBreak(NROW);
    dbf::workspace().close("RTP");
    return wb.finish("Resumen de Retencion en  Excel", "Realizado por KVR", false);
}

}  // namespace

// KSAY and KGET are declared as private variables worth 18 for as long as this frame lasts. If
// inputWritten reports false, the function returns before any dialog is shown.
void INFCCOM() {
    kit::CallFrame frame("INFCCOM");
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    if (!inputWritten("Listado de Comprobante de Retencion")) return;
    // No range and no criterion: ROUND(7 x 19.4) = 136.
    core::ParamDialog dlg("Listado de Comprobante de Retencion");
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::printerButton(),
                 core::workbookButton([] { EXCEL(); }, "Salida a &Excel")});
    dlg.run();
}

namespace {
// Registration runs during static initialisation, so INFCCOM is entered as a statutory-book report
// before any code of this file is called.
const bool registered = core::registerEntry("INFCCOM", INFCCOM, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::ccom
