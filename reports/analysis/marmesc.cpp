// MARMESC: the sales of the working year month by month, one sheet block
// per customer and brand, written to the workbook "MxResum.XLS"; and the
// engine that the month-by-month matrices share (marmesc.h).
#include "reports/analysis/marmesc.h"

#include <array>
#include <stdexcept>
#include <unordered_set>
#include <utility>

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
#include "platform/xbase/runtime.h"

namespace analysis::mesames {

using xb::Value;

// ---- what the members read -------------------------------------------------------

const std::vector<std::string>& monthNames() {
    // Built once on first call and shared by every caller; the twelve entries run January to
    // December, so index i holds month i + 1 and the list doubles as the lower row of the month
    // heads.
    static const std::vector<std::string> names = {
        "Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
        "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    return names;
}

// Every document walk compares each document's year with this value, so only the working year's
// sales reach a matrix. It is 0 when FECHASYS does not hold a date.
int workingYear() {
    const Value f = core::FECHASYS();
    return f.isDate() ? xb::date::toYmd(f.day()).year : 0;
}

// Text is stored in code page 850 and the workbook expects 1252, so every name from a table passes
// through here before it reaches a cell.
std::string shown(const std::string& stored) { return xb::cp::cp850To1252(stored); }

namespace {

// Both helpers read the calendar date of a day number. The walk treats month 0 as a line with no
// usable date of its own.
int monthOf(xb::DayNumber d) { return xb::date::toYmd(d).month; }
int yearOf(xb::DayNumber d) { return xb::date::toYmd(d).year; }

// substr clamps to the text's length, so a text shorter than the prefix compares unequal. An empty
// prefix matches every text, which is how a blank criterion takes in the whole table.
bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// ---- the document walk -------------------------------------------------------------

void walkDocuments(DocumentWalk& w) {
    // Read once per walk: the document test below compares each document's date against this year.
    const int year = workingYear();
    const std::string code = xb::trim(w.code);
    // CLI uses order 5 in the sub-group walk so it can be sought by CLI_SUB; the other walks use
    // order 1, by customer code.
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), w.walk == Walk::SubGroups ? 5 : 1);
    // FAC uses order 5 in the seller walk so it can be sought by FAC_CODVEN; the others use order
    // 2, which customer() seeks by the customer code.
    dbf::Table& fac = core::useTable("FAC", core::BD("QZFAC"), w.walk == Walk::Sellers ? 5 : 2);
    // MOV is positioned by a key of module "3", customer and document number, in that order; the
    // break test in the line loop below checks the same three fields.
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 1);
    dbf::Field fCodcli = fac.field("FAC_CODCLI"), fNumero = fac.field("FAC_NUMERO"),
               fFecha = fac.field("FAC_FECHA"), fEstado = fac.field("FAC_ESTADO"),
               fCodven = fac.field("FAC_CODVEN");
    dbf::Field mModulo = mov.field("MOV_MODULO"), mCodcli = mov.field("MOV_CODCLI"),
               mDocume = mov.field("MOV_DOCUME"), mFecha = mov.field("MOV_FECHA");
    dbf::Field cCodigo = cli.field("CLI_CODIGO"), cNombre = cli.field("CLI_NOMBRE"),
               cSub = cli.field("CLI_SUB");

    // The documents whose lines were brought, by customer and number.
    std::unordered_set<std::string> seen;

    // Called with FAC on one document. Documents of another year, or with status "A", add nothing.
    // Otherwise the lines of module "3" for that customer and number are handed to w.line, each
    // with the month it counts in.
    auto document = [&] {
        const xb::DayNumber fecha = fFecha.day();
        if (yearOf(fecha) != year) return;
        if (fEstado.str() == "A") return;
        // The seen set stores the key without its leading "3", since every key carries the same
        // module.
        const std::string key = "3" + std::string(fCodcli.raw()) + std::string(fNumero.raw());
        // A document is marked when its lines are brought, not before: a
        // same-numbered document of another date walked first must not
        // hide the one whose lines these are.
        if (seen.count(key.substr(1)) != 0) return;
        // A document with no lines in MOV adds nothing and is not marked, so a later document with
        // the same customer and number can still claim those lines.
        if (!mov.seek(Value::text(key))) return;
        // With firstLineDate, a document only takes lines whose first line is dated as the
        // document itself. A mismatch leaves it unmarked, for the same reason as above.
        if (w.firstLineDate && mFecha.day() != fecha) return;
        seen.insert(key.substr(1));
        // The seek left MOV on the first line; the walk goes on until the module, customer or
        // document changes, so only this document's lines are counted.
        for (; !mov.eof(); mov.skip()) {
            if (mModulo.raw() != "3" || mCodcli.raw() != fCodcli.raw() || mDocume.raw() != fNumero.raw())
                break;
            const xb::DayNumber d = mFecha.day();
            // A line whose own date gives month 0 counts in its document's month. For example, a
            // blank line date on a document of 14 March counts in month 3.
            const int month = monthOf(d) != 0 ? monthOf(d) : monthOf(fecha);
            if (month >= 1 && month <= 12) w.line(month);
        }
    };
    // The documents of the customer CLI stands on.
    auto customer = [&] {
        // FAC is in customer order here, so the customer's documents follow in a row from the
        // sought one. A customer with no documents is skipped.
        if (!fac.seek(Value::text(std::string(cCodigo.raw())))) return;
        for (; !fac.eof() && fCodcli.raw() == cCodigo.raw(); fac.skip()) document();
        // Every key contains the customer code, so no later customer's key can match these;
        // clearing keeps the set to one customer's documents.
        seen.clear();
    };

    // Each branch walks its own catalogue from the chosen code, or from the top when the code is
    // blank, and stops at the first code that does not start with the chosen one. Every branch
    // ends in document() for each matching document.
    switch (w.walk) {
    case Walk::Customers:
        if (code.empty())
            cli.goTop();
        else
            cli.seek(Value::text(code), true);
        for (; !cli.eof(); cli.skip()) {
            if (!beginsWith(cCodigo.raw(), code)) break;
            // The name is only kept for a chosen code. With several matches the last one seen
            // wins, because each match overwrites it.
            if (!code.empty()) w.foundName = shown(cNombre.str());
            customer();
        }
        break;
    case Walk::SubGroups: {
        dbf::Table& sub = core::useTable("SUB", core::BD("QZSUBGRU"), 1);
        dbf::Field sCodigo = sub.field("SUB_CODIGO"), sNombre = sub.field("SUB_NOMBRE");
        if (code.empty())
            sub.goTop();
        else
            sub.seek(Value::text(code), true);
        for (; !sub.eof(); sub.skip()) {
            if (!beginsWith(sCodigo.raw(), code)) break;
            if (!code.empty()) w.foundName = shown(sNombre.str());
            const std::string sc(sCodigo.raw());
            // CLI is in sub-group order, so the sub-group's customers follow one another; a
            // sub-group with no customers is skipped.
            if (!cli.seek(Value::text(sc))) continue;
            for (; !cli.eof() && cSub.raw() == sc; cli.skip()) customer();
        }
        break;
    }
    case Walk::Sellers: {
        dbf::Table& ven = core::useTable("VEN", core::BD("QZVEN"), 1);
        dbf::Field vCodigo = ven.field("VEN_CODIGO"), vNombre = ven.field("VEN_NOMBRE");
        if (code.empty())
            ven.goTop();
        else
            ven.seek(Value::text(code), true);
        for (; !ven.eof(); ven.skip()) {
            // With sellerStops the walk ends at the first seller whose code does not match the
            // prefix. Without it, non-matching sellers are skipped and the rest of the table is
            // still read.
            if (!beginsWith(vCodigo.raw(), code)) {
                if (w.sellerStops) break;
                continue;
            }
            if (!code.empty()) w.foundName = shown(vNombre.str());
            // With sellerPrefix, documents are matched on the trimmed seller code as a prefix of
            // the trimmed FAC_CODVEN. Without it, the raw padded codes must be equal.
            const std::string vc = w.sellerPrefix ? xb::trim(vCodigo.raw()) : std::string(vCodigo.raw());
            // A blank trimmed code is skipped under prefix matching, because an empty prefix would
            // take every document that follows.
            if (vc.empty() && w.sellerPrefix) continue;
            if (!fac.seek(Value::text(vc))) continue;
            for (; !fac.eof(); fac.skip()) {
                const bool same = w.sellerPrefix ? beginsWith(xb::trim(fCodven.raw()), vc)
                                                 : fCodven.raw() == vc;
                if (!same) break;
                document();
            }
        }
        break;
    }
    }
}

// ---- tables ------------------------------------------------------------------------------

void addMonths(dbf::Structure& s, const char* prefix, int width, int decimals) {
    // Appends twelve numeric fields named prefix plus a two-digit month; for example "MES" and
    // month 3 give "MES03". The months are contiguous, so a field index plus i reaches month i +
    // 1.
    for (int m = 1; m <= 12; ++m)
        s.push_back({std::string(prefix) + (m < 10 ? "0" : "") + std::to_string(m), 'N', width, decimals});
}

// ---- paging and heads --------------------------------------------------------------------

void monthHeads(core::WorkbookSheet& wb, int row, int font, const std::string& lower1,
                const std::string& lower2) {
    // The upper row is Código, Nombre, twelve "Mes" and Total; the lower row holds the two given
    // captions, the twelve month names and General. That makes 15 columns, matching the widths set
    // in customerWorkbook.
    std::vector<std::string> up = {"C\xF3" "digo", "Nombre"}, low = {lower1, lower2};
    for (const auto& m : monthNames()) {
        up.push_back("Mes");
        low.push_back(m);
    }
    up.push_back("Total");
    low.push_back("General");
    wb.heads2(row, 1, up, low, font);
}

// Writes the label in column 2 and months 1 to 12 in columns 3 to 14. Column 15 gets their sum as
// a computed number, not a formula. For example, 100 in January and 50 in June puts 150 in column
// 15.
void amountsRow(core::WorkbookSheet& wb, int row, const std::string& label, const std::array<double, 12>& a,
                const xls::Style& labelStyle, const xls::Style& money) {
    wb.text(row, 2, label, labelStyle);
    double total = 0;
    for (int i = 0; i < 12; ++i) {
        wb.number(row, 3 + i, a[static_cast<std::size_t>(i)], money);
        total += a[static_cast<std::size_t>(i)];
    }
    wb.number(row, 15, total, money);
}

// All three counters are references, so the paging advances the same counters that the caller's
// formulas and rows read. heads is called with the row where the heads must start.
PagedRows::PagedRows(core::WorkbookSheet& wb, core::RowCounter& nrow1, core::RowCounter& nc13,
                     core::RowCounter& npag, std::function<void(int)> heads, int pageFont)
    : wb_(wb), nrow1_(nrow1), nc13_(nc13), npag_(npag), heads_(std::move(heads)), font_(pageFont) {}

// Called before each data row. Once nc13_ has reached 47, a new page starts: the row skips by two,
// nc13_ starts again at 1, the page number goes up and the heads are marked as needing to be
// written again.
void PagedRows::before() {
    if (nc13_ >= 47) {
        headsWritten_ = false;
        nc13_ = 0;
        ++npag_;
        nrow1_ += 2;
        ++nc13_;
        wb_.pageBreak(nrow1_);
    }
    // The heads take three rows: the page number in column 14, then two rows of heads from the
    // next row. The data row that follows lands after them.
    if (!headsWritten_) {
        wb_.text(nrow1_, 14, "Pag: " + xb::str(npag_.get(), 10, 0),
                 {.font = font_, .align = xls::kAlignRight});
        heads_(nrow1_ + 1);
        nrow1_ += 3;
        ++nc13_;
        headsWritten_ = true;
    }
}

// Called after each data row, so both the sheet row and the count of rows on the page move on by
// one.
void PagedRows::after() {
    ++nrow1_;
    ++nc13_;
}

// ---- the checks -----------------------------------------------------------------------------

core::FieldCheck EVALCLI23() {
    // Starts from the usual customer check, clears its closing label and lets a blank code pass or
    // open the picker, so a blank criterion can mean all customers.
    core::ValidatorRules s = core::customerValidator();
    s.labelTo.clear();
    s.blankFrom = core::ValidatorRules::Blank::PickOrBlank;
    return core::CodeValidator(s).fieldCheck();
}

// The same kind of check built for the sub-group catalogue QZSUBGRU; codes are padded to 4 and a
// blank is allowed.
core::FieldCheck subGroupCheck() {
    core::ValidatorRules s;
    s.table = "QZSUBGRU";
    s.alias = "SUB";
    s.codeField = "SUB_CODIGO";
    s.pickType = "SUB";
    s.labelFrom = "El Sub cliente: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Sub cliente?";
    s.pad = 4;
    s.blankFrom = core::ValidatorRules::Blank::PickOrBlank;
    return core::CodeValidator(s).fieldCheck();
}

// The same kind of check for the seller catalogue QZVEN; a blank is allowed.
core::FieldCheck sellerCheck() {
    core::ValidatorRules s;
    s.table = "QZVEN";
    s.alias = "VEN";
    s.codeField = "VEN_CODIGO";
    s.pickType = "VEN";
    s.labelFrom = "El Vendedor numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Vendedor?";
    s.blankFrom = core::ValidatorRules::Blank::PickOrBlank;
    return core::CodeValidator(s).fieldCheck();
}

// Seller matrices keep their criterion in CRGO_C1 and the others in CRGO_I1; customerExcel reads
// the same slot. It is cleared to codeWidth spaces before the dialog opens.
void customerDialog(const CustomerMatrix& m, core::FieldCheck check, std::function<void()> excel) {
    const std::string slot = m.seller ? "CRGO_C1" : "CRGO_I1";
    core::setSlot(slot, Value::text(std::string(static_cast<std::size_t>(m.codeWidth), ' ')));
    core::DialogOptions o;
    o.extra = 7.5;
    o.criterionCaption = "Procesando:";
    o.fromHead = m.seller ? "Valor:   " : "Criterio:   ";
    o.toHead = "";
    core::ParamDialog dlg(m.dialogTitle, o);
    if (m.seller) {
        // Sellers get a single criterion field with picture "9999", limited to 3 characters,
        // instead of a range.
        dlg.criterion(core::critField(m.label, "9999").widthLimit(3).check(std::move(check)));
        dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton("&Criterio   "),
                     core::workbookButton(std::move(excel))});
    } else {
        // Non-seller matrices get a one-field range checked by the given check, with a fixed width
        // worked out from the slot's current contents.
        dlg.range(core::validatedRange(m.label, std::move(check))
                      .singleField()
                      .fixedWidth(core::dialog_layout::kK +
                                  7 * xb::MN(10, core::slot(slot))));
        dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton(),
                     core::workbookButton(std::move(excel))});
    }
    dlg.run();
}

// Both ends of the range are bound to the caller's `code`, so whatever is typed there reaches the
// caller directly. It is reset to codeWidth spaces first. Unlike the other two dialogs, the accept
// button runs the caller's action.
void productDialog(const ProductEntry& e, Value& code, core::FieldCheck check, std::function<void()> accept,
                   std::function<void()> excel) {
    code = Value::text(std::string(static_cast<std::size_t>(e.codeWidth), ' '));
    core::DialogOptions o;
    o.extra = 7.5;
    o.criterionCaption = "Procesando:";
    o.fromHead = " :   ";
    o.toHead = "";
    core::ParamDialog dlg(e.dialogTitle, o);
    dlg.range(core::validatedRange(e.label, std::move(check))
                  .singleField()
                  .slots(core::SlotRef::module("cRgo_I1", code), core::SlotRef::module("cRgo_F1", code))
                  .fixedWidth(core::dialog_layout::kK + 7 * xb::MN(10, code)));
    dlg.buttons({core::accept(std::move(accept)), core::exitButton(), core::rangeButton(),
                 core::workbookButton(std::move(excel))});
    dlg.run();
}

// Like the customer dialog's range form, but the criterion stays in CRGO_I1 and the field's width
// is worked out with smaller factors.
void sellerProductDialog(const ProductEntry& e, core::FieldCheck check, std::function<void()> excel) {
    core::setSlot("CRGO_I1", Value::text(std::string(static_cast<std::size_t>(e.codeWidth), ' ')));
    core::DialogOptions o;
    o.extra = 7.5;
    o.criterionCaption = "Procesando:";
    o.fromHead = "Criterio:   ";
    o.toHead = "";
    core::ParamDialog dlg(e.dialogTitle, o);
    dlg.range(core::validatedRange(e.label, std::move(check))
                  .singleField()
                  .fixedWidth(core::dialog_layout::kK + 3 * xb::MN(5, core::slot("CRGO_I1"))));
    dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton(),
                 core::workbookButton(std::move(excel))});
    dlg.run();
}

// ---- the customer matrices ---------------------------------------------------------------

namespace {

const char* const kDetailAlias = "TEM";
const char* const kSummaryAlias = "TOT";

// Field positions, counted from 0: CODCLI 0, CODIGO 1, MES01 to MES12 at 2 to 13, NOMBRE 14, MON01
// to MON12 at 15 to 26. The fill and the consolidation address months by these positions. Group
// matrices use 2 decimals and 6-character codes; the others use 3 decimals and 20-character codes.
dbf::Structure detailLayout(const CustomerMatrix& m) {
    const int dec = m.groups ? 2 : 3;
    dbf::Structure s = {{"CODCLI", 'C', 8, 0}, {"CODIGO", 'C', m.groups ? 6 : 20, 0}};
    addMonths(s, "MES", 14, dec);
    s.push_back({"NOMBRE", 'C', 35, 0});
    addMonths(s, "MON", 16, dec);
    if (m.seller) s.push_back({"CODVEN", 'C', 4, 0});
    if (m.brands) s.push_back({"MARCA", 'C', 6, 0});
    return s;
}

// Unlike the detail table, MON follows MES directly here and NOMBRE comes after them, so readers
// find the month fields with fieldIndex rather than fixed positions.
dbf::Structure summaryLayout(const CustomerMatrix& m) {
    const int dec = m.groups ? 2 : 3;
    dbf::Structure s = {{"CODCLI", 'C', 8, 0}, {"CODIGO", 'C', m.groups ? 6 : 20, 0}};
    addMonths(s, "MES", 14, dec);
    addMonths(s, "MON", 16, dec);
    s.push_back({"NOMBRE", 'C', 35, 0});
    if (m.seller) s.push_back({"CODVEN", 'C', 4, 0});
    if (m.brands) s.push_back({"MARCA", 'C', 6, 0});
    return s;
}

// Each user gets a private file for the detail. Its tags come from the matrix; the fill later uses
// the second one.
core::CdxWorkTable detailOf(const CustomerMatrix& m) {
    core::CdxWorkTable w;
    w.path = core::perUserTable(m.detailName);
    w.alias = kDetailAlias;
    w.structure = detailLayout(m);
    w.tags = m.detailTags;
    return w;
}

// The summary carries only the matrix's single tag, which the sheet code uses to seek customer, or
// customer and brand.
core::CdxWorkTable summaryOf(const CustomerMatrix& m) {
    core::CdxWorkTable w;
    w.path = core::perUserTable(m.summaryName);
    w.alias = kSummaryAlias;
    w.structure = summaryLayout(m);
    w.tags = {m.summaryTag};
    return w;
}

// The product's (or group's) name and brand, looked up in the catalogue.
struct Names {
    dbf::Table* cat = nullptr;
    dbf::Field name, brand;
    bool groups = false;
    // Seeks the code in the catalogue table, so the catalogue moves. An unknown code gives "No
    // Registrado" and "No Reg". In group mode the brand is always blank.
    std::pair<std::string, std::string> of(const std::string& code) {
        if (cat->seek(Value::text(code)))
            return {name.str(), groups ? std::string() : brand.str()};
        return {"No Registrado", "No Reg"};
    }
};

// Groups read their description from QZGRU; products read description and brand from QZINV. Both
// are opened in order 1 and sought by code.
Names openNames(bool groups) {
    Names n;
    n.groups = groups;
    if (groups) {
        n.cat = &core::useTable("GRU", core::BD("QZGRU"), 1);
        n.name = n.cat->field("GRU_DESCRI");
    } else {
        n.cat = &core::useTable("INV", core::BD("QZINV"), 1);
        n.name = n.cat->field("INV_DESCRI");
        n.brand = n.cat->field("INV_CODMAR");
    }
    return n;
}

// Fill (E1 for each line) and consolidation (E2); returns the name found.
std::string fillCustomers(const CustomerMatrix& m, const std::string& code) {
    // Works in two steps. E1: the walk appends one detail row per sales line. E2: the detail is
    // read in key order and each run of equal keys is summed into one summary row. Both tables
    // must already exist from createTables.
    auto& ws = dbf::workspace();
    core::CdxWorkTable det = detailOf(m), sum = summaryOf(m);
    sum.open();
    det.open();
    // The brand table is needed only by brand matrices. It is opened here so the workbook step can
    // later find it in the workspace as "MAR".
    if (!ws.isOpen("MAR") && m.brands) core::useTable("MAR", core::BD("QZMARCA"), 1);
    Names names = openNames(m.groups);

    // E1: one detail row per sales line.
    dbf::Table* t = &ws.area(kDetailAlias);
    dbf::Field dCodcli = t->field("CODCLI"), dCodigo = t->field("CODIGO"), dNombre = t->field("NOMBRE");
    dbf::Field dMarca = m.brands ? t->field("MARCA") : dbf::Field(),
               dCodven = m.seller ? t->field("CODVEN") : dbf::Field();
    // MOV is opened inside walkDocuments, so its fields can only be bound on the first line, when
    // the walk has already opened it.
    dbf::Table* mov = nullptr;  // opened by the walk
    DocumentWalk w;
    w.walk = m.walk;
    w.code = code;
    w.firstLineDate = m.firstLineDate;
    w.sellerStops = true;
    w.sellerPrefix = true;
    dbf::Field mCodigo, mGrupo, mCanund, mTotal, mCodcli, mCodven;
    bool bound = false;
    w.line = [&](int month) {
        if (!bound) {
            mov = &ws.area("MOV");
            mCodigo = mov->field("MOV_CODIGO");
            mGrupo = mov->field("MOV_GRUPO");
            mCanund = mov->field("MOV_CANUND");
            mTotal = mov->field("MOV_TOTAL");
            mCodcli = mov->field("MOV_CODCLI");
            mCodven = mov->field("MOV_CODVEN");
            bound = true;
        }
        // Group matrices key rows by the line's group and the others by its product code; the same
        // code then finds the name and brand.
        const std::string c = m.groups ? mGrupo.str() : mCodigo.str();
        t->append();
        t->lockRecord();
        dCodigo.put(Value::text(c));
        // Positions come from detailLayout: month + 1 is the month's MES field and month + 14 its
        // MON field. For example, month 3 writes positions 4 and 17.
        t->field(month + 1).put(Value::number(mCanund.num()));
        t->field(month + 14).put(Value::number(mTotal.num()));
        const auto [nombre, marca] = names.of(c);
        dNombre.put(Value::text(nombre));
        if (m.brands) dMarca.put(Value::text(marca));
        dCodcli.put(Value::text(mCodcli.str()));
        if (m.seller) dCodven.put(Value::text(mCodven.str()));
    };
    walkDocuments(w);
    t->unlock();

    // With AfterFill the tags are built only after the fill. rebuild returns the table to read
    // from, so t and the detail fields below are bound again.
    if (m.tags == CustomerMatrix::Tags::AfterFill) t = &det.rebuild();
    // Order 2 is the second detail tag: CODCLI+CODIGO, or CODVEN+CODCLI+CODIGO for sellers. keyOf
    // builds the same string, so equal keys lie next to each other.
    t->setOrder(2);
    t->goTop();

    // E2: runs of the full key summed into one summary row each.
    dbf::Table& s = ws.area(kSummaryAlias);
    dbf::Field sCodcli = s.field("CODCLI"), sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE");
    dbf::Field sMarca = m.brands ? s.field("MARCA") : dbf::Field(),
               sCodven = m.seller ? s.field("CODVEN") : dbf::Field();
    const int sMes = s.fieldIndex("MES01"), sMon = s.fieldIndex("MON01");
    dCodcli = t->field("CODCLI");
    dCodigo = t->field("CODIGO");
    if (m.seller) dCodven = t->field("CODVEN");
    auto keyOf = [&] {
        return (m.seller ? std::string(dCodven.raw()) : std::string()) + std::string(dCodcli.raw()) +
               std::string(dCodigo.raw());
    };
    // Each pass takes one run of equal keys. For example, two rows for one customer and product
    // with 5 and 3 units in March give one summary row with 8 in MES03, and their two amounts
    // added in MON03.
    while (!t->eof()) {
        const std::string key = keyOf();
        const std::string codcli = dCodcli.str(), codigo = dCodigo.str(),
                          codven = m.seller ? dCodven.str() : std::string();
        std::array<double, 24> sums{};
        for (; !t->eof() && keyOf() == key; t->skip())
            for (int i = 0; i < 12; ++i) {
                // Positions 2 + i and 15 + i are MESnn and MONnn of the detail layout.
                sums[static_cast<std::size_t>(i)] += t->field(2 + i).num();
                sums[static_cast<std::size_t>(12 + i)] += t->field(15 + i).num();
            }
        // The name and brand come from the catalogue again, using the run's code.
        const auto [nombre, marca] = names.of(codigo);
        s.append();
        s.lockRecord();
        sCodcli.put(Value::text(codcli));
        sCodigo.put(Value::text(codigo));
        for (int i = 0; i < 12; ++i) {
            s.field(sMes + i).put(Value::number(sums[static_cast<std::size_t>(i)]));
            s.field(sMon + i).put(Value::number(sums[static_cast<std::size_t>(12 + i)]));
        }
        sNombre.put(Value::text(nombre));
        if (m.seller) sCodven.put(Value::text(codven));
        if (m.brands) sMarca.put(Value::text(marca));
    }
    s.unlock();
    // Brings the summary's tag up to date in the way each tag mode calls for, after all the rows
    // are in.
    switch (m.tags) {
    case CustomerMatrix::Tags::AfterFill: sum.rebuild(); break;
    case CustomerMatrix::Tags::SellerRun: sum.reindex(); break;
    case CustomerMatrix::Tags::WhenMissing: sum.index(); break;
    }
    // Empty unless a code was chosen; then it holds the name the walk found for it.
    return w.foundName;
}

// Opens each work table and sets up its tags as the matrix's mode requires, then closes both.
// fillCustomers opens them again itself.
void createTables(const CustomerMatrix& m) {
    core::CdxWorkTable det = detailOf(m), sum = summaryOf(m);
    switch (m.tags) {
    case CustomerMatrix::Tags::AfterFill:
        det.open();
        sum.open();
        break;
    case CustomerMatrix::Tags::WhenMissing:
        det.open();
        det.index();
        sum.open();
        sum.index();
        break;
    case CustomerMatrix::Tags::SellerRun:
        det.open();
        det.rebuild();
        sum.open();
        sum.index();
        break;
    }
    dbf::workspace().close(kDetailAlias);
    dbf::workspace().close(kSummaryAlias);
}

// Fills the work tables, then writes one block per customer with sales, or per customer and brand.
// Each block has a title, heads, one row per summary row and totals; the grand totals come last.
// The row counters are the ones named in the sheet formulas.
void customerWorkbook(const CustomerMatrix& m, const std::string& code) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    // NROW1 is the next sheet row, starting below the three title rows. NC13 is the first data row
    // of the current block, which the column-sum formulas start from.
    core::RowCounter NROW1("NROW1", 4), NC13("NC13", 0), NFILAP("NFILAP", 1), NPAG("NPAG", 1);
    const std::string found = fillCustomers(m, code);
    const std::string chosen = xb::trim(code);

    const core::UsualFormats fmt = core::registerUsualFormats();
    // Matrices with units3 show units with three decimals; the others use the money format.
    const int units = m.units3 ? xls::XLSFORMAT("#,##0.000") : fmt.money;
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int f11b = font[0], f8b = font[1], f8 = font[2];
    // The block and grand totals are in the bold small font unless the matrix turns boldTotals
    // off.
    const int fTotal = m.boldTotals ? f8b : f8;

    core::WorkbookSheet wb(m.file);
    wb.widths({{1, 8.14}, {2, 23.0}, {3, 10.57}, {4, 10.57}, {5, 10.57}, {6, 10.57}, {7, 10.57},
               {8, 10.57}, {9, 10.57}, {10, 10.57}, {11, 10.57}, {12, 10.57}, {13, 10.57},
               {14, 10.57}, {15, 10.57}});
    wb.text(1, 1, core::EMPRESA(), {.font = f11b});
    wb.text(2, 1, m.sheetTitle, {.font = f11b});
    wb.text(2, 14, "Hora :" + xb::time(), {.font = f8, .align = xls::kAlignRight});
    wb.text(3, 14, "Fecha:" + xb::date::dtoc(core::FECHASYS().day()),
            {.font = f8, .align = xls::kAlignRight});
    // A blank trimmed code names all customers. Otherwise the caption follows the walk and shows
    // the code as entered together with the name the fill found.
    std::string who;
    if (chosen.empty())
        who = "Todos los Clientes";
    else if (m.walk == Walk::SubGroups)
        who = "Grupo : " + code + "  " + found;
    else if (m.walk == Walk::Sellers)
        who = "Cliente del Vendedor: " + code + " " + found;
    else
        who = "Cliente : " + code + "  " + found;
    wb.text(3, 1, who, {.font = f11b});

    const xls::Style cellText{.font = f8, .border = xls::kAllEdges};
    const xls::Style cellUnits{.font = f8, .format = units, .border = xls::kAllEdges};
    const xls::Style cellMoney{.font = f8, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style totLabel{.font = fTotal, .border = xls::kAllEdges, .align = xls::kAlignLeft};
    const xls::Style totMoney{.font = fTotal, .format = fmt.money, .border = xls::kAllEdges};

    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), m.walk == Walk::SubGroups ? 5 : 1);
    dbf::Field cCodigo = cli.field("CLI_CODIGO"), cNombre = cli.field("CLI_NOMBRE"),
               cNomlic = cli.field("CLI_NOMLIC"), cSub = cli.field("CLI_SUB");
    dbf::Table& s = ws.area(kSummaryAlias);
    // Order 1 is the summary's single tag, CODCLI or CODCLI+MARCA, so both a customer's code and
    // customer plus brand can be sought.
    s.setOrder(1);
    dbf::Field sCodcli = s.field("CODCLI"), sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE");
    dbf::Field sMarca = m.brands ? s.field("MARCA") : dbf::Field();
    const int sMes = s.fieldIndex("MES01"), sMon = s.fieldIndex("MON01");

    std::array<double, 12> grandUnits{}, grandAmounts{};
    auto amountsLine = [&](int row, const std::string& label, const std::array<double, 12>& a,
                           const xls::Style& labelStyle) { amountsRow(wb, row, label, a, labelStyle, totMoney); };
    // Columns 3 to 15 each get a formula summing that column from row NC13 to the row above NROW1,
    // which covers the block's rows. For example, with data in rows 13 to 16 it sums rows 13 to
    // 16.
    auto columnSums = [&](int row, const std::string& label) {
        wb.text(row, 2, label, totLabel);
        for (int c = 3; c <= 15; ++c)
            wb.formula(row, c,
                       "_SUM(NC13," + std::to_string(c) + ",NROW1-1," + std::to_string(c) + ")",
                       totMoney);
    };
    // The summary rows from the current one while `same` holds: one sheet
    // row each; the amounts are added to `amounts`.
    auto rows = [&](const std::function<bool()>& same, std::array<double, 12>& amounts) {
        // The row shows units or amounts as rowsShowAmounts says. Every row still adds its amounts
        // to the block and grand amounts, and its units to the grand units.
        for (; !s.eof() && same(); s.skip()) {
            const int r = NROW1;
            wb.text(r, 1, sCodigo.str(), cellText);
            wb.text(r, 2, shown(sNombre.str()), cellText);
            for (int i = 0; i < 12; ++i) {
                const double mon = s.field(sMon + i).num();
                const double shownValue = m.rowsShowAmounts ? mon : s.field(sMes + i).num();
                wb.number(r, 3 + i, shownValue, m.rowsShowAmounts ? cellMoney : cellUnits);
                amounts[static_cast<std::size_t>(i)] += mon;
                grandAmounts[static_cast<std::size_t>(i)] += mon;
                grandUnits[static_cast<std::size_t>(i)] += s.field(sMes + i).num();
            }
            // The row's column 15 is a formula over its own columns 3 to 14.
            wb.formula(r, 15, "_SUM(NROW1,3,NROW1,14)", m.rowsShowAmounts ? cellMoney : cellUnits);
            ++NROW1;
        }
    };

    // The customers in the sheet's order: from the chosen code (MARMESC), by
    // sub-group from the chosen one (SUBCLI), or all from the top.
    const bool fromChosen = m.walk == Walk::Customers && m.brands && !chosen.empty();
    const bool bySub = m.walk == Walk::SubGroups && !chosen.empty();
    if (fromChosen || bySub)
        cli.seek(Value::text(chosen), true);
    else
        cli.goTop();
    dbf::Table* mar = m.brands ? &ws.area("MAR") : nullptr;
    dbf::Field mCodigo = mar ? mar->field("MAR_CODIGO") : dbf::Field(),
               mDescri = mar ? mar->field("MAR_DESCRI") : dbf::Field();

    for (; !cli.eof(); cli.skip()) {
        if (fromChosen && !beginsWith(cCodigo.raw(), chosen)) break;
        if (bySub && !beginsWith(cSub.raw(), chosen)) break;
        const std::string cc(cCodigo.raw());
        // A customer with no summary row had no sales in the working year and gets no block.
        if (!s.seek(Value::text(cc))) continue;
        const std::string nombre = shown(cNombre.str()), nomlic = shown(cNomlic.str());
        if (m.brands) {
            std::array<double, 12> customerAmounts{};
            // Each brand in QZMARCA with rows for this customer gets its own block. The brand
            // totals add up into the customer's total line.
            for (mar->goTop(); !mar->eof(); mar->skip()) {
                const std::string mc(mCodigo.raw());
                if (!s.seek(Value::text(cc + mc))) continue;
                const int r = NROW1;
                const std::string title =
                    m.walk == Walk::Sellers
                        ? "Marca: " + shown(mDescri.str()) + "  Cliente: " + cc + " " + nombre +
                              " Nombre de Licencia: " + nomlic
                        : "Cliente: " + cc + " " + nombre + " Nombre de Licencia: " + nomlic +
                              "   MARCA :" + shown(mDescri.str());
                wb.text(r, 1, title, {.font = m.walk == Walk::Sellers ? f8 : f8b});
                monthHeads(wb, r + 1, f8b);
                // The title is at r and the two head rows at r + 1 and r + 2, so data and the
                // column sums start at r + 3.
                NROW1 = r + 3;
                NC13 = r + 3;
                std::array<double, 12> block{};
                rows([&] { return sCodcli.raw() == cc && sMarca.raw() == mc; }, block);
                ++NROW1;  // the empty row
                columnSums(NROW1, "Total Cantidades: ");
                // The block's amounts line sits under the unit sums, using the amounts gathered by
                // rows().
                amountsLine(NROW1 + 1, "Total Ventas en Bolivares -->", block, totLabel);
                NROW1 += 2;
                for (int i = 0; i < 12; ++i) customerAmounts[static_cast<std::size_t>(i)] += block[static_cast<std::size_t>(i)];
            }
            // Two rows below the last block; NROW1 then moves on by four, which leaves the gap
            // before the next customer.
            amountsLine(NROW1 + 2, "Total Ventas en Bolivares --> " + nombre, customerAmounts, totLabel);
            NROW1 += 4;
        } else {
            const int r = NROW1;
            wb.text(r, 1, "Cliente: " + cc + " " + nombre + " Nombre de Licencia: " + nomlic,
                    {.font = f8});
            if (m.groups)
                monthHeads(wb, r + 1, f8b, "Grupo", "Grupo");
            else
                monthHeads(wb, r + 1, f8b);
            NROW1 = r + 3;
            NC13 = r + 3;
            std::array<double, 12> block{};
            rows([&] { return sCodcli.raw() == cc; }, block);
            columnSums(NROW1, "Total Esta Cliente:");
            // When the rows already show amounts, the column sums are the amount totals, so the
            // separate amounts line is left out.
            if (!m.rowsShowAmounts) amountsLine(NROW1 + 1, "Total Ventas en Bolivares -->", block, totLabel);
            NROW1 += 4;
        }
    }
    // Rows of brands missing from QZMARCA reach no block and no total.
    if (m.brands) {
        amountsLine(NROW1 + 3, "Total General Ventas Bolivares ->", grandAmounts, totLabel);
    } else if (m.rowsShowAmounts) {
        amountsLine(NROW1 + 2, "Total General Ventas Bolivares ->", grandAmounts, totLabel);
    } else {
        // These matrices show units in their rows, so they end with both the unit and the amount
        // grand totals.
        amountsLine(NROW1 + 1, "Total General Ventas Unidades ->", grandUnits, totLabel);
        amountsLine(NROW1 + 2, "Total General Ventas Bolivares ->", grandAmounts, totLabel);
    }
    wb.finish(m.pageTitle, "Realizado por KVR", true);
}

}  // namespace

// The members are built once on the first call and looked up by entry name in a linear scan. An
// unknown name throws std::logic_error.
const CustomerMatrix& customerMatrix(std::string_view entry) {
    using Tags = CustomerMatrix::Tags;
    static const std::vector<CustomerMatrix> members = [] {
        const std::vector<core::WorkTag> detailTags = {{"TEMZUMIR1", "CODIGO"}, {"TEMZUMIR2", "CODCLI+CODIGO"}};
        const std::vector<core::WorkTag> sellerDetailTags = {{"UNVKAR1", "CODIGO"},
                                                             {"UNVKAR2", "CODVEN+CODCLI+CODIGO"}};
        // Fields not set here keep the defaults declared with CustomerMatrix.
        return std::vector<CustomerMatrix>{
            {.entry = "MARMESC",
             .detailName = "MMESC98",
             .summaryName = "MMEStC98",
             .detailTags = detailTags,
             .summaryTag = {"TZUMIR1", "CODCLI+MARCA"},
             .tags = Tags::AfterFill,
             .file = "MxResum.XLS",
             .pageTitle = "Clientes mes a mes con marcas en  Excel",
             .label = "C\xF3" "digo del Cliente"},
            {.entry = "SUBCLI",
             .walk = Walk::SubGroups,
             .detailName = "MMESC",
             .summaryName = "MTMESC",
             .detailTags = detailTags,
             .summaryTag = {"TEMZUMIR1", "CODCLI+MARCA"},
             .file = "MxResum.XLS",
             .sheetTitle = "Listado de grupo de clientes",
             .pageTitle = "Clientes mes a mes con marcas en  Excel",
             .label = "C\xF3" "digo del Sub Grupo de Cliente",
             .codeWidth = 4},
            {.entry = "UNAMESC",
             .brands = false,
             .firstLineDate = false,
             .detailName = "UMESC",
             .summaryName = "UTMESC",
             .detailTags = detailTags,
             .summaryTag = {"TEMZUMIR1", "CODCLI"},
             .file = "UXResum.XLS",
             .pageTitle = "Clientes mes a mes  en  Excel",
             .rowsShowAmounts = true,
             .boldTotals = false,
             .label = "C\xF3" "digo del Cliente"},
            {.entry = "INFMTGRD",
             .brands = false,
             .groups = true,
             .firstLineDate = false,
             .detailName = "UMESC",
             .summaryName = "UTMESC",
             .detailTags = detailTags,
             .summaryTag = {"TEMZUMIR1", "CODCLI"},
             .file = "GrupoDET.XLS",
             .sheetTitle = "Listado de Ventas Anual x Grupo    CLIENTES DETALLADOS",
             .pageTitle = "Clientes mes a mes x grupo  en  Excel",
             .boldTotals = false,
             .dialogTitle = "Listado de Ventas Anual x Grupo Detallado",
             .label = "C\xF3" "digo del Cliente"},
            {.entry = "MARMESV",
             .walk = Walk::Sellers,
             .seller = true,
             .detailName = "m1MESV",
             .summaryName = "m1TMSV",
             .detailTags = sellerDetailTags,
             .summaryTag = {"UNVKAR1", "CODCLI+MARCA"},
             .tags = Tags::SellerRun,
             .file = "m1ResumV.XLS",
             .pageTitle = "Clientes en  Excel",
             .units3 = true,
             .label = "C\xF3" "digo del Vendedor:",
             .codeWidth = 4},
            {.entry = "UNAMESV",
             .walk = Walk::Sellers,
             .brands = false,
             .seller = true,
             .firstLineDate = false,
             .detailName = "UMESV",
             .summaryName = "UTMESV",
             .detailTags = sellerDetailTags,
             .summaryTag = {"UNVKAR1", "CODCLI"},
             .tags = Tags::SellerRun,
             .file = "UResumV.XLS",
             .pageTitle = "Clientes en  Excel",
             .boldTotals = false,
             .label = "C\xF3" "digo del Vendedor:",
             .codeWidth = 4},
        };
    }();
    for (const CustomerMatrix& m : members)
        if (m.entry == entry) return m;
    throw std::logic_error("no customer matrix " + std::string(entry));
}

// The criterion comes from the same slot that customerDialog cleared and bound. Non-seller
// matrices close every table afterwards; seller matrices leave them open.
void customerExcel(const CustomerMatrix& m) {
    createTables(m);
    customerWorkbook(m, core::slot(m.seller ? "CRGO_C1" : "CRGO_I1").str());
    if (!m.seller) dbf::workspace().closeAll();
}

// ---- the product matrices ---------------------------------------------------------------

core::CdxWorkTable detailTable(const ProductMatrix& m) {
    // Positions from 0: CODIGO 0, MES01 to MES12 at 1 to 12, NOMBRE 13, and MON01 to MON12 at 14
    // to 25 when amounts are kept. The fill writes by these positions.
    dbf::Structure s = {{"CODIGO", 'C', 20, 0}};
    addMonths(s, "MES", 14, 3);
    s.push_back({"NOMBRE", 'C', 25, 0});
    if (m.amounts) addMonths(s, "MON", 16, 3);
    if (m.seller)
        s.push_back({"CODVEN", 'C', 4, 0});
    else if (m.brands)
        s.push_back({"MARCA", 'C', 6, 0});
    core::CdxWorkTable w;
    w.path = core::perUserTable(m.detailName);
    w.alias = m.detailAlias;
    w.structure = std::move(s);
    w.tags = {{m.detailTag, "CODIGO"}};
    return w;
}

// Seller summaries carry customer, amounts, name and seller. The other summaries carry product,
// units and name, with brand and amounts only for brand matrices. A summary has a tag only when
// brandTag is true.
core::CdxWorkTable summaryTable(const ProductMatrix& m, bool brandTag) {
    dbf::Structure s;
    if (m.seller) {
        s = {{"CODCLI", 'C', 8, 0}, {"CODIGO", 'C', 20, 0}};
        addMonths(s, "MES", 14, 3);
        addMonths(s, "MON", 16, 3);
        s.push_back({"NOMBRE", 'C', 35, 0});
        s.push_back({"CODVEN", 'C', 4, 0});
        if (m.brands) s.push_back({"MARCA", 'C', 6, 0});
    } else {
        s = {{"CODIGO", 'C', 20, 0}};
        addMonths(s, "MES", 14, 3);
        s.push_back({"NOMBRE", 'C', 25, 0});
        if (m.brands) {
            s.push_back({"MARCA", 'C', 6, 0});
            addMonths(s, "MON", 16, 3);
        }
    }
    core::CdxWorkTable w;
    w.path = core::perUserTable(m.summaryName);
    w.alias = m.summaryAlias;
    w.structure = std::move(s);
    // The tag's name: "TEMZUMIR11" + "1" kept to the ten characters a tag
    // name holds.
    if (brandTag) w.tags = {{std::string("TEMZUMIR11" "1").substr(0, 10), "MARCA+CODIGO"}};
    return w;
}

// Fills the detail from the walk, rebuilds its CODIGO tag, then walks QZINV and sums each sold
// product's detail rows into one summary row. Finally the summary is left on its first record in
// natural order.
std::string fillProducts(const ProductMatrix& m, const std::string& code) {
    auto& ws = dbf::workspace();
    core::CdxWorkTable det = detailTable(m);
    core::CdxWorkTable sum = summaryTable(m, false);
    sum.open();
    // The detail is the table the walk fills; the summary was opened first, without a tag.
    dbf::Table* t = &det.open();

    DocumentWalk w;
    w.walk = m.walk;
    w.code = code;
    w.firstLineDate = m.firstLineDate;
    w.sellerStops = false;
    w.sellerPrefix = false;
    dbf::Field dCodigo = t->field("CODIGO");
    // Bound only for seller matrices, since only their detail layout has CODVEN.
    dbf::Field dCodven = m.seller ? t->field("CODVEN") : dbf::Field();
    dbf::Field mCodigo, mCanund, mTotal, fCodven;
    bool bound = false;
    w.line = [&](int month) {
        if (!bound) {
            dbf::Table& mov = ws.area("MOV");
            mCodigo = mov.field("MOV_CODIGO");
            mCanund = mov.field("MOV_CANUND");
            mTotal = mov.field("MOV_TOTAL");
            // FAC is still on the document whose line is being counted, so its seller code belongs
            // to that line.
            fCodven = ws.area("FAC").field("FAC_CODVEN");
            bound = true;
        }
        t->append();
        t->lockRecord();
        dCodigo.put(Value::text(mCodigo.str()));
        // Month m goes to position m, its MES field; the amount goes to m + 13, its MON field. For
        // example, March writes positions 3 and 16.
        t->field(month).put(Value::number(mCanund.num()));
        if (m.amounts) t->field(month + 13).put(Value::number(mTotal.num()));
        if (m.seller && m.brands) dCodven.put(Value::text(fCodven.str()));
    };
    walkDocuments(w);
    t->unlock();
    // The rebuilt tag orders the detail by CODIGO, so each product's rows can be found with one
    // seek and read in a run. t and dCodigo are bound again to the rebuilt table.
    t = &det.rebuild();
    dCodigo = t->field("CODIGO");

    // Consolidation by product, in product-code order.
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Field iCodigo = inv.field("INV_CODIGO"), iDescri = inv.field("INV_DESCRI"),
               iMarca = inv.field("INV_CODMAR");
    dbf::Table& s = ws.area(m.summaryAlias);
    dbf::Field sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE");
    dbf::Field sMarca = m.brands ? s.field("MARCA") : dbf::Field();
    const int sMes = s.fieldIndex("MES01"), sMon = m.amounts ? s.fieldIndex("MON01") : -1;
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        const std::string pc(iCodigo.raw());
        // Products with no sales lines in the working year get no summary row.
        if (!t->seek(Value::text(pc))) continue;
        std::array<double, 24> sums{};
        for (; !t->eof() && dCodigo.raw() == pc; t->skip())
            for (int i = 0; i < 12; ++i) {
                sums[static_cast<std::size_t>(i)] += t->field(1 + i).num();
                if (m.amounts) sums[static_cast<std::size_t>(12 + i)] += t->field(14 + i).num();
            }
        s.append();
        s.lockRecord();
        sCodigo.put(Value::text(pc));
        for (int i = 0; i < 12; ++i) {
            s.field(sMes + i).put(Value::number(sums[static_cast<std::size_t>(i)]));
            if (m.amounts) s.field(sMon + i).put(Value::number(sums[static_cast<std::size_t>(12 + i)]));
        }
        // NOMBRE holds 25 characters in the summary, so the description is cut to fit.
        sNombre.put(Value::text(iDescri.str().substr(0, 25)));
        if (m.brands) sMarca.put(Value::text(iMarca.str()));
    }
    s.unlock();
    // Rows were appended in the catalogue's order, so the natural order already lists them as they
    // were consolidated.
    s.setOrder(0);
    s.goTop();
    return w.foundName;
}

// Built once, looked up by entry name; an unknown name throws std::logic_error, as in
// customerMatrix.
const ProductEntry& productEntry(std::string_view entry) {
    static const std::vector<ProductEntry> members = [] {
        const ProductSheet brandSheet = {
            .file = "MResume.XLS",
            .title = "Listado de Ventas por Mes clasificado por marcas",
            .pageTitle = "Listado de Ventas por Mes clasificado por marcas en  Excel"};
        return std::vector<ProductEntry>{
            {.entry = "MARVTASM",
             .matrix = {.detailName = "MASM", .summaryName = "MTASM", .detailTag = "MZUMIR1"},
             .dialogTitle = ".Listado de Ventas Mes a Mes clasificado por marcas",
             .label = "C\xF3" "digo del Cliente",
             .whoPrefix = "Cliente : ",
             .job = "Listado de Ventas Por Mes clasificado por marcas ",
             .sheet = brandSheet},
            {.entry = "SUBVTASM",
             .matrix = {.walk = Walk::SubGroups, .detailName = "MASM", .summaryName = "MTASM", .detailTag = "MZUMIR1"},
             .dialogTitle = ".Listado de Ventas Mes a Mes clasificado por marcas",
             .label = "C\xF3" "digo del Sub Grupo de Cliente",
             .codeWidth = 4,
             .whoPrefix = "Grupo : ",
             .job = "Listado de Ventas Por Mes clasificado por marcas ",
             .sheet = brandSheet},
            {.entry = "UNAVTASM",
             .matrix = {.firstLineDate = false,
                        .amounts = false,
                        .brands = false,
                        .detailName = "UTASM",
                        .summaryName = "TUTASM",
                        .detailTag = "MZUMIR1"},
             .dialogTitle = "Listado de Ventas Por Mes a Mes",
             .label = "C\xF3" "digo del Cliente",
             .whoPrefix = "Cliente : ",
             .job = "Listado de Ventas Por Mes ",
             .sheet = {.file = "UResume.XLS",
                       .title = "Listado de Ventas por Mes",
                       .pageTitle = "Listado de Ventas por Mes en  Excel"}},
            {.entry = "MARVENM",
             .matrix = {.walk = Walk::Sellers,
                        .seller = true,
                        .detailName = "MENM99",
                        .summaryName = "MTENM99",
                        .detailTag = "TEMZUMIR1",
                        .detailAlias = "ENM",
                        .summaryAlias = "TNM"},
             .dialogTitle = "Listado de Ventas Por Vendedor clasificado por marcas",
             .label = "C\xF3" "digo del Vendedor",
             .codeWidth = 4,
             .sheet = {.file = "MVResum.XLS",
                       .title = "Listado de Ventas por Vendedores clasificado por marcas",
                       .pageTitle = "Ventas por Vendedor por marcas en  Excel"}},
            {.entry = "UNAVENM",
             .matrix = {.walk = Walk::Sellers,
                        .firstLineDate = false,
                        .seller = true,
                        .brands = false,
                        .detailName = "UENM",
                        .summaryName = "TUENM",
                        .detailTag = "TEMZUMIR1",
                        .detailAlias = "UEN",
                        .summaryAlias = "TUE"},
             .dialogTitle = "Listado de Ventas Por Vendedor",
             .label = "C\xF3" "digo del Vendedor",
             .codeWidth = 4,
             .sheet = {.file = "VUResum.XLS",
                       .title = "Listado de Ventas por Vendedores",
                       .pageTitle = "Ventas por Vendedor en  Excel",
                       .unitsFormat3 = true,
                       .amountsLine = true}},
        };
    }();
    for (const ProductEntry& e : members)
        if (e.entry == entry) return e;
    throw std::logic_error("no product matrix " + std::string(entry));
}

// ---- MARMESC ------------------------------------------------------------------------------

namespace {

// MARMESC's workbook button runs this: the tables, the fill and the workbook for the MARMESC
// member.
void EXCEL() { customerExcel(customerMatrix("MARMESC")); }

}  // namespace

// Opens MARMESC's dialog with the customer check that allows a blank code; the workbook is only
// written when its button is pressed.
void MARMESC() {
    kit::CallFrame frame("MARMESC");
    xb::PrivateFrame vars;
    customerDialog(customerMatrix("MARMESC"), EVALCLI23(), [] { EXCEL(); });
}

namespace {
// Set during static initialisation, so the entry is registered under "MARMESC" before any entry
// can be called by name.
const bool registered = core::registerEntry("MARMESC", MARMESC);
}  // namespace

}  // namespace analysis::mesames
