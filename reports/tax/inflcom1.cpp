// INFLCOM1: the VAT purchase book in the tax authority's layout: one row
// per purchase invoice, debit and credit note of the period with the
// supplier, the document type, the control number, the totals, the VAT, the
// rate, the withholding voucher and the VAT withheld and perceived, and the
// summary of the return's purchase lines; printed with preview (the plain
// book's layout) or written to "com001.xls". The module also holds what the
// payment-order variants share.
#include "reports/tax/inflcom1.h"

#include <optional>
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/tax/inflvent.h"

namespace tax::purchases {

using namespace tax::book;
using xb::Value;

namespace {
using core::dtoc;
}  // namespace

// One registerFonts call registers all four fonts, and the handles come back in the order given.
// Reordering the list therefore shifts which handle lands in big, head, small and detail.
Fonts registerFonts() {
    const std::vector<int> n = core::registerFonts(
        {{"Arial", 12, true}, {"Arial", 9, true}, {"Arial", 8, false}, {"CENTURY", 8, true}});
    return {n[0], n[1], n[2], n[3]};
}

// The head lists hold 14 entries. The resize calls cut them to `columns`, or pad them with empty
// strings past 14. For example, 11 stops at the rate head and 14 keeps the withholding columns 12
// to 14.
void sheetHeader(core::WorkbookSheet& wb, const Fonts& f, const std::string& title, int columns,
                 const std::string& rateHead) {
    wb.text(1, 1, core::EMPRESA(), {.font = f.big});
    // Column 10 holds the right-aligned system date in row 1 and the clock time in row 2, across
    // from the company name and RIF in column 1.
    wb.text(1, 10, "Fecha :" + dtoc(core::FECHASYS()), {.font = f.small, .align = xls::kAlignRight});
    wb.text(2, 1, "RIF " + core::NUMRIF(), {.font = f.big});
    wb.text(2, 10, "Hora  :" + xb::time(), {.font = f.small, .align = xls::kAlignRight});
    wb.text(3, 1, title, {.font = f.head});
    wb.text(4, 1, periodLine(), {.font = f.head});
    std::vector<std::string> up = {"FECHA",  "NRO",        "TIPO",         "NOMBRE DEL PROVEEDOR",
                                   "NUMERO", "No CONTROL", "TOTAL COMPRA", "COMPRA",
                                   "BASE",   "MONTO",      rateHead,       "No Docum.",
                                   "I.V.A Retenido", "I.V.A"};
    std::vector<std::string> low = {"",          "R.I.F.", "DOCUMENTO",      "",
                                    "DOCUMENTO", "",       "INCLUYENDO IVA", "EXENTAS",
                                    "IMPONIBLE", "IVA",    "%",              "Retencion",
                                    "Al Vendedor", "Percibido"};
    up.resize(static_cast<std::size_t>(columns));
    low.resize(static_cast<std::size_t>(columns));
    wb.heads2(5, 1, up, low, f.head);
}

void Summary::band(double rate, double b, double t) {
    // Edges included, against a last-bit error of the rate's division.
    constexpr double kEdge = 1e-9;
    const int i = rate >= 11.5 - kEdge && rate <= 12.4 + kEdge ? 0 : rate > 12.4 ? 1 : 2;
    base[i] += b;
    tax[i] += t;
}

void writeSummary(core::WorkbookSheet& wb, const Fonts& f, int moneyFormat, int t, const Summary& s,
                  bool only35) {
    // Each summary line writes its code right-aligned in column 3 and its caption in column 4. The
    // base goes in column 7 and the credit in column 8, both bordered in the money format. bold
    // picks the head font over the detail font.
    auto line = [&](int row, const char* c, const char* caption, double base, const Value& credit,
                    bool bold) {
        const int font = bold ? f.head : f.detail;
        wb.text(row, 3, c, {.font = font, .align = xls::kAlignRight});
        wb.text(row, 4, caption, {.font = font});
        wb.number(row, 7, base, {.font = font, .format = moneyFormat, .border = xls::kAllEdges});
        wb.cell(row, 8, credit, {.font = font, .format = moneyFormat, .border = xls::kAllEdges});
    };
    if (!only35) {
        wb.text(t + 2, 4, "RESUMEN", {.font = f.big});
        wb.text(t + 3, 7, "BASE IMPONIBLE", {.font = f.head});
        wb.text(t + 3, 8, "CREDITO FISCAL", {.font = f.head});
        line(t + 4, "30", "COMPRAS INTERNAS NO GRAVADAS O SIN DERECHO A CREDITO", s.line30,
             Value::text(""), false);
        line(t + 5, "33", "COMPRAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL", s.base[0],
             Value::number(s.tax[0]), false);
        line(t + 6, "332", "COMPRAS INTERNAS GRAVADAS SOLO ALICUOTA GRAL MAS ADICIONAL", s.base[1],
             Value::number(s.tax[1]), false);
        line(t + 7, "333", "COMPRAS INTERNAS GRAVADAS POR ALICUOTAS REDUCIDA", s.base[2],
             Value::number(s.tax[2]), false);
    }
    line(t + 8, "35", "TOTAL COMPRAS Y CREDITOS FISCALES DEL PERIODO", s.line35Base(),
         Value::number(s.credit), true);
}

// The type is trimmed first, so a "DB" padded to the 10-wide FAC_TIPO still counts as a debit
// note. "CR", "FC" and "ORD" all get +1.
double rowSign(const std::string& tipo) { return xb::alltrim(tipo) == "DB" ? -1 : 1; }

std::string typeText(const std::string& stored, bool orders) {
    const std::string tipo = xb::alltrim(stored);
    if (tipo == "FC") return "01-FACTURA";
    if (tipo == "DB") return "02-NOTA DEBITO";
    if (tipo == "CR") return "03-NOTA CREDITO";
    // "ORD" is recognised only when orders is true. INFLCOM1 passes false, so an order type would
    // fall through to "00".
    if (orders && tipo == "ORD") return "04-ORDEN PAGO";
    return "00";
}

// ---- the work table of the payment-order variants --------------------------------------

Rows::Rows(dbf::Table& t)
    : fecha_(t.field("FECHA")), rif_(t.field("NRO_RIF")), tipo_(t.field("FAC_TIPO")),
      nombre_(t.field("NOMBRE_P")), numero_(t.field("FAC_NUMERO")), numcon_(t.field("FAC_NUMCON")),
      neto_(t.field("FAC_NETO")), bruto_(t.field("FAC_BRUTO")), impto_(t.field("FAC_IMPTO")),
      estado_(t.field("FAC_ESTADO")), exoner_(t.field("FAC_EXONER")) {}

// Worked debit note: neto 112, bruto 100, impto 12, exoner 0 give sign -1, total -112, base -100
// and tax -12. neto and exoner are returned unsigned.
BookRow Rows::read() const {
    BookRow r;
    r.fecha = fecha_.value();
    r.tipo = tipo_.str();
    r.numero = numero_.str();
    r.numcon = numcon_.str();
    r.nombre = nombre_.str();
    r.rif = rif_.str();
    r.estado = estado_.str();
    r.neto = neto_.num();
    r.exoner = exoner_.num();
    const double sign = rowSign(r.tipo);
    // A row counts as untaxed when neto equals bruto exactly. For an order, that means ORD_MONTO
    // equals ORD_DEBE plus ORD_HABER.
    r.untaxed = r.neto == bruto_.num();
    r.total = r.neto * sign;
    // The exempt part is taken out of the gross before the sign is applied. Example: bruto 150
    // with exoner 50 on an invoice gives base 100.
    r.base = r.untaxed ? 0 : (bruto_.num() - r.exoner) * sign;
    r.tax = r.untaxed ? 0 : impto_.num() * sign;
    return r;
}

// The filter text names the LCOM alias, so the compiled block only makes sense while the work
// table is open under that alias. The state condition is added only when CRGO_C1 is not empty.
xb::BlockPtr workFilter() {
    core::FilterText f;
    f.dateRange("LCOM->FECHA", 1);
    f.addIf(!xb::empty(core::slot("CRGO_C1")), " LCOM->FAC_ESTADO   == cRgo_C1");
    return f.compile();
}

// The index on DTOS(FECHA) merges the rows by date. Purchases are appended before orders, and the
// index interleaves them in date order. FAC_TERCER joins the structure only for third-party
// tables.
core::CdxWorkTable workTable(const WorkTable& w) {
    dbf::Structure s = {{"FECHA", 'D', 8, 0},      {"NRO_RIF", 'C', 12, 0},    {"FAC_TIPO", 'C', 10, 0},
                        {"NOMBRE_P", 'C', 40, 0},  {"FAC_NUMERO", 'C', 8, 0},  {"FAC_NUMCON", 'C', 8, 0},
                        {"FAC_NETO", 'N', 12, 2},  {"FAC_BRUTO", 'N', 12, 2},  {"FAC_IMPTO", 'N', 12, 2},
                        {"PORCE", 'N', 12, 2},     {"FAC_ESTADO", 'C', 1, 0},  {"FAC_EXONER", 'N', 12, 2}};
    if (w.thirdParties) s.push_back({"FAC_TERCER", 'C', 1, 0});
    return core::CdxWorkTable{.path = core::perUserTable(w.prefix),
                              .alias = "LCOM",
                              .structure = std::move(s),
                              .key = "DTOS(FECHA)",
                              .tag = "LCOM1",
                              .sharedAfterIndex = true};
}

dbf::Table& fill(const WorkTable& w, std::string& description) {
    kit::CallFrame frame("C_TABLA1");
    // Empty dates in range row 1 are filled before CRGO_I1 and CRGO_F1 are read below. Without
    // this, from and to would be built from empty dates.
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);
    // Both limits are turned into DTOS strings, so inRange compares texts whose order matches date
    // order, with both limits included.
    const std::string from = xb::date::dtos(core::slot("CRGO_I1").day());
    const std::string to = xb::date::dtos(core::slot("CRGO_F1").day());
    auto inRange = [&](const Value& d) {
        const std::string s = xb::date::dtos(d.day());
        return s >= from && s <= to;
    };
    // An empty account means all purchases and orders, even for the third-party table.
    const bool byAccount = w.thirdParties && !w.account.empty();
    if (w.thirdParties) {
        // TERCERS is opened only to look up the account's description and is closed right away. If
        // the seek fails, description keeps whatever the caller held.
        dbf::Table& ter = core::useTable("TER", core::BD("TERCEROS"), 1);
        if (!w.account.empty() && ter.seek(Value::text(w.account)))
            description = xb::cp::cp850To1252(ter.field("TER_DESCRI").str());
        dbf::workspace().close("TER");
    }

    const core::CdxWorkTable wt = workTable(w);
    dbf::Table& t = wt.open();
    dbf::Field fecha = t.field("FECHA"), rif = t.field("NRO_RIF"), tipo = t.field("FAC_TIPO"),
               nombre = t.field("NOMBRE_P"), numero = t.field("FAC_NUMERO"), numcon = t.field("FAC_NUMCON"),
               neto = t.field("FAC_NETO"), bruto = t.field("FAC_BRUTO"), impto = t.field("FAC_IMPTO"),
               porce = t.field("PORCE"), estado = t.field("FAC_ESTADO"), exoner = t.field("FAC_EXONER");
    // FAC_TERCER exists only in the third-party structure, so the field is bound only then.
    std::optional<dbf::Field> tercer;
    if (w.thirdParties) tercer = t.field("FAC_TERCER");

    // A party's name and RIF, or the defaults of a missing one.
    auto party = [](dbf::Table& p, const std::string& code, const char* nameField, const char* rifField) {
        // These defaults fill the row when the code is missing from the party table. Only the name
        // is converted from code page 850; the RIF is stored as read.
        std::pair<std::string, std::string> r{"No registrado            ", "J-0000000000"};
        if (p.seek(Value::text(code)))
            r = {xb::cp::cp850To1252(p.field(nameField).str()), p.field(rifField).str()};
        return r;
    };

    // The purchases, read whole in order 1.
    dbf::Table& pro = core::useTable("PRO", core::BD("QZPRO"), 1);
    dbf::Table& com = core::useTable("COM", core::BD("QZCOM"), 1);
    {
        DocumentFields f(com);
        // COM is scanned whole from the top and filtered by date in code. Every document type is
        // copied, with Signs::None, so the amounts go in raw and Rows::read signs them later.
        for (com.goTop(); !com.eof(); com.skip()) {
            const Document d = f.read(Signs::None, false);
            if (!inRange(d.fecha)) continue;
            if (byAccount && d.tercer != w.account) continue;
            const auto [name, prif] = party(pro, d.codcli, "CLI_NOMBRE", "CLI_RIF");
            t.append();
            fecha.put(d.fecha);
            rif.put(Value::text(prif));
            tipo.put(Value::text(d.tipo));
            nombre.put(Value::text(name));
            numero.put(Value::text(d.numero));
            numcon.put(Value::text(d.numcon));
            neto.put(Value::number(d.neto));
            bruto.put(Value::number(d.bruto));
            impto.put(Value::number(d.impto));
            // Purchases get a fixed PORCE of 9, while orders take their own ORD_PORIVA.
            porce.put(Value::number(9));
            estado.put(Value::text(d.estado));
            exoner.put(Value::number(d.exoner));
            if (tercer) tercer->put(Value::text(d.tercer));
        }
    }
    // The payment orders with their VAT (COM_OP: every order).
    dbf::Table& ben = core::useTable("BEN", core::BD("QZBEN"), 1);
    dbf::Table& ord = core::useTable("ORD", core::BD("QZORD"), 1);
    {
        dbf::Field oFecha = ord.field("ORD_FECHA"), oCodigo = ord.field("ORD_CODIGO"),
                   oNumero = ord.field("ORD_NUMERO"), oRefere = ord.field("ORD_REFERE"),
                   oMonto = ord.field("ORD_MONTO"), oDebe = ord.field("ORD_DEBE"),
                   oHaber = ord.field("ORD_HABER"), oIsv = ord.field("ORD_ISV_VG"),
                   oPoriva = ord.field("ORD_PORIVA"), oTercer = ord.field("ORD_TERCER");
        for (ord.goTop(); !ord.eof(); ord.skip()) {
            if (!inRange(oFecha.value())) continue;
            // The LIBCOM table drops orders without VAT, while the third-party table keeps every
            // order in range.
            if (!w.thirdParties && oIsv.num() == 0) continue;
            if (byAccount && oTercer.str() != w.account) continue;
            const auto [name, brif] = party(ben, oCodigo.str(), "BEN_NOMBRE", "BEN_RIF");
            t.append();
            fecha.put(oFecha.value());
            rif.put(Value::text(brif));
            tipo.put(Value::text("ORD"));
            nombre.put(Value::text(name));
            // The third-party table numbers an order by ORD_NUMERO and LIBCOM by ORD_REFERE.
            // FAC_NUMCON always gets the reference.
            numero.put(Value::text(w.thirdParties ? oNumero.str() : oRefere.str()));
            numcon.put(Value::text(oRefere.str()));
            neto.put(Value::number(oMonto.num()));
            bruto.put(Value::number(oDebe.num() + oHaber.num()));
            impto.put(Value::number(oIsv.num()));
            porce.put(Value::number(oPoriva.num()));
            // Orders always carry state "C", so a state criterion other than C in workFilter
            // excludes every order row.
            estado.put(Value::text("C"));
            if (tercer) tercer->put(Value::text(oTercer.str()));
        }
    }
    auto& ws = dbf::workspace();
    // The four source tables are closed here, while LCOM stays open for the caller.
    for (const char* a : {"PRO", "COM", "ORD", "BEN"}) ws.close(a);
    return wt.index();
}

}  // namespace tax::purchases

// ---- INFLCOM1 -------------------------------------------------------------------------

namespace tax::lcom1 {

using namespace tax::book;
using namespace tax::purchases;
using xb::Value;

namespace {

using core::dtoc;

// The filter is compiled before FAC is opened, but it is only evaluated row by row during the
// scans. The period and the optional state come from range row 1 and CRGO_C1, and the types are
// limited to FC, DB and CR.
struct Selection {
    xb::BlockPtr filter;
    dbf::Table* cli = nullptr;
    dbf::Table* fac = nullptr;

    Selection() {
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        core::FilterText f;
        f.dateRange("FAC->FAC_FECHA", 1);
        f.addIf(!xb::empty(core::slot("CRGO_C1")), " FAC->FAC_ESTADO   == cRgo_C1");
        f.add(" FAC->FAC_TIPO $'FC,DB,CR' ");
        filter = f.compile();
        cli = &core::useTable("CLI", core::BD("QZPRO"), 1);
        fac = &core::useTable("FAC", core::BD("QZCOM"), 3);
        // FAC is positioned by seeking fromKey under order 3. INF and EXCEL both scan onward from
        // here and never go back to the top.
        fac->seek(fromKey(), true);
    }
};

// Each record that passes the filter is read with purchase signs and sent to the plain book with
// its supplier.
void INF() {
    kit::CallFrame frame("INF");
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    PlainListing book({.job = "Libro de Compras Modelo Seniat", .title = "LIBRO DE Compras",
                       .word = "Compras", .ntRate = 12},
                      {periodLine()});
    book.print(*s.fac, [&](PlainListing& b) {
        if (!core::passes(s.filter)) return;
        const Document d = fields.read(Signs::Purchases, false);
        b.document(d, parties.find(d.codcli), std::string());
    });
    // CLI and FAC are closed once printing returns, so a later run opens them afresh.
    dbf::workspace().close("CLI");
    dbf::workspace().close("FAC");
}

// NC13 starts at 7 because rows 5 and 6 hold the two-row heads. Each detail row takes the current
// NC13 and then advances it.
bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 7);
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    // The withholding table is searched only for documents with retiva above 0. Its key joins
    // type, supplier code and number.
    dbf::Table& ret = core::useTable("RET", core::BD("QZRETIVP"), 1);
    dbf::Field numtra = ret.field("RTI_NUMTRA");

    const core::UsualFormats fmt = core::registerUsualFormats();
    const Fonts f = registerFonts();
    core::WorkbookSheet wb("com001.xls");
    wb.widths({{1, 8}, {2, 9.29}, {3, 12.29}, {4, 25.14}, {5, 10.71}, {6, 10.71}, {7, 14.57},
               {8, 14.57}, {9, 14.57}, {10, 14.57}, {11, 7}});
    sheetHeader(wb, f, "LIBRO DE COMPRA", 14);

    const xls::Style centred{.font = f.detail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = f.detail, .border = xls::kAllEdges};
    const xls::Style money{.font = f.detail, .format = fmt.money, .border = xls::kAllEdges};

    Summary sum;
    double sTotal = 0, sExoner = 0, sBase = 0, sTax = 0, sOther = 0, sRet = 0;
    for (dbf::Table& fac = *s.fac; !fac.eof(); fac.skip()) {
        NROW = 0;
        if (!core::passes(s.filter)) continue;
        const Document d = fields.read(Signs::Purchases, false);
        const Party p = parties.find(d.codcli);
        std::string voucher;
        if (d.retiva > 0 && ret.seek(Value::text(d.tipo + d.codcli + d.numero)))
            voucher = core::strzeroWhole(xb::val(numtra.str()).num(), 8);
        const int r = NC13;
        wb.text(r, 1, dtoc(d.fecha), centred);
        wb.text(r, 2, p.found ? p.rif : std::string("NO TIENE RIF"), plain);
        wb.text(r, 3, typeText(d.tipo, false), plain);
        wb.text(r, 4, sheetName(p), plain);
        wb.text(r, 5, d.numero, centred);
        wb.text(r, 6, d.numcon, centred);
        wb.number(r, 7, d.total, money);
        wb.number(r, 8, d.exoner, money);
        wb.number(r, 9, d.base, money);
        wb.number(r, 10, d.tax, money);
        wb.cell(r, 11, hasRate(d.rate) ? d.rate : Value(), money);
        wb.text(r, 12, voucher, plain);
        wb.number(r, 13, d.retiva, money);
        // Column 14 shows the VAT not withheld. For example, a tax of 120 with retiva 90 shows 30.
        wb.number(r, 14, d.tax - d.retiva, money);
        ++NC13;
        sTotal += d.total;
        sExoner += d.exoner;
        sBase += d.base;
        sTax += d.tax;
        sOther += d.otherTaxes;
        sRet += d.retiva;
        sum.line30 += d.exoner;
        sum.credit += d.tax;
        if (hasRate(d.rate)) sum.band(d.rate.num(), d.base, d.tax);
    }
    ++NC13;
    const int t = NC13;
    wb.text(t, 6, "Totales..:", plain);
    wb.number(t, 7, sTotal, money);
    wb.number(t, 8, sExoner, money);
    wb.number(t, 9, sBase, money);
    // The tax total adds the other taxes, which no detail row shows. Column 10's total can
    // therefore exceed the sum of its rows.
    wb.number(t, 10, sTax + sOther, money);
    wb.number(t, 13, sRet, money);
    writeSummary(wb, f, fmt.money, t, sum, false);
    wb.pageBreak(NROW);
    return wb.finish("Libro de Compras en  Excel", "Realizado por KVR", false);
}

}  // namespace

// The private frame scopes the dialog's variables to this call. stateDialog runs INF for the
// printed book and EXCEL for the workbook, and EXCEL's result is discarded.
void INFLCOM1() {
    kit::CallFrame frame("INFLCOM1");
    xb::PrivateFrame vars;
    stateDialog("Libro de Compras Modelo Seniat", [] { INF(); }, [] { EXCEL(); });
}

namespace {
// Registration tags the entry as a statutory book when the file's statics are initialised.
const bool registered = core::registerEntry("INFLCOM1", INFLCOM1, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::lcom1
