// INFCLIV: the best customers of a date window by the amount of their sales
// documents (less the document discount), printed page by page with running
// totals, or as the workbook "cliente.xls"; and the engine the other party
// and class rankings share (infcliv.h).
#include "reports/analysis/infcliv.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/analysis/ranking.h"

namespace analysis::mejores {

using xb::Value;

namespace {

// Supplier and SupplierClass read the purchase documents (QZCOM) and the supplier file (QZPRO);
// every other member reads the sales documents (QZFAC) and the customer file (QZCLI).
bool purchases(Unit u) { return u == Unit::Supplier || u == Unit::SupplierClass; }
// For the class members, the row code is the party's class and not the party's own code. TEMPORAL
// puts the class in the code's place, and Names reads the class file under the alias "CLA".
bool byClass(Unit u) { return u == Unit::SupplierClass || u == Unit::CustomerClass; }

// The work table of the member's ranking (for INFCLGRU the second stage,
// GRUTOT; the first stage is gruCli()).
core::NtxWorkTable rankTable(Unit u) {
    // These are the amount columns that the Customer, Supplier and CustomerClass tables share.
    // VENTAS counts the documents that went into a row, so it has no decimals.
    const dbf::Structure amounts = {{"VENTA", 'N', 14, 2}, {"COSTO", 'N', 14, 2}, {"UTILID", 'N', 14, 2},
                                    {"VENTAS", 'N', 6, 0}};
    // Puts the code field first in a copy of rest, so the code is always column 0; TEMPORAL writes
    // it as column codigo = 0.
    auto with = [&](dbf::FieldSpec code, const dbf::Structure& rest) {
        dbf::Structure s = {code};
        s.insert(s.end(), rest.begin(), rest.end());
        return s;
    };
    switch (u) {
    case Unit::Customer:
        // Every ranked table is indexed on its amount column (COMPRA for SupplierClass), so
        // walking it lists the largest total first.
        return ranking::workTable("TABLA", with({"CODIGO", 'C', 8, 0}, amounts), "VENTA", true, "TABLA1");
    case Unit::Supplier:
        return ranking::workTable("TABMEJOR", with({"CODIGO", 'C', 8, 0}, amounts), "VENTA", true);
    case Unit::CustomerGroup:
        // GRUTOT has no cost or profit columns. groupTotals fills it from GRUCLI, and TEMPORAL
        // never writes to it directly.
        return ranking::workTable("GRUTOT",
                                  {{"CODIGOG", 'C', 4, 0}, {"NOMBREG", 'C', 30, 0}, {"VENTA", 'N', 14, 2},
                                   {"VENTAS", 'N', 6, 0}},
                                  "VENTA", true);
    case Unit::SupplierClass:
        // SupplierClass names its amount and count COMPRA and COMPRAS. TEMPORAL and the listings
        // pick those names by field name, not by position.
        return ranking::workTable("TABCLA23",
                                  {{"CODIGO", 'C', 8, 0}, {"COMPRA", 'N', 14, 2}, {"COSTO", 'N', 14, 2},
                                   {"UTILID", 'N', 14, 2}, {"COMPRAS", 'N', 6, 0}},
                                  "COMPRA", true);
    case Unit::CustomerClass:
        // Class codes are 4 characters, where party codes are 8.
        return ranking::workTable("TABLA99", with({"CODIGO", 'C', 4, 0}, amounts), "VENTA", true);
    }
    // Reached only for a value outside the five cases, and gives an empty work table.
    return {};
}

// This is the first stage of INFCLGRU: one row per customer with its sub-group in CODIGOG (column
// 1, the grupo column of TEMPORAL), indexed on CODIGOG so groupTotals reads customers sub-group by
// sub-group.
core::NtxWorkTable gruCli() {
    return ranking::workTable("GRUCLI",
                              {{"CODIGO", 'C', 8, 0}, {"CODIGOG", 'C', 4, 0}, {"VENTA", 'N', 14, 2},
                               {"COSTO", 'N', 14, 2}, {"UTILID", 'N', 14, 2}, {"VENTAS", 'N', 6, 0}},
                              "CODIGOG", true, "GRUCL1");
}

// The second stage of INFCLGRU: GRUCLI read through its descending
// sub-group index, one GRUTOT row per sub-group (in the order of their
// first customer row), named from QZSUBGRU. Nothing is made when GRUCLI has
// no row.
void groupTotals() {
    auto& ws = dbf::workspace();
    // index() builds the CODIGOG index on the table TEMPORAL filled and gives it back, so GRUCLI
    // is indexed here rather than in TEMPORAL.
    dbf::Table& gc = gruCli().index();
    dbf::Field gGrupo = gc.field("CODIGOG"), gVenta = gc.field("VENTA");
    struct Group {
        std::string code;
        double venta = 0;
        int count = 0;
    };
    // groups keeps the sub-groups in the order they are first met; at maps each sub-group's row
    // key to its place in groups, so a repeated code adds to the same entry.
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> at;
    for (gc.goTop(); !gc.eof(); gc.skip()) {
        const std::string code = gGrupo.str();
        auto [it, added] = at.emplace(ranking::rowKey(code), groups.size());
        if (added) groups.push_back({code});
        Group& g = groups[it->second];
        // The sum is rounded to cents after each customer, so it cannot drift away from two
        // decimals. For example, 0.10 + 0.20 is stored as 0.30.
        g.venta = xb::round(g.venta + gVenta.num(), 2);
        // count is the number of customers (GRUCLI rows) in the sub-group, not the number of
        // documents; it becomes GRUTOT's VENTAS.
        ++g.count;
    }
    // GRUCLI is closed before GRUTOT is created; gruCli() gives the same alias again.
    ws.close(gruCli().alias());
    // With no customer row, GRUTOT is never created. For that reason workbook reads it only when
    // made is true.
    if (groups.empty()) return;
    dbf::Table& sub = core::useTable("SUB", core::BD("QZSUBGRU"), 1);
    dbf::Field sNombre = sub.field("SUB_NOMBRE");
    const core::NtxWorkTable w = rankTable(Unit::CustomerGroup);
    dbf::Table& tot = w.create();
    for (const Group& g : groups) {
        tot.append();
        tot.put(0, Value::text(g.code));
        // A sub-group missing from QZSUBGRU gets a blank name; its code is still written.
        tot.put(1, Value::text(sub.seek(Value::text(g.code)) ? sNombre.str() : ""));
        tot.put(2, Value::number(g.venta));
        tot.put(3, Value::number(g.count));
    }
    tot.commit();
    ws.close("SUB");
    // Indexes GRUTOT on VENTA only after every row is committed.
    w.index();
}

// TEMPORAL and C_TABLA1: the documents of the window, each counted into its
// party's (class's) row; the work table indexed. Returns the grand total,
// and whether the ranked table has a row (INFCLGRU: whether GRUTOT was made).
double TEMPORAL(Unit u, bool& made) {
    kit::CallFrame frame("TEMPORAL");
    auto& ws = dbf::workspace();
    // For INFCLGRU the documents are first totalled per customer in GRUCLI; groupTotals then makes
    // the ranked GRUTOT from it.
    const core::NtxWorkTable w = u == Unit::CustomerGroup ? gruCli() : rankTable(u);
    dbf::Table& tab = w.create();

    // These are the window's bounds as the dialog left them; fillEmpty runs before this call.
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    // The loop below stops at the first date past the window, so it relies on FAC being read in
    // date order.
    dbf::Table& fac = core::useTable("FAC", core::BD(purchases(u) ? "QZCOM" : "QZFAC"), 3);
    dbf::Field fFecha = fac.field("FAC_FECHA"), fTipo = fac.field("FAC_TIPO"), fBruto = fac.field("FAC_BRUTO"),
               fDescue = fac.field("FAC_DESCUE"), fCosto = fac.field("FAC_COSTO"),
               fEstado = fac.field("FAC_ESTADO"), fCodcli = fac.field("FAC_CODCLI"), fNeto = fac.field("FAC_NETO"),
               fImpto = fac.field("FAC_IMPTO"), fImpotr = fac.field("FAC_IMPOTR");
    // The party file is opened only when the row key comes from the party's record (its class or
    // sub-group).
    const bool needsParty = u == Unit::CustomerGroup || byClass(u);
    dbf::Table* cli = needsParty ? &core::useTable("CLI", core::BD(purchases(u) ? "QZPRO" : "QZCLI"), 1) : nullptr;
    dbf::Field cKey;
    if (cli)
        cKey = cli->field(u == Unit::CustomerGroup ? "CLI_SUB" : u == Unit::SupplierClass ? "CLI_PROCLA" : "CLI_CLICLA");

    // Purchases per class leave out DB documents; every other member takes CR, FC and DB.
    const std::string types = u == Unit::SupplierClass ? "CR,FC" : "CR,FC,DB";
    core::WorkRows rows(tab, core::WorkRows::Mode::Buffered);
    // grupo is -1 outside INFCLGRU, so the sub-group column is written only into GRUCLI.
    const int codigo = 0, grupo = u == Unit::CustomerGroup ? 1 : -1;
    const int venta = tab.fieldIndex(u == Unit::SupplierClass ? "COMPRA" : "VENTA"),
              costo = tab.fieldIndex("COSTO"), utilid = tab.fieldIndex("UTILID"),
              ventas = tab.fieldIndex(u == Unit::SupplierClass ? "COMPRAS" : "VENTAS");
    double grand = 0;
    // Starts at the key of the window's first day. The d < from test below still skips any earlier
    // document the seek lands on.
    fac.seek(Value::text(xb::date::dtos(from)), true);
    for (; !fac.eof(); fac.skip()) {
        const xb::DayNumber d = fFecha.day();
        if (d > to) break;
        if (d < from) continue;
        const std::string_view tipo = fTipo.raw();
        // A document whose type is not found in the list is skipped.
        if (xb::at(tipo, types) == 0) continue;
        // An annulled document counts as nothing.
        if (xb::alltrim(fEstado.raw()) == "A") continue;
        // A credit note (CR) counts against the row. For example, an FC of 100 and a CR of 30
        // leave 70.
        const double sign = xb::alltrim(tipo) == "CR" ? -1 : 1;
        // Purchases per class take the net amount less both taxes; the other members take the
        // gross amount.
        double amount = u == Unit::SupplierClass ? (fNeto.num() - fImpto.num() - fImpotr.num()) * sign
                                                 : fBruto.num() * sign;
        // Only INFCLIV takes off the document discount. For example, a gross of 1000 with a
        // discount of 5 counts as 1000 - 1000*5/100 = 950.
        if (u == Unit::Customer && fDescue.num() > 0) amount -= amount * fDescue.num() / 100;
        const double cost = fCosto.num() * sign;
        // A zero amount is skipped before any row is touched, so it neither makes a row nor counts
        // in VENTAS.
        if (amount == 0) continue;
        std::string code(fCodcli.raw());
        std::string group;
        if (cli) {
            const bool found = cli->seek(Value::text(code));
            // A party that is not found falls into one row with an empty class or sub-group.
            if (byClass(u)) code = found ? cKey.str() : "";
            else group = found ? cKey.str() : "";
        }
        // Selects, or creates, the row of this code; the code is rewritten on each document, and
        // the amounts are added to it.
        rows.row(ranking::rowKey(code));
        rows.put(codigo, Value::text(code));
        if (grupo >= 0) rows.put(grupo, Value::text(group));
        rows.add(venta, amount);
        rows.add(costo, cost);
        rows.add(utilid, amount - cost);
        // Adds one per counted document, so VENTAS is the number of documents in the row.
        rows.add(ventas, 1);
        // grand is the sum of every counted amount, CR included with its sign. It is the 100% that
        // each row's share is measured against.
        grand += amount;
    }
    // Buffered rows are written out before the document files are closed and the table is indexed.
    rows.flush();
    ws.close("FAC");
    if (cli) ws.close("CLI");
    // For INFCLGRU this matches whether groupTotals finds any group, because it reads the same
    // GRUCLI rows.
    made = rows.size() > 0;
    if (u == Unit::CustomerGroup) {
        // groupTotals indexes and closes GRUCLI itself and indexes GRUTOT, so w is not indexed
        // here.
        groupTotals();
        return grand;
    }
    w.index();
    return grand;
}

// The name of a ranked row's code: the party's name or the class's (first
// 25 characters), converted from CP850.
class Names {
public:
    // CustomerGroup has no file here; its names come from GRUTOT's NOMBREG. of() then gives "".
    explicit Names(Unit u) : u_(u) {
        const char* file = u == Unit::Customer ? "QZCLI" : u == Unit::Supplier ? "QZPRO"
                         : u == Unit::SupplierClass ? "QZPROCLA" : u == Unit::CustomerClass ? "QZCLICLA" : "";
        if (*file == 0) return;
        alias_ = byClass(u) ? "CLA" : "CLI";
        t_ = &core::useTable(alias_, core::BD(file), 1);
        name_ = t_->field(u == Unit::SupplierClass ? "PRO_CLANOM" : u == Unit::CustomerClass ? "CLI_CLANOM" : "CLI_NOMBRE");
    }
    ~Names() {
        // The name file stays open for the object's lifetime and is closed under the alias it was
        // opened with.
        if (t_) dbf::workspace().close(alias_);
    }
    std::string of(const std::string& code) const {
        if (!t_) return "";
        const bool found = t_->seek(Value::text(code));
        // An unknown code gives blanks of the field's width, so the listing's columns stay
        // aligned.
        std::string n = found ? std::string(name_.raw()) : std::string(name_.info().length, ' ');
        if (byClass(u_)) n = xb::left(n, 25);
        return xb::cp::cp850To1252(n);
    }

private:
    Unit u_;
    std::string alias_;
    dbf::Table* t_ = nullptr;
    dbf::Field name_;
};

// This is the number of rows to list, from the "Mejores Clientes:" row. The dialog resets it to 0,
// and members without that row keep 0.
int topN() { return static_cast<int>(core::slot("CRGO_C1").num()); }

struct Texts {
    std::string job, title, heads, totals;
};

// Only INFMEJP gets the purchase texts; every other member that prints through pagedListing gets
// the customer texts.
Texts listingTexts(Unit u) {
    if (u == Unit::Supplier)
        return {" COMPRAS  ", "Mejores Proveedores.",
                "   SEC CODIGO   NOMBRE DEL PROVEEDOR                            COMPRAS BS   % TOTAL ",
                "  TOTAL COMPRA ESTA LISTA:  "};
    return {" Ventas  ", "Mejores Clientes.",
            "   SEC CODIGO   NOMBRE DEL CLIENTE.                             VENTAS BS   % TOTAL ",
            "  TOTAL VENTAS ESTA LISTA:  "};
}

// INF of INFCLIV and INFMEJP: pages while rows remain, running totals at
// the foot of every page.
void pagedListing(Unit u, double grand) {
    auto& ws = dbf::workspace();
    const core::NtxWorkTable w = rankTable(u);
    // TEMPORAL left the indexed work table open; it is reached here by its alias.
    dbf::Table& tab = ws.area(w.alias());
    dbf::Field tCodigo = tab.field("CODIGO"), tVenta = tab.field("VENTA");
    Names names(u);
    const Texts tx = listingTexts(u);
    core::ListingOptions o{.job = tx.job};
    o.fonts("MS MINCHO", -10);
    core::Listing lst(o);
    // Walks the table in index order, largest first, up to topN() rows, and numbers each row in
    // seq().
    ranking::Walk walk(tab, topN());
    double sum = 0, shares = 0;
    // The four callbacks passed here are the end test, the page head, one row, and the page foot.
    lst.paged([&] { return walk.done(); },
              [&] {
                  lst.sayAt(0, core::EMPRESA(), true);
                  lst.sayAt(55, "Fecha:" + xb::date::dtoc(xb::date::today()));
                  lst.advance();
                  lst.sayAt(55, "Hora :" + xb::time());
                  lst.advance();
                  lst.line(tx.title, true);
                  lst.line("Pagina " + xb::str(lst.page(), 10, 0));
                  lst.advance();
                  lst.line(ranking::windowLine());
                  lst.sayAtPixel(780, "  DETALLE DEL REPORTES  ", lst.normal());
                  lst.advance(2);
                  lst.sayAt(0, tx.heads, lst.underline());
                  lst.advance();
              },
              [&] {
                  const std::string code(tCodigo.raw());
                  // This is the row's share of the window's total, the grand from TEMPORAL.
                  const double s = ranking::share(tVenta.num(), grand);
                  lst.line(" " + core::strWhole(walk.seq(), 5) + " " + code + " " + names.of(code) + " " +
                           xb::transform(Value::number(tVenta.num()), "9,999,999,999.99") + " " +
                           xb::transform(Value::number(s), "9,999.99"));
                  // sum and shares are never reset, so each page foot shows the running totals up
                  // to that page.
                  sum += tVenta.num();
                  shares += s;
                  walk.next();
              },
              [&] {
                  lst.line(xb::space(31) + tx.totals + xb::transform(Value::number(sum), "999,999,999.99") +
                           "  " + xb::transform(Value::number(shares), "9999.99") + xb::space(8));
                  lst.sayAt(0, xb::space(115), lst.underline());
                  lst.advance();
              });
    lst.end();
    // The work table is closed only after the listing has ended.
    ws.close(w.alias());
}

// INF of INFCOMPC: one page (rows past its bound carried onto further
// pages), the grand total under the list.
void classListing(double grand) {
    auto& ws = dbf::workspace();
    const core::NtxWorkTable w = rankTable(Unit::SupplierClass);
    dbf::Table& tab = ws.area(w.alias());
    dbf::Field tCodigo = tab.field("CODIGO"), tCompra = tab.field("COMPRA");
    Names names(Unit::SupplierClass);
    // Prints on a legal page; per this function's comment, rows past its bound are carried onto
    // further pages.
    core::ListingOptions o{.job = " COMPRAS  ", .legal = true, .carry = true};
    o.normal = {"COURIER NEW", -8, false};
    o.bold = {"COURIER NEW", -9, true};
    o.underline = {"COURIER NEW", -9, false, true};
    core::Listing lst(o);
    // A bound of 0 walks every class row; INFCOMPC has no top-N criterion.
    ranking::Walk walk(tab, 0);
    double sum = 0, shares = 0;
    ranking::onePage(
        lst, [&] { return walk.done(); },
        [&] {
            lst.line(core::EMPRESA(), true);
            lst.sayAt(55, "Fecha:" + xb::date::dtoc(xb::date::today()));
            lst.advance();
            lst.line("COMPRAS POR CLASIFICACION", true);
            lst.sayAt(55, "Hora :" + xb::time());
            lst.advance();
            lst.line("Pagina " + xb::str(lst.page(), 10, 0));
            lst.advance();
            lst.line(ranking::windowLine());
            lst.advance(2);
            lst.sayAtPixel(780, "  DETALLE DEL REPORTES  ", lst.normal());
            lst.advance(2);
            lst.sayAtPixel(4, "   NRO CODIGO  CLASIFICACION CLI.      COMPRAS  % TOTALES ", lst.underline());
            lst.advance(2);
        },
        [&] {
            const std::string code(tCodigo.raw());
            const double s = ranking::share(tCompra.num(), grand);
            lst.line(" " + core::strWhole(walk.seq(), 5) + " " + code + " " + names.of(code) + " " +
                     xb::str(tCompra.num(), 12, 2) + " " + xb::str(s, 5, 2));
            sum += tCompra.num();
            shares += s;
            walk.next();
        },
        [&] {
            lst.line(xb::space(10) + "TOTAL COMPRAS ESTA LISTA:    " + xb::str(sum, 14, 2) + " " +
                     xb::str(shares, 7, 2) + xb::space(8));
            lst.sayAt(0, xb::space(57), lst.underline());
            lst.advance();
            // Under the list's own total comes the whole window's total, always shown as 100.00%.
            lst.line("            TOTALES : COMPRAS GENERALES " +
                     xb::transform(Value::number(grand), "999,999,999.99") + " 100.00%");
        });
    lst.end();
    ws.close(w.alias());
}

struct SheetTexts {
    std::string file, title, nameHead, amountHead, pageHeader, credit;
    bool gridlines = false;
};

// Only the two class members turn gridlines on when the page is finished.
SheetTexts sheetTexts(Unit u) {
    switch (u) {
    case Unit::Customer:
        return {"cliente.xls", "VENTAS DE LOS MEJORES CLIENTES", "NOMBRE CLIENTE", "VENTAS",
                "&CMejores Clientes en  Excel&", "Realizado por KVR", false};
    case Unit::Supplier:
        return {"Proveem.xls", "COMPRAS DE LOS MEJORES PROVEEDORES", "NOMBRE PROVEEDOR", "COMPRAS",
                "&CMejores Proveedores en  Excel&", "Realizado por KVR", false};
    case Unit::CustomerGroup:
        return {"GRUPOCL.xls", "VENTAS DE LOS MEJORES CLIENTES", "NOMBRE GRUPO", "VENTAS",
                "&CMejores Clientes en  Excel&", "Realizado por KVR", false};
    case Unit::SupplierClass:
        return {"Pclasi.xls", "COMPRAS POR CLASIFICACION", "CLASIFICACION", "COMPRAS",
                "&CMejores en Clasificacion en  Excel&", "Realizado por Qzx", true};
    case Unit::CustomerClass:
        return {"clasific.xls", "VENTAS POR CLASIFICACION", "CLASIFICACION", "VENTAS",
                "&CMejores en Clasificacion en  Excel&", "Realizado por KVR", true};
    }
    return {};
}

// EXCEL: the ranked rows, their sums as formulas, the grand total and 100.
void workbook(Unit u, double grand, bool made) {
    kit::CallFrame frame("EXCEL");
    auto& ws = dbf::workspace();
    const SheetTexts tx = sheetTexts(u);
    const core::UsualFormats fmt = core::registerUsualFormats();
    // Every member except INFCLAV also registers this number format.
    if (u != Unit::CustomerClass) xls::XLSFORMAT("#,##0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::E);
    const int f1 = font[0], f2 = font[1], f3 = font[2], f4 = font[3];
    // The formulas below name nrow and NC13, so these counters must carry exactly these names.
    core::RowCounter NROW("NROW", 0), NC13("NC13", 0);

    // INFCLGRU without sales in the window: the sheet is completed (heads,
    // zero totals) and nothing is opened.
    const bool open = u != Unit::CustomerGroup || made;
    // INFCLGRU with no sales still writes the heads and the zero totals; false is passed so the
    // workbook is not opened.
    core::WorkbookSheet wb(tx.file, open);
    wb.widths({{1, 1}, {2, 5.29}, {3, 10.86}, {4, 31.86}, {5, 16.43}, {6, 16.43}});
    wb.text(1, 2, core::EMPRESA(), {.font = f1});
    wb.text(1, 6, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = f3});
    wb.text(2, 2, tx.title, {.font = f2});
    wb.text(2, 6, "Hora :" + xb::time(), {.font = f3});
    wb.text(3, 2, ranking::windowLine(), {.font = f4});
    wb.text(3, 5, "Detalle Reporte", {.font = f1});
    const std::vector<std::string> heads = {"SEC.", "CODIGO", tx.nameHead, tx.amountHead, "% TOTALES"};
    for (int i = 0; i < 5; ++i)
        wb.text(4, 2 + i, heads[i], {.font = f2, .border = core::kHeadUpper, .align = xls::kCentre});
    // Data rows start at row 5, under the heads in row 4. NC13 counts them, and it also places the
    // totals row.
    NROW = 5;
    NC13 = 0;

    const xls::Style detail{.font = f3, .border = xls::kAllEdges};
    const xls::Style money{.font = f3, .format = fmt.money, .border = xls::kAllEdges};
    // GRUTOT exists only when made is true, so it is not touched for an empty INFCLGRU.
    if (made || u != Unit::CustomerGroup) {
        const core::NtxWorkTable w = rankTable(u);
        dbf::Table& tab = ws.area(w.alias());
        const bool group = u == Unit::CustomerGroup;
        dbf::Field tCodigo = tab.field(group ? "CODIGOG" : "CODIGO"),
                   tVenta = tab.field(u == Unit::SupplierClass ? "COMPRA" : "VENTA"),
                   tNombre = group ? tab.field("NOMBREG") : dbf::Field();
        Names names(u);
        for (ranking::Walk walk(tab, topN()); !walk.done(); walk.next()) {
            const int r = NROW + NC13;
            const std::string code(tCodigo.raw());
            wb.text(r, 2, core::strWhole(walk.seq(), 5), detail);
            wb.text(r, 3, code, money);
            // Sub-groups use the name stored in GRUTOT; the others look it up and cut it to 25
            // characters.
            wb.text(r, 4, group ? xb::cp::cp850To1252(tNombre.raw()) : xb::left(names.of(code), 25), money);
            wb.number(r, 5, tVenta.num(), money);
            wb.number(r, 6, ranking::share(tVenta.num(), grand), money);
            ++NC13;
        }
        ws.close(w.alias());
    }
    const int r = NROW + NC13;
    const xls::Style label{.font = f2, .border = xls::kAllEdges};
    const xls::Style sum{.font = f4, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(r, 4, "TOTALES ESTA LISTA:", label);
    // This sums rows 5 through the last data row. For example, with 3 rows NC13 is 3, the totals
    // land on row 8, and the formula covers rows 5 to 7.
    wb.formula(r, 5, "_SUM(5,5,nrow+NC13-1,5)", sum);
    wb.formula(r, 6, "_SUM(5,6,nrow+NC13-1,6)", sum);
    // The window's grand total goes two rows below the list's totals, so the list's sum and the
    // window's total can differ when only the top N are shown.
    wb.text(r + 2, 4, "TOTALES GENERAL:", label);
    wb.number(r + 2, 5, grand, money);
    wb.number(r + 2, 6, 100, money);
    wb.finishPage(tx.pageHeader, tx.credit, tx.gridlines);
}

// Fills in any window date left empty, so TEMPORAL has bounds to read.
void fillEmpty() { core::fillEmptyDates(1, core::MonthOf::Today); }

// INFCOMPC prints its one-page class listing; every other member prints the paged ranking.
void INF(const Member& m) {
    kit::CallFrame frame("INF");
    fillEmpty();
    bool made = false;
    const double grand = TEMPORAL(m.unit, made);
    if (m.unit == Unit::SupplierClass)
        classListing(grand);
    else
        pagedListing(m.unit, grand);
}

// The work table is rebuilt on each call, so the workbook reflects the dialog's current window.
void EXCEL(const Member& m) {
    fillEmpty();
    bool made = false;
    const double grand = TEMPORAL(m.unit, made);
    workbook(m.unit, grand, made);
}

}  // namespace

// Window and count slots are reset each time the dialog opens, so earlier values do not carry
// over.
void dialog(const Member& m) {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::number(0));
    core::DialogOptions o;
    o.extra = 9;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(m.title, o);
    dlg.range(core::dateRange("Fecha:"));
    // Without a criterion label no count row is shown, and CRGO_C1 stays 0.
    if (!m.critLabel.empty()) dlg.criterion(core::critField(m.critLabel, "999"));
    // "&Aceptar" prints for the members marked printed and writes the workbook for the others; the
    // Excel button always writes the workbook.
    auto accept = [m] {
        if (m.printed) INF(m); else EXCEL(m);
    };
    dlg.buttons({core::accept(accept), core::exitButton(), core::rangeButton(),
                 core::workbookButton([m] { EXCEL(m); }, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

void INFCLIV() {
    kit::CallFrame frame("INFCLIV");
    xb::PrivateFrame vars;
    dialog({.unit = Unit::Customer, .title = "Listado de los mejores Cliente en Venta",
            .critLabel = "Mejores Clientes:", .printed = true});
}

namespace {
// Registers the entry under its name at static initialisation.
const bool registered = core::registerEntry("INFCLIV", INFCLIV);
}  // namespace

}  // namespace analysis::mejores
