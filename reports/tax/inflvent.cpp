// INFLVENT: the plain VAT sales book of a period (invoices, debit and credit
// notes) with the customer, total, exempt part, base, rate, tax, other taxes
// and the non-taxpayer columns; printed with preview or written to the
// workbook "IVA001.xls". The module also holds what the tax books share:
// RATAA, the derived values of a document and the printed frame.
#include "reports/tax/inflvent.h"

#include <span>
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace tax::book {

using xb::Value;

// ---- the VAT rate ---------------------------------------------------------------

namespace {
// Example: tax 12 on a base of 100 gives 12. A base of 0 shows the message and returns an empty
// Value, which hasRate treats as no rate.
Value rate(double tax, double base, std::string_view message) {
    if (base == 0) {
        kit::msgInfo(message);
        return Value();
    }
    return Value::number(tax * 100 / base);
}
}  // namespace

// The two functions differ only in the message they show on a zero base.
Value RATAA(double tax, double base) { return rate(tax, base, "Division por Cero Rataa()"); }
Value RATAO(double tax, double base) { return rate(tax, base, "Division por Cero RataO()"); }

bool hasRate(const Value& r) { return r.isNumber(); }
double rateOf(const Value& r) { return r.isNumber() ? r.num() : 0; }
// A missing rate prints as five spaces, so the columns after it keep their positions.
std::string rateText(const Value& r) { return hasRate(r) ? xb::str(r.num(), 5, 2) : std::string(5, ' '); }

// The static local makes the registration of RATAA and RATAO run once, however often this function
// is called. A missing or non-numeric argument becomes 0, so a missing base shows the division
// message.
void registerRateFunctions() {
    static const bool once = [] {
        auto num = [](std::span<const Value> a, std::size_t i) {
            return i < a.size() && a[i].isNumber() ? a[i].num() : 0.0;
        };
        xb::functions().add("RATAA", [num](std::span<const Value> a) { return RATAA(num(a, 0), num(a, 1)); });
        xb::functions().add("RATAO", [num](std::span<const Value> a) { return RATAO(num(a, 0), num(a, 1)); });
        return true;
    }();
    (void)once;
}

namespace {
// This runs at static initialization, so the functions are available before any filter or formula
// is compiled.
const bool rateFunctions = (registerRateFunctions(), true);
}  // namespace

// ---- one document ---------------------------------------------------------------

int Document::day() const { return fecha.isDate() && fecha.day() != 0 ? xb::date::toYmd(fecha.day()).day : 0; }

// The fields are looked up once per table; each read then takes its values from the current
// record.
DocumentFields::DocumentFields(dbf::Table& t)
    : fecha_(t.field("FAC_FECHA")), tipo_(t.field("FAC_TIPO")), numero_(t.field("FAC_NUMERO")),
      estado_(t.field("FAC_ESTADO")), codcli_(t.field("FAC_CODCLI")), subcli_(t.field("FAC_SUBCLI")),
      contri_(t.field("FAC_CONTRI")), numcon_(t.field("FAC_NUMCON")), docfis_(t.field("FAC_DOCFIS")),
      asodoc_(t.field("FAC_ASODOC")), tercer_(t.field("FAC_TERCER")), bruto_(t.field("FAC_BRUTO")),
      descue_(t.field("FAC_DESCUE")), exoner_(t.field("FAC_EXONER")), otros_(t.field("FAC_OTROS")),
      impto_(t.field("FAC_IMPTO")), neto_(t.field("FAC_NETO")), impotr_(t.field("FAC_IMPOTR")),
      impics_(t.field("FAC_IMPICS")), icsA2_(t.field("FAC_ICS_A2")), imppvp_(t.field("FAC_IMPPVP")),
      retiva_(t.field("FAC_RETIVA")), impper_(t.field("FAC_IMPPER")), ivaper_(t.field("FAC_IVAPER")),
      fechap_(t.field("FAC_FECHAP")) {}

// The raw fields come first, then the sign rules, then the derived values. Each derived value uses
// only raw fields and the values computed before it.
Document DocumentFields::read(Signs signs, bool discount, Value (*rateFn)(double, double)) const {
    Document d;
    d.fecha = fecha_.value();
    d.fechap = fechap_.value();
    d.tipo = tipo_.str();
    d.numero = numero_.str();
    d.estado = estado_.str();
    d.codcli = codcli_.str();
    d.subcli = subcli_.str();
    d.contri = contri_.str();
    d.numcon = numcon_.str();
    d.docfis = docfis_.str();
    d.asodoc = asodoc_.str();
    d.tercer = tercer_.str();
    d.bruto = bruto_.num();
    d.descue = descue_.num();
    d.exoner = exoner_.num();
    d.otros = otros_.num();
    d.impto = impto_.num();
    d.neto = neto_.num();
    d.impotr = impotr_.num();
    d.impics = impics_.num();
    d.icsA2 = icsA2_.num();
    d.imppvp = imppvp_.num();
    d.retiva = retiva_.num();
    d.impper = impper_.num();
    d.ivaper = ivaper_.num();

    const bool fcdb = d.tipo == "FC" || d.tipo == "DB";
    bool negated = false;  // base and tax
    // Sales: FC and DB count +1, CR counts -1, and CR's base and tax are negated. Purchases: FC
    // and CR count +1, DB counts -1, and DB's base and tax are negated. None: +1 with nothing
    // negated.
    switch (signs) {
    case Signs::Sales:
        d.sign = fcdb ? 1 : -1;
        negated = d.tipo == "CR";
        break;
    case Signs::None:
        d.sign = 1;
        break;
    case Signs::Purchases:
        d.sign = (d.tipo == "FC" || d.tipo == "CR") ? 1 : -1;
        negated = d.tipo == "DB";
        break;
    }
    // A document whose net equals its gross counts as untaxed: its base, tax and other taxes
    // become 0.
    d.untaxed = d.neto == d.bruto;
    const double disc = d.bruto * d.descue / 100;
    // Example: bruto 1000 and descue 5 give a discount of 50, but only when the caller asks for
    // discounts.
    d.discount = discount && disc > 0 ? disc : 0;
    // Example: bruto 1000, exoner 200 and a discount of 50 give a raw base of 750.
    d.baseRaw = d.bruto - (d.exoner + d.discount);
    d.baseSigned = negated ? -d.baseRaw : d.baseRaw;
    d.base = d.untaxed ? 0 : d.baseSigned;
    // The rate comes from the unsigned base, so a credit note keeps a positive rate. A tax of 0
    // gives the number 0 without calling the function, so no division message appears. Example: 90
    // on 750 gives 12.
    d.rate = d.impto != 0 ? rateFn(d.impto, d.baseRaw) : Value::number(0);
    d.tax = d.untaxed ? 0 : (negated ? -d.impto : d.impto);
    d.total = d.neto * d.sign;
    d.otherTaxes = d.untaxed ? 0 : d.impics + d.icsA2 + d.imppvp;
    // The non-taxpayer columns are filled only when taxpayer() is false. For example, neto 1090,
    // exoner 200 and impto 90 give 800.
    d.ntBase = d.taxpayer() ? 0 : d.neto - d.exoner - d.impto;
    d.ntTax = d.taxpayer() ? 0 : d.impto;
    // A nonzero exempt amount is taken with its sign. Otherwise an untaxed document counts its
    // whole unsigned net, and any other document keeps Document's default.
    if (d.exoner != 0)
        d.exemptSum = d.exoner * d.sign;
    else if (d.untaxed)
        d.exemptSum = d.neto;
    return d;
}

// ---- the party ----------------------------------------------------------------

PartyLookup::PartyLookup(dbf::Table& t)
    : t_(t), codigo_(t.field("CLI_CODIGO")), nombre_(t.field("CLI_NOMBRE")), rif_(t.field("CLI_RIF")),
      poriva_(t.field("CLI_PORIVA")) {}

// The lookup seeks the code in CLI's current order. When it is not found, only found is set and
// the other fields stay at their defaults. The name is converted from code page 850 to 1252.
Party PartyLookup::find(const std::string& code) {
    Party p;
    p.found = t_.seek(Value::text(code));
    if (!p.found) return p;
    p.codigo = codigo_.str();
    p.nombre = xb::cp::cp850To1252(nombre_.str());
    p.rif = rif_.str();
    p.poriva = poriva_.num();
    return p;
}

std::string printedName(const Party& p) {
    return xb::left(p.found ? p.nombre : std::string("No registrado            "), 23);
}

// A missing party prints a fixed RIF. An empty RIF prints the caller's text, which is the
// document's customer code in INFLVENT.
std::string printedRif(const Party& p, const std::string& emptyRif) {
    if (!p.found) return "J-0000000000";
    if (xb::empty(Value::text(p.rif))) return emptyRif;
    return xb::left(p.rif, 12);
}

std::string sheetName(const Party& p) { return p.found ? p.nombre : "NO EXISTE EL CLIENTE"; }

std::string sheetRif(const Party& p, const std::string& emptyRif) {
    if (!p.found) return "NO TIENE RIF";
    return xb::empty(Value::text(p.rif)) ? emptyRif : p.rif;
}

// ---- the printed frame ------------------------------------------------------------

const char* const kRule =
    "==== ========== ======================= ===========  ============ ============ ============ "
    "============ ====== ============ ============ ============ ====== ============";

// The word "VENTAS" in the second line is replaced by the frame's word, for example "Compras", and
// the fourth line starts with the frame's own prefix.
std::vector<std::string> headLines(const Frame& f) {
    std::string second =
        "      NUMERO                                          VENTAS                                  "
        "       **A CONTRIBUYENTES**                    ** NO CONTRIBUYENTE **   ";
    second = xb::strtran(second, "VENTAS", f.word);
    const std::string third =
        "DIA   DE LAS                                          MAS            EXENTA       EXPORTACION "
        "      BASE        %   IMPUESTO   OTROS          BASE      %      IMPUESTO   ";
    const std::string fourth =
        f.fourthStart +
        "NOMBRE O RAZON SOCIAL    R.I.F.      IMPTOS                                                   "
        "                 IMPUESTOS ";
    return {second, third, fourth};
}

// The exports column is always 0, and the 8 spaces stand where a rate would be.
std::string Sums::amounts() const {
    return xb::str(total, 12, 2) + " " + xb::str(exempt, 12, 2) + " " + xb::str(0, 12, 2) + " " +
           xb::str(base, 12, 2) + std::string(8, ' ') + xb::str(tax, 12, 2) + " " +
           xb::str(other, 12, 2) + " " + xb::str(ntBase, 12, 2) + std::string(8, ' ') +
           xb::str(ntTax, 12, 2);
}

// A taxpayer's line ends after the middle column. Only non-taxpayer lines print the base, rate and
// tax at the non-taxpayer rate.
std::string DetailLine::text() const {
    std::string s = xb::str(day, 3) + " " + numero + " " + tipo + " " + xb::left(name, 23) + " " + rif +
                    " " + xb::str(total, 12, 2) + " " + xb::str(exoner, 12, 2) + " " + xb::str(0, 12, 2) +
                    " " + xb::str(base, 12, 2) + " " + rateText(rate) + "%   " + xb::str(tax, 10, 2) +
                    " " + middle + " ";
    if (taxpayer) return s + " ";
    return s + xb::str(ntBase, 12, 2) + " " + xb::str(ntRate, 5, 2) + "%   " + xb::str(ntTax, 10, 2);
}

PlainListing::PlainListing(Frame f, std::vector<std::string> params)
    : f_(std::move(f)), params_(std::move(params)) {}

PlainListing::~PlainListing() = default;

// The sums only ever grow; nothing resets them while the listing runs.
void PlainListing::detail(const std::string& line, const Sums& add) {
    lst_->line(line);
    sums_.total += add.total;
    sums_.exempt += add.exempt;
    sums_.base += add.base;
    sums_.tax += add.tax;
    sums_.other += add.other;
    sums_.ntBase += add.ntBase;
    sums_.ntTax += add.ntTax;
}

// By default the middle column shows the other taxes, and that same amount is added to the sums.
void PlainListing::document(const Document& d, const Party& p, const std::string& emptyRif) {
    document(d, p, emptyRif, xb::str(d.otherTaxes, 12, 2), d.otherTaxes);
}

void PlainListing::document(const Document& d, const Party& p, const std::string& emptyRif,
                            const std::string& middle, double other) {
    const DetailLine l{.day = d.day(), .numero = d.numero, .tipo = d.tipo, .name = printedName(p),
                       .rif = printedRif(p, emptyRif), .total = d.total, .exoner = d.exoner,
                       .base = d.base, .rate = d.rate, .tax = d.tax, .middle = middle,
                       .taxpayer = d.taxpayer(), .ntBase = d.ntBase, .ntRate = f_.ntRate,
                       .ntTax = d.impto};
    // The line prints impto, while the sums add ntTax. The line shows that column only for
    // non-taxpayers, whose ntTax equals impto, so the printed figures and the totals agree.
    detail(l.text(), {.total = d.total, .exempt = d.exemptSum, .base = d.base, .tax = d.tax,
                      .other = other, .ntBase = d.ntBase, .ntTax = d.ntTax});
}

// The running sums are printed but not cleared, so the final totals still cover every document.
void PlainListing::modelTotals() {
    lst_->line(kRule);
    lst_->line(".");
    lst_->line("   Totales este modelo de factura   :  " + std::string(14, ' ') + sums_.amounts());
    lst_->line("  ");
    lst_->line(std::string(102, ' ') + " TOTAL IMPUESTOS: " + xb::str(sums_.tax + sums_.other, 12, 2));
}

// The body calls the callback and then skips, so the callback must never move the driver. The
// listing object exists only during the print and is dropped at the end.
void PlainListing::print(dbf::Table& driver, const std::function<void(PlainListing&)>& current) {
    lst_ = std::make_unique<core::Listing>(core::ListingOptions{.job = f_.job, .landscape = true});
    core::ListingHeader head{.title = f_.title,
                             .date = core::FECHASYS(),
                             .dateColumn = 85,
                             .params = params_,
                             .rule = kRule,
                             .heads = headLines(f_)};
    lst_->paged([&] { return driver.eof(); }, [&] { lst_->header(head); },
                [&] {
                    current(*this);
                    driver.skip();
                },
                [&] {
                    lst_->line(kRule);
                    lst_->line(".");
                    lst_->line("    Totales:" + std::string(41, ' ') + sums_.amounts());
                    lst_->line("  ");
                    lst_->line(std::string(102, ' ') + " TOTAL IMPUESTOS: " +
                               xb::str(sums_.tax + sums_.other, 12, 2));
                });
    lst_->end();
    lst_.reset();
}

// ---- the workbook ------------------------------------------------------------------

PlainSheet::PlainSheet(const std::string& title, const std::string& params,
                       const std::vector<std::string>& heads)
    : fmt_(core::registerUsualFormats()),
      font_(core::registerFontSet(core::FontSet::C)),
      wb_("IVA001.xls"),
      centred{.font = font_[4], .border = xls::kAllEdges, .align = xls::kCentre},
      plain{.font = font_[4], .border = xls::kAllEdges},
      money{.font = font_[4], .format = fmt_.money, .border = xls::kAllEdges} {
    const int fCompany = font_[0], fTitle = font_[1], fSmall = font_[2], fCentury = font_[3];
    wb_.widths({{1, 2.29}, {2, 6.71}, {3, 18.86}, {4, 9.29}, {5, 10}, {6, 10}, {7, 10}, {8, 10},
                {9, 4.86}, {10, 10}, {11, 10}, {12, 10}, {13, 4.86}, {14, 9}});
    wb_.header({.title = title, .dateColumn = 11, .date = core::FECHASYS(), .params = {params},
                .paramsColumn = 2},
               fCompany, fTitle, fSmall);
    // The company's RIF and NIT go in row 3, beside the date column.
    wb_.text(3, 11, "RIF: " + core::NUMRIF(), {.font = fCentury});
    wb_.text(3, 12, " / NIT: " + core::NUMNIT(), {.font = fCentury});
    wb_.heads1(4, 1, heads, fCentury);
}

// The array index is the column minus 5; totals[0] goes into column 5.
bool PlainSheet::finish(int t, const std::array<double, 10>& totals, double taxes, int nrow) {
    wb_.text(t, 2, "Totales..:", plain);
    for (int c = 5; c <= 14; ++c) wb_.number(t, c, totals[static_cast<std::size_t>(c - 5)], money);
    wb_.text(t + 1, 10, "TOTAL IMP.", plain);
    wb_.number(t + 1, 11, taxes, money);
    wb_.pageBreak(nrow);
    return wb_.finish("Libro de Ventas en  Excel", "Realizado por KVR", false);
}

std::string periodLine() {
    return "Desde: " + xb::date::dtoc(core::slot("CRGO_I1").day()) + " Hasta: " +
           xb::date::dtoc(core::slot("CRGO_F1").day());
}

// The DTOS text of the from date, which is the key of QZFAC's date order used by the soft seek.
Value fromKey() { return Value::text(xb::date::dtos(core::slot("CRGO_I1").day())); }

// Each run clears the dates and the state first, so the dialog always opens empty. The state field
// accepts only A, P or C.
void stateDialog(const std::string& title, const std::function<void()>& inf,
                 const std::function<void()>& excel) {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(" "));
    core::ParamDialog dlg(title);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Estado:", "@!").check(core::memberOf("APC")));
    dlg.buttons({core::accept([&] {
                     kit::CallFrame frame("ACEPTAR");
                     inf();
                 }),
                 core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([&] { excel(); }, "&Salida a Excel")});
    dlg.run();
}

}  // namespace tax::book

// ---- INFLVENT -----------------------------------------------------------------------

namespace tax::lvent {

using namespace tax::book;
using xb::Value;

namespace {

const char* const kTitle = "Listado de libro de ventas Ordenado Por Fecha";

// The cashier given in the dialog, and the parameter line's cashier part.
std::string cashier() { return core::slot("CRGO_C2").str(); }
// CRGO_C2 starts as four blanks, which count as empty, so the cashier filter joins only when a
// cashier was typed.
bool cashierGiven() { return !xb::empty(core::slot("CRGO_C2")); }

// Dates, filter and tables of a press: QZFAC under the date order, sought
// softly at the from date.
struct Selection {
    xb::BlockPtr filter;
    dbf::Table* cli = nullptr;
    dbf::Table* fac = nullptr;

    Selection() {
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        core::FilterText f;
        f.dateRange("FAC->FAC_FECHA", 1);
        f.addIf(!xb::empty(core::slot("CRGO_C1")), " FAC->FAC_ESTADO   == cRgo_C1");
        // The cashier is compared with both sides trimmed, so padding in the field does not
        // matter.
        f.addIf(cashierGiven(), " ALLTRIM(FAC->FAC_CODVEN)==ALLTRIM(cRgo_C2)");
        f.add(" FAC->FAC_TIPO $'FC,DB,CR' ");
        filter = f.compile();
        cli = &core::useTable("CLI", core::BD1("QZCLI"), 1);
        fac = &core::useTable("FAC", core::BD1("QZFAC"), 3);
        fac->seek(fromKey(), true);
    }
};

void INF() {
    kit::CallFrame frame("INF");
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);
    std::string params = periodLine();
    if (cashierGiven()) params += " CAJERO:" + cashier();
    params += "     RIF:" + core::NUMRIF() + " / NIT:" + core::NUMNIT();
    // No ntRate is given, so the frame's default rate appears in the non-taxpayer columns.
    PlainListing book({.job = "Listado de Libro de Ventas", .title = "LIBRO DE VENTAS"}, {params});
    book.print(*s.fac, [&](PlainListing& b) {
        if (!core::passes(s.filter)) return;
        const Document d = fields.read(Signs::Sales, true);
        // For a customer with an empty RIF, its code is printed instead.
        b.document(d, parties.find(d.codcli), d.codcli);
    });
    dbf::workspace().close("CLI");
    dbf::workspace().close("FAC");
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    Selection s;
    DocumentFields fields(*s.fac);
    PartyLookup parties(*s.cli);

    std::string params = periodLine();
    if (cashierGiven()) params += " CAJERO:" + cashier();
    PlainSheet book("LIBRO DE VENTAS ORDENADO POR FECHA", params,
                    {"DIA", "Nro FACT.", "NOMBRE O RAZON SOCIAL", "R.I.F", "VENTA + IMPTOS", "EXENTA",
                     "DESCUENTO", "BASE", "%", "IMPUESTO", "OTROS IMP", "BASE", "%", "IMPUESTO", "E"});
    core::WorkbookSheet& wb = book.sheet();
    const xls::Style &centred = book.centred, &plain = book.plain, &money = book.money;

    double sTotal = 0, sOtros = 0, sBruto = 0, sTax = 0, sOther = 0;
    for (dbf::Table& fac = *s.fac; !fac.eof(); fac.skip()) {
        NROW = 0;
        if (!core::passes(s.filter)) continue;
        const Document d = fields.read(Signs::Sales, true);
        const Party p = parties.find(d.codcli);
        const int r = NC13;
        wb.text(r, 1, xb::str(d.day(), 3), centred);
        wb.text(r, 2, d.numero, centred);
        wb.text(r, 3, sheetName(p), plain);
        // For a customer with an empty RIF, the sheet also shows its code, as the printed book
        // does.
        wb.text(r, 4, sheetRif(p, p.codigo), plain);
        wb.number(r, 5, d.total, money);
        wb.number(r, 6, 0, money);
        // Column 7, headed DESCUENTO, holds FAC_OTROS; the exempt column 6 is always 0.
        wb.number(r, 7, d.otros, money);
        wb.number(r, 8, d.bruto, money);
        wb.cell(r, 9, hasRate(d.rate) ? d.rate : Value(), money);
        wb.number(r, 10, d.tax, money);
        wb.number(r, 11, d.otherTaxes, money);
        wb.number(r, 12, d.ntBase, money);
        wb.number(r, 13, 0, money);
        wb.number(r, 14, 0, money);
        wb.text(r, 15, d.estado, centred);
        ++NC13;
        sTotal += d.total;
        // Only the "otros" sum turns negative for credit notes. Total is already signed, while
        // bruto is added unsigned.
        sOtros += d.tipo == "CR" ? -d.otros : d.otros;
        sBruto += d.bruto;
        sTax += d.tax;
        sOther += d.otherTaxes;
    }
    ++NC13;
    // The array fills columns 5 to 14: total, 0, otros, bruto, 0, tax, other taxes, and then
    // zeros.
    return book.finish(NC13, {sTotal, 0, sOtros, sBruto, 0, sTax, sOther, 0, 0, 0}, sTax + sOther,
                       NROW);
}

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    INF();
}

}  // namespace

void INFLVENT() {
    kit::CallFrame frame("INFLVENT");
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(" "));
    // Four blanks count as empty, so the cashier filter stays off until a cashier is typed.
    core::setSlot("CRGO_C2", Value::text("    "));

    core::ParamDialog dlg(kTitle);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Estado:", "@!").check(core::memberOf("APC")));
    dlg.criterion(core::critField("Cajero:", "@!"));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }, "&Salida a Excel")});
    dlg.run();
}

namespace {
// The entry is registered at static initialization as a statutory book.
const bool registered = core::registerEntry("INFLVENT", INFLVENT, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::lvent
