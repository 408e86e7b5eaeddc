// INFCOMRT: the VAT withholding vouchers ("COMPROBANTE DE RETENCION DEL
// I.V.A") that the suite prepared in RETENC + user for a range of voucher
// numbers: one printed page per voucher line, or one 40-row block each in
// "plani.xls". The module also holds what the summary INFCCOM shares.
#include "reports/tax/infcomrt.h"

#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/files.h"
#include "platform/xbase/runtime.h"

namespace tax::vouchers {

using xb::Value;

// Prints VAT withholding vouchers from the per-user RETENC table, opened under alias RTP, or
// writes them to a workbook. Each record whose voucher number falls in the dialog's numeric range
// becomes one landscape page in INF, or one 40-row block in EXCEL. VoucherFields binds the table's
// fields once per run, and read() copies the current record into a Voucher. Company is looked up
// once, before the dialog opens, and both outputs share it. INFCOMRT fills the range slots, ends
// early when the table file is absent, and otherwise hands control to the dialog, whose buttons
// call INF or EXCEL; each of these opens RTP and closes it when done.
dbf::Table& openInput() {
    const std::string name = "RETENC" + core::USU();
    dbf::Workspace& ws = dbf::workspace();
    ws.close("RTP");
    dbf::Workspace::Use how;
    how.driver = "DBFNTX";
    how.alias = "RTP";
    how.shared = true;
    const std::string index = core::IND1T(name);
    if (xb::fileExists(index)) how.indexes = {index};
    ws.use(core::BD1T(name), how);
    dbf::Table& t = ws.area("RTP");
    t.goTop();
    return t;
}

// Only checks that the table file exists, not that it holds rows. A false result has already shown
// the message, so the caller just returns.
bool inputWritten(std::string_view caption) {
    if (xb::fileExists(core::BD1T("RETENC" + core::USU()))) return true;
    kit::msgInfo("No hay comprobantes de retenci\xF3n para el usuario " + xb::alltrim(core::USU()), caption);
    return false;
}

// A value that is not a date is formatted as the empty date, so the voucher's date cell or column
// is filled with blank date text instead of failing.
std::string dtoc(const Value& d) { return xb::date::dtoc(d.isDate() ? d.day() : xb::kEmptyDate); }

double Voucher::sequence() const { return xb::val(numtra).num(); }

// A missing or zero date gives year 0 and month 0. Example: with no date and a sequence of 125 the
// number is 0000-00-00000125.
std::string Voucher::number(const Value& date) const {
    int y = 0, m = 0;
    if (date.isDate() && date.day() != 0) {
        const auto ymd = xb::date::toYmd(date.day());
        y = ymd.year;
        m = ymd.month;
    }
    return xb::strzero(y, 4) + "-" + xb::strzero(m, 2) + "-" + core::strzeroWhole(sequence(), 8);
}

Value Voucher::sheetDate() const { return xb::empty(fchpag) ? fchemi : fchpag; }

// The match is exact, so a type with other case or padding gets the 8 blanks. The blanks keep
// later columns of the printed line in place.
std::string Voucher::docIf(const char* tipo) const { return tipdoc == tipo ? docpag : std::string(8, ' '); }

std::string Voucher::affected() const {
    return tipdoc == "DB" || tipdoc == "CR" ? afecta : std::string(8, ' ');
}

// Each field is looked up by name once. read() then only copies the values of whatever record the
// table is positioned on.
VoucherFields::VoucherFields(dbf::Table& t)
    : numtra_(t.field("IVA_NUMTRA")), fchemi_(t.field("IVA_FCHEMI")), fchpag_(t.field("IVA_FCHPAG")),
      inicio_(t.field("IVA_INICIO")), fin_(t.field("IVA_FIN")), rif_(t.field("IVA_RIF")),
      contri_(t.field("IVA_CONTRI")),
      dir_{t.field("IVA_DIR1"), t.field("IVA_DIR2"), t.field("IVA_DIR3"), t.field("IVA_DIR4")},
      tipdoc_(t.field("IVA_TIPDOC")), docpag_(t.field("IVA_DOCPAG")), numfis_(t.field("IVA_NUMFIS")),
      numcon_(t.field("IVA_NUMCON")), afecta_(t.field("IVA_AFECTA")), neto_(t.field("IVA_NETO")),
      exento_(t.field("IVA_EXENTO")), base_(t.field("IVA_BASE")), porcen_(t.field("IVA_PORCEN")),
      impto_(t.field("IVA_IMPTO")), retiva_(t.field("IVA_RETIVA")) {}

// Text is copied as stored, except the name and address lines, which are converted from code page
// 850 to 1252 for the Windows fonts and the workbook.
Voucher VoucherFields::read() const {
    Voucher v;
    v.numtra = numtra_.str();
    v.fchemi = fchemi_.value();
    v.fchpag = fchpag_.value();
    v.inicio = inicio_.value();
    v.fin = fin_.value();
    v.rif = rif_.str();
    v.contri = xb::cp::cp850To1252(contri_.str());
    for (int i = 0; i < 4; ++i) v.dir[i] = xb::cp::cp850To1252(dir_[i].str());
    v.tipdoc = tipdoc_.str();
    v.docpag = docpag_.str();
    v.numfis = numfis_.str();
    v.numcon = numcon_.str();
    v.afecta = afecta_.str();
    v.neto = neto_.num();
    v.exento = exento_.num();
    v.base = base_.num();
    v.porcen = porcen_.num();
    v.impto = impto_.num();
    v.retiva = retiva_.num();
    return v;
}

// When no company record is found, the default RIF and empty address lines are returned. Address
// lines are converted and trimmed; the RIF is used as read.
Company company() {
    Company c;
    const core::CompanyRecord r = core::lookupCompany();
    if (!r.found) return c;
    c.rif = r.rif;
    for (int i = 0; i < 4; ++i) c.dir[i] = xb::alltrim(xb::cp::cp850To1252(r.dir[i]));
    return c;
}

}  // namespace tax::vouchers

// ---- INFCOMRT -----------------------------------------------------------------------

namespace tax::comrt {

using namespace tax::vouchers;
using xb::Value;

namespace {

// The voucher numbers compare as numbers: 1 to 2 does not select 10.
bool numbersInOrder(const Value& from, const Value& to) {
    // Both texts go through VAL, so a blank reads as 0.
    return xb::val(from.str()).num() <= xb::val(to.str()).num();
}

// The range test is added only when the from slot is not blank. The expression reads cRgo_I1 and
// cRgo_F1 when it is evaluated, so it sees the values the dialog left in them.
xb::BlockPtr selection() {
    core::FilterText f;
    f.addIf(!xb::empty(core::slot("CRGO_I1")),
            "VAL(RTP->IVA_NUMTRA) >= VAL(cRgo_I1) .and. VAL(RTP->IVA_NUMTRA) <= VAL(cRgo_F1)");
    return f.compile();
}

// The picture is 16 characters wide, the width of each money segment of kRule.
std::string money(double x) { return xb::transform(Value::number(x), "9,999,999,999.99"); }

// The segment widths follow the detail line: 4 for the zero-padded sequence, 10 for the date, 8
// for each document number, 16 for each amount and 7 for the rate.
const char* const kRule =
    "==== ========== ======== ======== ======== ======== ======== ======== ================ "
    "================ ================ ======= ================ ================";

// Writes one page per record that passes the filter, between pageBegin and pageEnd; records that
// fail the filter print nothing. lst.end() runs once, after the loop.
void INF(const Company& co) {
    kit::CallFrame frame("INF");
    const xb::BlockPtr filter = selection();
    dbf::Table& rtp = openInput();
    // Bound after openInput, because the fields belong to the RTP area it opens.
    VoucherFields fields(rtp);
    core::ListingOptions o{.job = "Comprobante de Retencion", .landscape = true};
    o.normal = kNormal;
    o.bold = kBold9;
    core::Listing lst(o);
    const std::string empresa = core::EMPRESA();
    // Follows the NTX order when openInput found the index, and record order otherwise.
    for (; !rtp.eof(); rtp.skip()) {
        if (!core::passes(filter)) continue;
        const Voucher v = fields.read();
        lst.pageBegin();
        lst.sayAt(0, empresa, kBold9);
        lst.advance();
        lst.sayAt(29, "COMPROBANTE DE RETENCION DEL I.V.A", kTitle);
        lst.advance(2);
        lst.sayAt(50, "NRO COMPROBANTE", kHead);
        lst.sayAt(62, "FECHA", kHead);
        lst.advance();
        // The page numbers the voucher by its emission date. The workbook uses sheetDate instead.
        lst.sayAt(50, v.number(v.fchemi) + std::string(12, ' ') + dtoc(v.fchemi), kNormal);
        lst.advance();
        lst.sayAt(0,
                  "Ley IVA ART 11 :( Seran Responsable del pago del impuesto en calidad de agentes de "
                  "retencion,los",
                  kNormal, 15);
        lst.advance();
        lst.sayAt(0, "compradores o adquirientes de determinados bienes muebles y los receptores de",
                  kNormal, 20);
        lst.advance();
        lst.sayAt(0, "ciertos servicios, a quines la Administracion Tributaria designe como tal)",
                  kNormal, 25);
        lst.advance(2);
        lst.sayAt(0, "NOMBRE O RAZON SOCIAL DEL AGENTE DE RETENCION", kHead, 30);
        lst.sayAt(34.85, "REGISTRO DE INFORMACION FISCAL DEL AG.DE RET.", kHead, 30);
        lst.sayAt(68, "PERIODO FISCAL", kHead, 30);
        lst.advance();
        // The line under those heads keeps their 30 pixels: one row below
        // heads set that much lower would strike through them.
        const std::string yyyymmdd = xb::date::dtos(v.fchemi.isDate() ? v.fchemi.day() : xb::kEmptyDate);
        // Fixed runs of 75 and 62 blanks set the RIF and the period under their heads. The padding
        // does not adapt, so a longer company name pushes both to the right.
        lst.sayAt(1,
                  empresa + std::string(75, ' ') + co.rif + std::string(62, ' ') + "A\xF1o:   " +
                      xb::left(yyyymmdd, 4) + "  /  Mes:  " + xb::substr(yyyymmdd, 5, 2),
                  kNormal, 30);
        lst.advance(2);
        lst.sayAt(0, "DIRECCION FISCAL DEL AGENTE DE RETENCION", kHead);
        lst.advance();
        lst.sayAt(1, co.dir[0] + " " + co.dir[1], kNormal);
        lst.advance();
        lst.sayAt(1, co.dir[2] + " " + co.dir[3], kNormal);
        lst.advance(2);
        lst.sayAt(0, "NOMBRE O RAZON SOCIAL DEL SUJETO RETENIDO", kHead);
        lst.sayAt(34.85, "REGISTRO DE INFORMACION FISCAL DEL SUJETO RETENIDO (RIF)", kHead);
        lst.advance();
        lst.sayAt(1, v.contri + std::string(65, ' ') + v.rif, kNormal);
        lst.advance(2);
        for (const char* box : {"+---------------------+", "|   COMPRAS INTERNAS  |", "|  O IMPORTACIONES    |"}) {
            lst.sayAt(0, std::string(90, ' ') + box, kBold9);
            lst.advance();
        }
        const std::vector<std::string> heads = {
            kRule,
            "          Fecha   Numero            Numero   Numero            Numero   Total  Compras     "
            "Compras  sin                                            I.V.A. Retenido",
            "Oper     de  la       de  N.Ctrol  Nota de  Nota de  Tipo de  factura       Incluyendo       "
            "Derecho  a             Base       %         Impuesto      (al         ",
            "Nro     Factura  Factura  Factura   Debito  credito  Transac  Afectad        Al I.V.A.   "
            "Credito Fiscal        Imponible Alicuot          I.V.A.        Vendedor)",
            kRule};
        // The heads, detail line, rule and totals all start at pixel 65, so their columns line up.
        for (const auto& h : heads) {
            lst.sayAtPixel(65, h, kNormal);
            lst.advance();
        }
        // The transaction type is fixed text. The rate uses str(x,4,1): a rate of 16 prints as
        // 16.0.
        const std::string line = core::strzeroWhole(v.sequence(), 4) + " " + dtoc(v.fchemi) + " " +
                                 v.docIf("FC") + " " + v.numfis + " " + v.docIf("DB") + " " +
                                 v.docIf("CR") + " " + "01-Reg " + " " + v.affected() + " " +
                                 money(v.neto) + " " + money(v.exento) + " " + money(v.base) + "   " +
                                 xb::str(v.porcen, 4, 1) + "   " + money(v.impto) + " " + money(v.retiva);
        lst.sayAtPixel(65, line, kNormal);
        lst.advance();
        lst.sayAtPixel(65, kRule, kNormal);
        lst.advance();
        // One voucher per page, so the totals repeat that voucher's amounts. The 9 blanks fill the
        // rate column.
        lst.sayAtPixel(65,
                       std::string(60, ' ') + " Totales:" + money(v.neto) + " " + money(v.exento) +
                           " " + money(v.base) + " " + std::string(9, ' ') + money(v.impto) + " " +
                           money(v.retiva) + " ",
                       kNormal, 1);
        lst.pageEnd();
    }
    lst.end();
    // openInput also closes any open RTP before reopening it.
    dbf::workspace().close("RTP");
}

// Each voucher's block starts at row t = NC13 and uses rows t+1 to t+32. NC13 then moves 40 rows
// on, and a page break is set there. Example: the first block fills rows 1 to 32, and the next
// starts at 40. Returns finishPage's result.
bool EXCEL(const Company& co) {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 0);
    const xb::BlockPtr filter = selection();
    dbf::Table& rtp = openInput();
    VoucherFields fields(rtp);

    const int fCount = xls::XLSFORMAT("#,##0"), fMoney = xls::XLSFORMAT("#,##0.00"),
              fRate = xls::XLSFORMAT("0.0");
    (void)fCount;
    const std::vector<int> font = core::registerFonts({{"Arial", 12, true},
                                                       {"Arial", 7, true, true},
                                                       {"Arial", 7, false},
                                                       {"Arial", 7, true}});
    const xls::Style big{.font = font[0]}, head{.font = font[1]}, small{.font = font[2]};
    const xls::Style bigRight{.font = font[0], .align = xls::kAlignRight};
    const int fHeads = font[3];

    core::WorkbookSheet wb("plani.xls");
    // Fourteen widths, one for each of the 14 heading and detail columns.
    wb.widths({{1, 2.86}, {2, 6.57}, {3, 6.14}, {4, 6.14}, {5, 6.14}, {6, 6.14}, {7, 2.86},
               {8, 6.14}, {9, 10.43}, {10, 8.43}, {11, 9.86}, {12, 2.57}, {13, 9.71}, {14, 7.71}});
    const std::string empresa = core::EMPRESA();
    // Three heading rows, one entry per column 1 to 14, indexed by column minus one.
    const char* up[] = {"", "Fecha", "Numero", "", "Numero", "Numero", "", "Numero", "Total Compras",
                        "Compras sin", "", "", "", "IVA Retenido"};
    const char* mid[] = {"Ope", "de la", "de", "N Ctrol", "Nota de", "Nota de", "Tp", "Factura",
                         "Incluyendo", "derecho a", "Base", "%", "Impuesto", "(al"};
    const char* low[] = {"Nro", "Factura", "Factura", "Factura", "Debito", "Credito", "Tra.",
                         "Afectada", "al IVA", "Credito Fiscal", "Imponible", "Alic.", "I.V.A.",
                         "Vendedor)"};
    for (; !rtp.eof(); rtp.skip()) {
        if (!core::passes(filter)) continue;
        const Voucher v = fields.read();
        const int t = NC13;
        // The voucher number, date and period in this block come from sheetDate (payment date,
        // else emission date). The detail row's date column stays the emission date.
        const Value date = v.sheetDate();
        const std::string ymd = xb::date::dtos(date.isDate() ? date.day() : xb::kEmptyDate);
        wb.text(t + 1, 1, empresa, big);
        wb.text(t + 6, 11, "Nro Comprobante ", head);
        wb.text(t + 6, 14, "Fecha ", head);
        wb.text(t + 7, 11, v.number(date), small);
        wb.text(t + 7, 14, dtoc(date), small);
        wb.text(t + 7, 1,
                "Ley IVA ART 11 : (Seran Responsable del pago del impuesto en calidad de agentes de "
                "retenci\xF3n, los",
                small);
        wb.text(t + 8, 1, "compradores o adquirientes de determinados bienes muebles y los receptores de",
                small);
        wb.text(t + 9, 1, "ciertos servicios a quien la Administraci\xF3n Tributaria designe como tal)",
                small);
        wb.text(t + 11, 1, "Nombre o Razon Social del Agente de Retenci\xF3n", head);
        wb.text(t + 12, 1, empresa, small);
        wb.text(t + 11, 7, "Registro de Informaci\xF3n Fiscal del AG de Retenci\xF3n", head);
        wb.text(t + 12, 7, co.rif, small);
        wb.text(t + 11, 13, "Periodo Fiscal ", head);
        wb.text(t + 12, 13, "A\xF1o:" + xb::left(ymd, 4) + " Mes:" + xb::substr(ymd, 5, 2), small);
        wb.text(t + 13, 1, "Direcci\xF3n del Agente de Retenci\xF3n", head);
        wb.text(t + 14, 1, co.dir[0] + " " + co.dir[1], small);
        wb.text(t + 15, 1, co.dir[2] + " " + co.dir[3], small);
        wb.text(t + 16, 1, "Nombre o Razon Social del Sujeto Retenido", head);
        wb.text(t + 17, 1, v.contri, small);
        wb.text(t + 16, 7, "Registro de Informaci\xF3n Fiscal del Sujeto Retenido (RIF) ", head);
        wb.text(t + 17, 7, v.rif, small);
        wb.text(t + 18, 1, "Direcci\xF3n del Sujeto Retenido", head);
        wb.text(t + 19, 1, xb::alltrim(v.dir[0]) + " " + xb::alltrim(v.dir[1]), small);
        wb.text(t + 20, 1, xb::alltrim(v.dir[2]) + " " + xb::alltrim(v.dir[3]), small);
        for (int c = 1; c <= 14; ++c) {
            const int i = c - 1;
            // The upper and lower border styles on the first and third rows, with left and right
            // edges in between, close each column's three heading rows into one box.
            wb.text(t + 22, c, up[i], {.font = fHeads, .border = core::kHeadUpper, .align = xls::kCentre});
            wb.text(t + 23, c, mid[i],
                    {.font = fHeads, .border = xls::kLeft | xls::kRight, .align = xls::kCentre});
            wb.text(t + 24, c, low[i], {.font = fHeads, .border = core::kHeadLower, .align = xls::kCentre});
        }
        const xls::Style cell{.font = font[2], .border = xls::kAllEdges};
        const xls::Style right{.font = font[2], .border = xls::kAllEdges, .align = xls::kAlignRight};
        const xls::Style amount{.font = font[2], .format = fMoney, .border = xls::kAllEdges,
                                .align = xls::kAlignRight};
        const xls::Style rate{.font = font[2], .format = fRate, .border = xls::kAllEdges,
                              .align = xls::kAlignRight};
        const int r = t + 25;
        wb.text(r, 1, core::strzeroWhole(v.sequence(), 4), cell);
        wb.text(r, 2, dtoc(v.fchemi), cell);
        // Shows the fiscal number, or, when it is blank, the document number of an FC.
        wb.text(r, 3, xb::empty(Value::text(v.numfis)) ? v.docIf("FC") : v.numfis, cell);
        wb.text(r, 4, v.numcon, cell);
        wb.text(r, 5, v.docIf("DB"), right);
        wb.text(r, 6, v.docIf("CR"), right);
        wb.text(r, 7, "1Reg", right);
        wb.text(r, 8, v.affected(), right);
        // Columns 9 to 11 are written to the detail row and to the totals row t+28 with the same
        // values, since a block holds one line.
        const double amounts[] = {v.neto, v.exento, v.base};
        for (int c = 9; c <= 11; ++c) {
            wb.number(r, c, amounts[c - 9], amount);
            wb.number(t + 28, c, amounts[c - 9], amount);
        }
        wb.number(r, 12, v.porcen, rate);
        wb.number(r, 13, v.impto, amount);
        wb.number(r, 14, v.retiva, amount);
        wb.text(t + 28, 8, "Total", cell);
        wb.text(t + 28, 12, "", cell);
        wb.number(t + 28, 13, v.impto, amount);
        wb.number(t + 28, 14, v.retiva, amount);
        wb.text(t + 32, 8, "Recibi Conforme:______________________", bigRight);
        wb.text(t + 32, 14, "Firma y Sello ________________________", bigRight);
        // The next block and the page break both start 40 rows after this block's start.
        NC13 = t + 40;
        wb.pageBreak(NC13);
    }
    dbf::workspace().close("RTP");
    return wb.finishPage("&CCOMPROBANTE DE RETENCION &", "", false);
}

// The voucher number fields: digits, compared as numbers.
bool fromCheck(core::FieldCtx& c) {
    // After core::RMOVER runs, a blank to value is accepted so the from field can be entered
    // first. Otherwise the pair must be in numeric order.
    core::RMOVER(c.dlg.fromSlot(1), c.dlg.toSlot(1), c.dlg.toField(1));
    const Value to = c.dlg.toSlot(1).get();
    return xb::empty(to) || numbersInOrder(c.dlg.fromSlot(1).get(), to);
}

// A blank to is not let through here. It reads as 0, so it passes only when from is also 0 or
// blank.
bool toCheck(core::FieldCtx& c) { return numbersInOrder(c.dlg.fromSlot(1).get(), c.dlg.toSlot(1).get()); }

}  // namespace

// The range slots start as 10 blanks, so the selection filter is empty until a from number is
// entered. KSAY and KGET live while this frame does.
void INFCOMRT() {
    kit::CallFrame frame("INFCOMRT");
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    core::setSlot("CRGO_I1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(10, ' ')));
    // Runs before the dialog is built, so a user without vouchers never sees it.
    if (!inputWritten("Comprobante de Retencion")) return;
    const Company co = company();

    core::ParamDialog dlg("Comprobante de Retencion");
    // Eight digits, as many as the sequence part of a voucher number.
    core::RangeRow numbers = core::textRange("Nro.Com.:", "99999999").fixedWidth(77);
    numbers.validFrom = fromCheck;
    numbers.validTo = toCheck;
    dlg.range(std::move(numbers));
    // The lambdas hold co by reference. This works because they only run inside dlg.run(), while
    // co is still in scope.
    dlg.buttons({core::accept([&co] { INF(co); }, "&Aceptar  "), core::exitButton("&Salir    "),
                 core::workbookButton([&co] { EXCEL(co); }, "Salida a &Excel"),
                 core::rangeButton("&Rango    "), core::printerButton("&Impresora")});
    dlg.run();
}

namespace {
// Registration happens once, during static initialization; the bool only forces the call.
const bool registered = core::registerEntry("INFCOMRT", INFCOMRT, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::comrt
