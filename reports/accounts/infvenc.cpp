// INFVENC: overdue customer documents at a cut-off date, by customer or by
// document type, with their balance in foreign currency and revalued at the
// current exchange rate; printed with preview (INF) or written to the
// workbook "VENCIM23.XLS" (EXCEL).
#include "reports/accounts/infvenc.h"

#include <span>
#include <utility>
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
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/biff2.h"
#include "platform/xls/formula.h"

namespace accounts::vencidos {

using xb::Value;

// ---- the family's shared pieces ---------------------------------------------------

const std::vector<std::string>& typeChoices() {
    static const std::vector<std::string> items = {
        "Todos (*)",          "Facturas (FC)",         "Debito (DB)",
        "Credito (CR)",       "Giros (GR)",            "Cheques Devuelto (CD)",
        "Cheques Postfechado (CP)", "Retencion (RT)", "Anticipos (AN)"};
    return items;
}

std::string rangot(const Value& choice) {
    const std::string c = choice.str();
    const std::string t = xb::alltrim(c);
    if (t.empty() || xb::textContains(t, "Todos (*) ")) return {};
    return xb::right(c, 5);
}

double signOf(std::string_view tipo) { return signOf(tipo, "AN,CR,DV"); }
double signOf(std::string_view tipo, std::string_view set) {
    return xb::textContains(tipo, set) ? -1 : 1;
}

Family receivables() { return Family{}; }

core::CriterionRow typeCriterion(double row, double col, std::string titlePrefix) {
    return core::critCombo("Tipo documento", typeChoices(), row, col)
        .listSize(40, 60)
        .titleOnChange(std::move(titlePrefix));
}

void rangeSlots() {
    for (int n = 1; n <= 4; ++n)
        if (n != 3) {
            core::setSlot(core::slotFrom(n), Value::text(std::string(10, ' ')));
            core::setSlot(core::slotTo(n), Value::text(std::string(10, ' ')));
        }
    core::setSlot("CRGO_I3", Value::emptyDate());
    core::setSlot("CRGO_F3", Value::emptyDate());
    core::setSlot("CRGO_C4", Value::text("Todos (*) "));
}

double codeWidth() { return core::dialog_layout::kK + 7 * xb::MN(10, core::slot("CRGO_I1")); }

void cutoffSlots() {
    dbf::Table& con = core::useTable("CON", core::DIR4() + "CONFIG.QZ", 0);
    core::setSlot("CRGO_C1", Value::date(xb::date::today()));
    core::setSlot("CRGO_C2", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C3", con.get("CON_CAMBIO"));
}

void cutoffCriteria(core::ParamDialog& dlg, const std::string& partyWord) {
    dlg.criterion(core::critField("Para el d\xED" "a:", "99/99/9999").widthFactor(1.2));
    dlg.criterion(core::critField(partyWord + " Nombre", "@!").widthFactor(2.0));
    dlg.criterion(core::critField("Valor M.Extr.", "99999.9999").widthFactor(1.2));
    dlg.criterion(typeCriterion(8.6, 8.8, "Listado de Documentos Vencidos: "));
}

Params cutoffParams(Family family, bool byDocuments) {
    Params p;
    p.family = std::move(family);
    p.byDocuments = byDocuments;
    p.cutoff = core::slot("CRGO_C1");
    p.cutoffExpr = "cRgo_C1";
    p.rate = core::slot("CRGO_C3");
    p.nameFragment = core::slot("CRGO_C2").str();
    p.choice = core::slot("CRGO_C4").str();
    p.choiceSelectsType = true;
    p.workbookDateColumn = p.byDocuments ? 9 : 10;
    return p;
}

void runDialog(core::ParamDialog& dlg, core::OrderToggle& ORDEN, const std::function<Params()>& params) {
    auto ACEPTAR = [&] {
        kit::CallFrame frame("ACEPTAR");
        INF(params());
    };
    dlg.buttons({core::accept(ACEPTAR), core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([&] { EXCEL(params()); }), core::orderButton(ORDEN)});
    dlg.orderLabel(ORDEN, 98, 237);
    dlg.build();
    ORDEN.focusAfter(dlg.button(core::ButtonRole::Workbook));
    dlg.run();
}

core::FilterText rangeConditions() {
    core::FilterText f;
    f.codeRange("FAC->FAC_NUMERO", 1);
    f.codeRange("FAC->FAC_CODCLI", 2);
    f.dateRange("FAC->FAC_FECHA", 3);
    f.codeRange("FAC->FAC_CODVEN", 4);
    return f;
}


core::FieldCheck EVALCLI55() { return core::CodeValidator(core::customerValidator()).fieldCheck(); }

// The seller check: the "from" field accepts a found or blank code as typed
// and, after No or a cancelled list, takes the code of the row the catalogue
// stands on (blank after the failed search); the "to" field refuses an
// unknown code that is not chosen and otherwise takes the code of the row
// the catalogue stands on (the first seller for a blank code).
core::FieldCheck EVALVE33() {
    core::ValidatorRules s = sellerRules();
    s.blankFrom = core::ValidatorRules::Blank::Accept;
    s.blankTo = core::ValidatorRules::Blank::TakeCurrent;
    s.declineAcceptsFrom = true;
    s.declineAcceptsTo = false;
    s.copyFoundFrom = false;
    s.copyFoundTo = true;
    return core::CodeValidator(s).fieldCheck();
}

core::ValidatorRules sellerRules() {
    core::ValidatorRules s;
    s.table = "QZVEN";
    s.alias = "VEN";
    s.codeField = "VEN_CODIGO";
    s.pickType = "VEN";
    s.labelFrom = "El VENDEDOR: ";
    s.labelTo = "El VENDEDORo numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Producto?";
    s.questionTo = "\xBF" "Desea Seleccionar del Catalogo de producto?";
    return s;
}

namespace {

using core::WorkbookSheet;

// ---- module state ----------------------------------------------------------------

// The order: false "Orden por Cliente" (order 2, groups by customer), true
// "Orden por Documentos" (order 1, groups by document type).
core::OrderToggle ORDEN = core::orders::documentsCustomer();

const char* const kTitle = "Listado de Documentos Vencidos";

// Document type names shown in the group heads.
constexpr std::pair<const char*, const char*> kTypeNames[] = {
    {"FC", "FACTURA"},  {"AN", "ANTICIPO"}, {"CD", "CH/DEVUELTO"}, {"CR", "N/CREDITO"},
    {"DB", "N/DEBITO"}, {"GR", "GIRO"},     {"CP", "CH/POSTFECHADO"}, {"RT", "RETENCION"},
};

// Rulers and column heads of the listing.
const std::string kRuleCustomer =
    "== ======== ========== === ========== ==== ================= ============  "
    "================== ------------------------------";
const std::string kHeadCustomer1 =
    "TP NUMERO     FECHA    DIAS FECHA DE  DIAS            MONTO   EN   MONEDA  MONTO REVALUADO "
    "EN   *** ACUMULADO EN MONEDA **** ";
const std::string kHeadCustomer2 =
    "   DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    EXTRANJERA     MONEDA "
    "NACIONAL       NACIONAL      EXTRAJERA  ";
const std::string kRuleDocuments =
    "======== ==================== ======== ========== === ========== ==== ================= "
    "============  ==================";

std::string pic(double n, const char* picture) { return xb::transform(Value::number(n), picture); }

// ---- the scan ------------------------------------------------------------------

// One document as the listing and the workbook show it.
struct Documento {
    std::string tipo, numero, codcli, nameText, estado, usuari, recnum;
    Value fecha, fechav, dias, fechap;
    double days = 0, balance = 0, foreign = 0, revalued = 0;
    double net = 0, paid = 0;  // open documents: signed net and paid amounts
};

// The tables, the compiled filter and the field handles of a run of a step.
class Scan {
public:
    Scan(const Params& p, bool workbook) : p_(p), workbook_(workbook) {
        // Empty issue dates take the month of today's date; RANGOT is set
        // for the filter, which names it.
        core::fillEmptyDates(3, core::MonthOf::Today);
        vars_.declare("RANGOT", Value::text(p.choiceSelectsType ? rangot(Value::text(p.choice))
                                                                : std::string()));
        const bool aged = p.family.amounts == Amounts::Aged;
        core::FilterText f = rangeConditions();
        f.addIf(aged && !xb::empty(p.cutoff),
                " DTOS(FAC->FAC_FECHAV) < DTOS(" + p.cutoffExpr + ")");
        f.addIf(!xb::empty(xb::rt().get("RANGOT")), " ALLTRIM(FAC->FAC_TIPO) $ ALLTRIM(RANGOT)");
        f.addIf(aged, " FAC->FAC_ESTADO = \"P\"");
        // Open documents: the supplier's class and the document's state must
        // occur in the typed texts.
        f.addIf(!p.classSlot.empty() && !xb::empty(core::slot(p.classSlot)),
                " ALLTRIM(CLI->CLI_PROCLA) $ ALLTRIM(" + core::mixedCase(p.classSlot) + ")");
        f.addIf(!p.stateSlot.empty() && !xb::empty(core::slot(p.stateSlot)),
                " ALLTRIM(FAC->FAC_ESTADO) $ ALLTRIM(" + core::mixedCase(p.stateSlot) + ")");
        filter_ = f.compile();

        cli_ = &core::useTable("CLI", core::BD(p.family.parties), 1);
        fac_ = &core::useTable("FAC", core::BD(p.family.documents), p.byDocuments ? 1 : 2);
        fTipo_ = fac_->field("FAC_TIPO");
        fNumero_ = fac_->field("FAC_NUMERO");
        fCodcli_ = fac_->field("FAC_CODCLI");
        fFecha_ = fac_->field("FAC_FECHA");
        fDias_ = fac_->field("FAC_DIAS");
        fFechav_ = fac_->field("FAC_FECHAV");
        fNeto_ = fac_->field("FAC_NETO");
        fPagado_ = fac_->field("FAC_PAGADO");
        fCambio_ = fac_->field("FAC_CAMBIO");
        fEstado_ = fac_->field("FAC_ESTADO");
        fUsuari_ = fac_->field("FAC_USUARI");
        fRecnum_ = fac_->field("FAC_RECNUM");
        fFechap_ = fac_->field("FAC_FECHAP");
        cNombre_ = cli_->field("CLI_NOMBRE");
        cNomlic_ = cli_->field("CLI_NOMLIC");
        fragment_ = xb::alltrim(p.nameFragment);
    }

    dbf::Table& fac() { return *fac_; }

    // The current record: its customer sought, the name condition, then the
    // filter; fills `d` and returns true when the document is listed.
    bool current(Documento& d) {
        const bool found = cli_->seek(fCodcli_.value());
        const std::string nombre = cNombre_.str();
        if (!fragment_.empty() && !(found && core::nameContains(fragment_, nombre)))
            return false;
        if (!core::passes(filter_)) return false;
        const Family& fam = p_.family;
        if (!found)
            d.nameText = "No registrado";
        else if (fam.licenceName)
            d.nameText = xb::cp::cp850To1252(nombre) + (workbook_ ? " Nom Lic: " : " Lic Nom: ") +
                         xb::cp::cp850To1252(cNomlic_.str());
        else
            d.nameText = xb::cp::cp850To1252(nombre) + (workbook_ ? fam.sheetNameSuffix : "");
        d.tipo = fTipo_.str();
        d.numero = fNumero_.str();
        d.codcli = fCodcli_.str();
        d.fecha = fFecha_.value();
        d.fechav = fFechav_.value();
        d.dias = fDias_.value();
        d.estado = fEstado_.str();
        d.usuari = fUsuari_.str();
        d.recnum = fRecnum_.str();
        d.fechap = fFechap_.value();
        // balance = (net - paid) x sign; foreign = balance / the document's
        // rate (1 when it has none), 0 for a balance of 0; revalued at the
        // current rate; days overdue at the cut-off.
        const double sign = signOf(d.tipo, workbook_ ? fam.sheetSigns : fam.printSigns);
        d.balance = (fNeto_.num() - fPagado_.num()) * sign;
        if (fam.amounts == Amounts::Open) {
            d.net = fNeto_.num() * sign;
            d.paid = fPagado_.num() * sign;
            d.foreign = d.revalued = d.days = 0;
            return true;
        }
        const double cambio = fCambio_.num() == 0 ? 1 : fCambio_.num();
        d.foreign = xb::round(d.balance, 2) == 0 ? 0 : d.balance / cambio;
        d.revalued = d.foreign * p_.rate.num();
        d.days = static_cast<double>(p_.cutoff.day() - d.fechav.day());
        return true;
    }

    // The group a document belongs to, and the name of its type (a type
    // outside the table keeps the name of the previous one).
    std::string groupKey(const Documento& d) const { return p_.byDocuments ? d.tipo : d.codcli; }
    const std::string& typeName(const Documento& d) {
        for (auto [code, name] : kTypeNames)
            if (d.tipo == code) typeName_ = name;
        return typeName_;
    }

private:
    const Params& p_;
    bool workbook_;
    xb::PrivateFrame vars_;
    xb::BlockPtr filter_;
    dbf::Table* cli_ = nullptr;
    dbf::Table* fac_ = nullptr;
    dbf::Field fTipo_, fNumero_, fCodcli_, fFecha_, fDias_, fFechav_, fNeto_, fPagado_, fCambio_;
    dbf::Field fEstado_, fUsuari_, fRecnum_, fFechap_;
    dbf::Field cNombre_, cNomlic_;
    std::string fragment_;
    std::string typeName_;
};

// Running sums: the group's (reset at each group change) and the report's.
struct Sums {
    double balance = 0, foreign = 0, revalued = 0, net = 0, paid = 0;
    void add(const Documento& d) {
        balance += d.balance;
        foreign += d.foreign;
        revalued += d.revalued;
        net += d.net;
        paid += d.paid;
    }
};

// The cut-off line of the listing and of the workbook's row 4.
std::string cutoffLine(const Params& p) {
    return "Documentos Vencidos Al: " + dtoc(p.cutoff) + " Moneda Extranjera: " +
           xb::alltrim(xb::str(p.rate)) + "   Documentos:  " + p.choice;
}

}  // namespace

// ---- INF: the printed listing ----------------------------------------------------------

void INF(const Params& p) {
    kit::CallFrame frame("INF");
    Scan scan(p, false);
    dbf::Table& fac = scan.fac();
    const std::string& LINEAS = p.byDocuments ? kRuleDocuments : kRuleCustomer;
    const Family& fam = p.family;
    const bool aged = fam.amounts == Amounts::Aged;

    core::Listing lst({.job = fam.job});
    core::ListingHeader head{.title = fam.title,
                             .date = Value::date(xb::date::today()),
                             .dateColumn = 55,
                             .rule = LINEAS};
    head.params = {"Emision Desde: " + dtoc(core::slot("CRGO_I3")) + " Hasta: " +
                       dtoc(core::slot("CRGO_F3"))};
    if (aged) head.params.push_back(cutoffLine(p));
    if (!xb::empty(core::slot("CRGO_I4")))
        head.params.push_back("Codigo de vendedor: " + core::slot("CRGO_I4").str() + " Hasta: " +
                              xb::alltrim(core::slot("CRGO_F4").str()));
    head.heads = p.byDocuments ? std::vector<std::string>{fam.docHead1, fam.docHead2}
                               : std::vector<std::string>{kHeadCustomer1, kHeadCustomer2};

    bool first = true;
    std::string grupo;
    Sums group, total;
    Documento d;

    // The group total line; the open-document lists word it differently at
    // a group change and for the last group.
    auto groupTotal = [&](bool last) {
        const char* text = aged ? (p.byDocuments ? "TOTAL VENCIDO   DOCUMETO :" : "TOTAL VENCIDO CODIGO  :")
                           : p.byDocuments ? (last ? "TOTAL  DOCUMETO :" : "TOTAL DOCUMETOS :")
                                           : (last ? "TOTAL CODIGO  :" : "TOTAL  CODIGO  :");
        if (p.byDocuments)
            return std::string(35, ' ') + text + grupo + std::string(10, ' ') +
                   pic(group.balance, "999,999,999.99") + pic(group.foreign, "99,999,999.99") +
                   pic(group.revalued, "9999,999,999,999.99");
        return std::string(13, ' ') + text + grupo + "  " +
               pic(group.balance, "999,999,999.99") + pic(group.foreign, "99,999,999.99") +
               pic(group.revalued, "9999,999,999,999.99");
    };
    Sums running;  // the customer's running amounts (by customer)

    auto step = [&] {
        if (scan.current(d)) {
            const std::string key = scan.groupKey(d);
            const std::string& typeName = scan.typeName(d);
            if (first || key != grupo) {
                if (!first) {
                    lst.line(LINEAS);
                    lst.line(groupTotal(false));
                    lst.line("");
                    group = {};
                }
                running = {};
                lst.line(LINEAS);
                lst.line(p.byDocuments ? "DOCUMENTO : " + typeName + "  TIPO : " + d.tipo
                                       : "COD :" + d.codcli + " " + d.nameText);
                lst.line(LINEAS);
                grupo = key;
                first = false;
            }
            group.add(d);
            total.add(d);
            running.add(d);
            const std::string amounts = pic(d.balance, "99,999,999,999.99") + " " +
                                        pic(d.foreign, "9,999,999.99") + " " +
                                        pic(d.revalued, "999,999,999,999.99");
            const std::string dates = d.numero + " " + dtoc(d.fecha) + xb::str(d.dias) + " " +
                                      dtoc(d.fechav) + " " + xb::str(d.days, 4, 0) + " ";
            if (p.byDocuments)
                lst.line(d.codcli + " " + xb::left(d.nameText, 20) + " " + dates + amounts + " ");
            else
                lst.line(d.tipo + " " + dates + amounts + " " +
                         pic(running.balance, "999,999,999,999.99") + " " +
                         pic(running.foreign, "9,999,999.99"));
        }
        fac.skip();
    };
    auto foot = [&] {
        if (!fac.eof()) return;
        lst.line(LINEAS);
        lst.line(groupTotal(true));
        lst.line("");
        lst.line(LINEAS);
        lst.line(".");
        // Aged: balances, foreign and revalued amounts; open documents: the
        // signed nets, paid amounts and balances, or the balances and two
        // zeros.
        double g[3] = {total.balance, total.foreign, total.revalued};
        if (!aged) {
            if (fam.totalsNetPaid)
                g[0] = total.net, g[1] = total.paid, g[2] = total.balance;
            else
                g[1] = g[2] = 0;
        }
        lst.line(std::string(p.byDocuments ? 37 : 12, ' ') + "TOTAL GENERAL  :  " +
                     pic(g[0], "999,999,999,999,999,999.99") + pic(g[1], "999,999,999.99") +
                     pic(g[2], "999,999,999,999.99"),
                 true);
        lst.line(LINEAS);
    };
    lst.paged([&] { return fac.eof(); }, [&] { lst.header(head); }, step, foot);
    lst.end();
    dbf::workspace().close("CLI");
    dbf::workspace().close("FAC");
}

// ---- EXCEL: the workbook ---------------------------------------------------------------

namespace {
bool openSheet(const Params& p);

// What a sheet gives the walk of its documents.
struct SheetRows {
    WorkbookSheet& wb;
    core::RowCounter &NROW1, &NFILAP, &NC13, &NPAG;
    bool docs;         // by documents: a group per type, else per party
    int pagColumn;     // column of "Pag: "
    int fDetail;       // font of "Pag: "
    xls::Style bold;   // the group heading
    std::function<void(int row)> heads;  // the two head rows from `row`
    // The total of the group `grupo` at `row`; `lastRow` names its last
    // detail row in the formulas.
    std::function<void(int row, const char* lastRow, const std::string& grupo)> groupTotal;
    // The detail row `row` of `d`; `newGroup` on the group's first document.
    std::function<void(int row, const Documento& d, bool newGroup)> detail;
    std::vector<int> totalRows;  // rows of the group totals, filled by the walk's caller
    Sums total;                  // the sums of every document listed
};
// The walk both sheets share: the scan's documents, pages of 50 counted rows
// with "Pag: " and the heads at the top of each, the previous group's total
// and a heading row at every change of group, and the last group's total
// after the last document. Returns the documents table's record count.
std::uint32_t walkGroups(Scan& scan, SheetRows& s);

void generalTotals(WorkbookSheet& wb, int row, const std::vector<int>& columns,
                   const std::vector<double>& sums, const std::vector<int>& totalRows,
                   std::uint32_t records, const xls::Style& style);
}  // namespace

bool EXCEL(const Params& p) {
    if (p.family.amounts == Amounts::Open) return openSheet(p);
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW1("NROW1", 5), NFILAP("NFILAP", 0), NC13("NC13", 0), NPAG("NPAG", 1);
    Scan scan(p, true);
    const Family& fam = p.family;
    const bool docs = p.byDocuments;

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int fTitle = font[0], fBold = font[1], fDetail = font[2];

    WorkbookSheet wb(fam.workbook);
    if (docs)
        wb.widths({{1, 6.71}, {2, 28.29}, {3, 6.71}, {4, 7.71}, {5, 3.71}, {6, 7.71}, {7, 3.71},
                   {8, 10.71}, {9, 10.71}, {10, 10.71}});
    else
        wb.widths({{1, 2.71}, {2, 8.86}, {3, 9.29}, {4, 4.86}, {5, 9.29}, {6, 4.86}, {7, 11},
                   {8, 11}, {9, 11}, {10, 11}, {11, 11}});
    wb.header({.companyColumn = 1,
               .title = fam.sheetTitle,
               .dateColumn = p.workbookDateColumn,
               .date = Value::date(xb::date::today()),
               .params = {"Fecha de Emision Desde: " + dtoc(core::slot("CRGO_I3")) + " Hasta: " +
                              dtoc(core::slot("CRGO_F3")),
                          cutoffLine(p)}},
              fTitle, fTitle, fDetail);

    // Two-row column heads; by documents they name its ten columns.
    const std::vector<std::string> upCustomer = {"TP",        "Numero",    "Fecha de", "D\xEC" "as",
                                                 "Fecha de",  "D\xEC" "as",   "Monto",    "En Moneda",
                                                 "Revaluado", "Acumulado", "Acumulado"};
    const std::vector<std::string> lowCustomer = {"",           "Documento", "Emisi\xF3n",
                                                  "Cred.",      "Vencimiento", "Venc.",
                                                  "Vencido",    "Extranjera", "Mon.Nacional",
                                                  "Nacional",   "Extranjera"};
    const std::vector<std::string> upDocuments = {"Codigo",   "Nombre del", "Numero",   "Fecha de",
                                                  "D\xEC" "as",  "Fecha de",   "D\xEC" "as",  "Monto",
                                                  "En Moneda", "Revaluado"};
    const std::vector<std::string> lowDocuments = {fam.partyWord, fam.partyWord, "Documento",
                                                   "Emisi\xF3n", "Cred.",    "Vencimiento",
                                                   "Venc.",   "Vencido",     "Extranjera",
                                                   "Mon.Nacional"};
    const int pagColumn = docs ? fam.pagColumnDocs : fam.pagColumnParty;
    const int amount0 = docs ? 8 : 7;  // first of the three amount columns

    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style money{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style boldMoney{.font = fBold, .format = fmt.money};
    const xls::Style bold{.font = fBold};

    Sums running;  // the party's running balance
    auto sumFormula = [&](int column, const char* lastRow) {
        return "_SUM(NFILAP+1," + std::to_string(column) + "," + lastRow + "," +
               std::to_string(column) + ")";
    };
    SheetRows rows{.wb = wb,
                   .NROW1 = NROW1,
                   .NFILAP = NFILAP,
                   .NC13 = NC13,
                   .NPAG = NPAG,
                   .docs = docs,
                   .pagColumn = pagColumn,
                   .fDetail = fDetail,
                   .bold = bold};
    rows.heads = [&](int row) {
        if (docs)
            wb.heads2(row, 1, upDocuments, lowDocuments, fBold);
        else
            wb.heads2(row, 1, upCustomer, lowCustomer, fBold);
    };
    rows.groupTotal = [&](int row, const char* lastRow, const std::string& grupo) {
        if (docs)
            wb.text(row, 3, "TOTAL VENCIDO  DOCUMENTO " + grupo, bold);
        else
            wb.text(row, 4, "TOTAL VENCIDO " + grupo, bold);
        for (int c = amount0; c < amount0 + 3; ++c) wb.formula(row, c, sumFormula(c, lastRow), boldMoney);
        rows.totalRows.push_back(row);
    };
    rows.detail = [&](int r, const Documento& d, bool newGroup) {
        if (newGroup) running = {};
        running.add(d);
        if (docs) {
            wb.text(r, 1, d.codcli, centred);
            wb.text(r, 2, d.nameText, plain);
            wb.text(r, 3, d.numero, centred);
            wb.text(r, 4, dtoc(d.fecha), centred);
            wb.cell(r, 5, d.dias, centred);
            wb.text(r, 6, dtoc(d.fechav), centred);
            wb.number(r, 7, d.days, plain);
        } else {
            wb.text(r, 1, d.tipo, centred);
            wb.text(r, 2, d.numero, centred);
            wb.text(r, 3, dtoc(d.fecha), centred);
            wb.cell(r, 4, d.dias, centred);
            wb.text(r, 5, dtoc(d.fechav), centred);
            wb.number(r, 6, d.days, plain);
        }
        wb.number(r, amount0, d.balance, money);
        wb.number(r, amount0 + 1, d.foreign, money);
        wb.number(r, amount0 + 2, d.revalued, money);
        if (!docs) {
            wb.number(r, 10, running.balance, money);
            wb.number(r, 11, running.foreign, money);
        }
    };
    // The last group's total (also when no group was started), then the
    // general totals three rows below it.
    const std::uint32_t records = walkGroups(scan, rows);
    const Sums& total = rows.total;
    const std::vector<int>& totalRows = rows.totalRows;
    const int g = NROW1 + 3;
    wb.text(g, 5, "TOTALES GENERAL:", bold);
    const xls::Style generalMoney{.font = fBold, .format = fmt.money, .border = xls::kAllEdges};
    generalTotals(wb, g, {amount0, amount0 + 1, amount0 + 2},
                  {total.balance, total.foreign, total.revalued}, totalRows, records, generalMoney);
    return wb.finish(fam.sheetHeader, "Realizado por KVR", true);
}

namespace {

// The general totals of a sheet in `columns`: formulas adding the group
// total cells of each column for a documents table of at most 1000 records
// (when the chain fits one formula record), the scan's sums otherwise.
void generalTotals(WorkbookSheet& wb, int row, const std::vector<int>& columns,
                   const std::vector<double>& sums, const std::vector<int>& totalRows,
                   std::uint32_t records, const xls::Style& style) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int column = columns[i];
        bool asFormula = records <= 1000;
        std::string text;
        if (asFormula) {
            for (std::size_t k = 0; k < totalRows.size(); ++k)
                text += (k ? " + " : "") + std::string("_CELL(") + std::to_string(totalRows[k]) + "," +
                        std::to_string(column) + ")";
            const auto tokens =
                xls::compileFormula(text, [](std::string_view t) { return xb::evaluate(t); });
            asFormula = !text.empty() && tokens.size() <= xls::biff2::kMaxFormulaTokens;
        }
        if (asFormula)
            wb.formula(row, column, text, style);
        else
            wb.number(row, column, sums[i], style);
    }
}

std::uint32_t walkGroups(Scan& scan, SheetRows& s) {
    dbf::Table& fac = scan.fac();
    WorkbookSheet& wb = s.wb;
    core::RowCounter &NROW1 = s.NROW1, &NFILAP = s.NFILAP, &NC13 = s.NC13, &NPAG = s.NPAG;
    bool headsDue = true, firstRecord = true, first = true;
    std::uint32_t records = 0;
    std::string grupo;
    Documento d;
    for (; !fac.eof(); fac.skip()) {
        if (firstRecord) {
            records = fac.recCount();
            firstRecord = false;
        }
        // The page check, before the record is examined.
        if (NC13 >= 50) {
            NC13 = 1;
            ++NPAG;
            ++NROW1;
            wb.pageBreak(NROW1);
            headsDue = true;
        }
        if (headsDue) {
            wb.text(NROW1, s.pagColumn, "Pag: " + xb::str(Value::number(NPAG)), {.font = s.fDetail});
            s.heads(NROW1 + 1);
            NROW1 += 2;
            NC13 += 2;
            headsDue = false;
        }
        if (!scan.current(d)) continue;

        const std::string key = scan.groupKey(d);
        const std::string& typeName = scan.typeName(d);
        const bool newGroup = first || key != grupo;
        if (newGroup) {
            if (!first) {
                NROW1 += 1;
                NC13 += 1;
                s.groupTotal(NROW1, "NROW1-1", grupo);
            }
            NROW1 += 2;
            NC13 += 2;
            if (s.docs) {
                wb.text(NROW1, 1, "DOCUMENTO: " + typeName + "  TIPO : " + d.tipo, s.bold);
            } else {
                wb.text(NROW1, 1, "Cod", s.bold);
                wb.text(NROW1, 2, " " + d.codcli + " " + d.nameText, s.bold);
            }
            NFILAP = NROW1;
            grupo = key;
            first = false;
        }
        s.total.add(d);

        NROW1 += 1;
        NC13 += 1;
        s.detail(NROW1, d, newGroup);
    }
    // The last group's total (also when no group was started).
    s.groupTotal(NROW1 + 1, "NROW1", grupo);
    NROW1 += 1;
    return records;
}

// The open-document sheet: net, paid and balance per document with its
// state, user, receipt and payment date; totals per party or type.
bool openSheet(const Params& p) {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW1("NROW1", 5), NFILAP("NFILAP", 0), NC13("NC13", 0), NPAG("NPAG", 1);
    Scan scan(p, true);
    const Family& fam = p.family;
    const bool docs = p.byDocuments;

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int fTitle = font[0], fBold = font[1], fDetail = font[2];

    WorkbookSheet wb(fam.workbook);
    if (docs)
        wb.widths({{1, 30.29}, {2, 8.86}, {3, 10.14}, {4, 10.14}, {5, 14}, {6, 14}, {7, 14},
                   {8, 2}, {9, 2}});
    else
        wb.widths({{1, 2.57}, {2, 8.86}, {3, 11.57}, {4, 11.57}, {5, 15}, {6, 15}, {7, 15},
                   {8, 1.86}, {9, 1.86}});
    wb.header({.companyColumn = 1,
               .title = fam.sheetTitle,
               .dateColumn = p.workbookDateColumn,
               .date = Value::date(xb::date::today()),
               .params = {"Fecha de Emision Desde: " + dtoc(core::slot("CRGO_I3")) + " Hasta: " +
                          dtoc(core::slot("CRGO_F3"))}},
              fTitle, fTitle, fDetail);
    std::vector<std::string> up = {"TP",    "Numero", "Fecha de", "Fecha de", "Monto",      "Monto",
                                   "Saldo", "E",      "ID",       "Comprobante", "Fecha"};
    std::vector<std::string> low = {"",   "Documento", "Emisi\xF3n", "Vencimiento", "Neto",  "Pagado",
                                    "",   "",          "US",         "D/Pago",      "D/Pago"};
    if (docs) {
        up[0] = "Codigo  Nombre";
        low[0] = fam.partyWord;
    }
    const int pagColumn = docs ? fam.pagColumnDocs : fam.pagColumnParty;

    const xls::Style centred{.font = fDetail, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style plain{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style money{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style boldMoney{.font = fBold, .format = fmt.money};
    const xls::Style bold{.font = fBold};

    SheetRows rows{.wb = wb,
                   .NROW1 = NROW1,
                   .NFILAP = NFILAP,
                   .NC13 = NC13,
                   .NPAG = NPAG,
                   .docs = docs,
                   .pagColumn = pagColumn,
                   .fDetail = fDetail,
                   .bold = bold};
    rows.heads = [&](int row) { wb.heads2(row, 1, up, low, fBold); };
    rows.groupTotal = [&](int row, const char* lastRow, const std::string& grupo) {
        wb.text(row, 3, (docs ? "TOTAL DOCUMENTO " : "TOTAL ") + grupo, bold);
        for (int c = 5; c <= 7; ++c)
            wb.formula(row, c,
                       "_SUM(NFILAP+1," + std::to_string(c) + "," + lastRow + "," + std::to_string(c) + ")",
                       boldMoney);
        rows.totalRows.push_back(row);
    };
    rows.detail = [&](int r, const Documento& d, bool) {
        if (docs)
            wb.text(r, 1, d.codcli + " " + d.nameText, plain);
        else
            wb.text(r, 1, d.tipo, centred);
        wb.text(r, 2, d.numero, centred);
        wb.text(r, 3, dtoc(d.fecha), centred);
        wb.text(r, 4, dtoc(d.fechav), centred);
        wb.number(r, 5, d.net, money);
        wb.number(r, 6, d.paid, money);
        wb.number(r, 7, d.balance, money);
        wb.text(r, 8, d.estado, plain);
        wb.text(r, 9, d.usuari, plain);
        wb.text(r, 10, d.recnum, plain);
        wb.text(r, 11, dtoc(d.fechap), plain);
    };
    const std::uint32_t records = walkGroups(scan, rows);
    const Sums& total = rows.total;
    const std::vector<int>& totalRows = rows.totalRows;
    const int g = NROW1 + 3;
    wb.text(g, 3, "TOTALES GENERAL:", bold);
    generalTotals(wb, g, {5, 6, 7}, {total.net, total.paid, total.balance}, totalRows, records,
                  {.font = fBold, .format = fmt.money, .border = xls::kAllEdges});
    return wb.finish(fam.sheetHeader, "Realizado por KVR", true);
}

}  // namespace

namespace {

// ---- the entry -----------------------------------------------------------------

// The parameters of the outputs, from the dialog's slots.
Params params() { return cutoffParams(receivables(), ORDEN.on()); }

}  // namespace

void INFVENC() {
    kit::CallFrame frame("INFVENC");
    xb::PrivateFrame vars;
    rangeSlots();
    cutoffSlots();
    ORDEN.reset();

    core::ParamDialog dlg(kTitle);
    dlg.range(core::textRange("Nro Documentos:").fixedWidth(codeWidth()));
    dlg.range(core::validatedRange("C\xF3" "digo del Cliente", EVALCLI55()).fixedWidth(codeWidth()));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n"));
    dlg.range(core::validatedRange("C\xF3" "d de Vendedor", EVALVE33()).fixedWidth(codeWidth()));
    cutoffCriteria(dlg, "Cliente");
    runDialog(dlg, ORDEN, params);
}

namespace {
const bool registered = core::registerEntry("INFVENC", INFVENC);
}  // namespace

}  // namespace accounts::vencidos
