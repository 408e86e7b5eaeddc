// INFPRO: price list of one price level and unit kind, with or without VAT,
// optionally grouped by product group or brand and ordered by code or name;
// printed with preview ("Listado de Precio") or written to "producto.xls".
// Grouped lists read the work table TEMPRODU, filled from the product table
// and indexed by group or brand.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/listing.h"
#include "core/paths.h"
#include "core/vatrate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xls/workbook.h"
#include "reports/inventory/unitkinds.h"

namespace inventory::precios {
namespace {

using xb::Value;

const char* const kTitle = "Lista de Precio";

// The order toggle (initially by name), the grouping ("&No Agrup.",
// "&Grupo", "&Marca") and the unit kind ("&Unitario", "&Agrupado",
// "&Bulto"): they keep their values while the dialog is open.
core::OrderToggle ORDEN = core::orders::codeName();
// These are kept at file scope so the radio buttons, bound by reference in INFPRO, keep their
// values while the dialog is open; INFPRO resets them to 1 each time it starts.
Value AGRUPA = Value::number(1);
Value UNIDAD = Value::number(1);

// Any value outside 1 to 3 falls back to 1 and fractions are truncated; for example, 0 or 4 give 1
// and 2.7 gives 2.
int choice(const Value& v) {
    const int c = static_cast<int>(v.num());
    return c >= 1 && c <= 3 ? c : 1;
}

// The index files of the grouped orders (data root, named with the user
// code like the table), by code and by name.
constexpr OrdenAgrupado kPorGrupo[] = {{"GRU_COD", "INV_GRUPO+INV_CODIGO"},
                                       {"GRU_NOM", "INV_GRUPO+NOMBREG"}};
constexpr OrdenAgrupado kPorMarca[] = {{"MAR_COD", "INV_CODMAR+INV_CODIGO"},
                                       {"MAR_NOM", "INV_CODMAR+NOMBREM"}};

// What one output is asked, read once.
struct Choice {
    Agrupa agrupa;
    Medida medida;
    // An empty slot becomes "A", so there is always a price level.
    std::string level;  // "A" .. "H"
    // VAT is included unless the slot reads exactly "No"; an empty slot also includes VAT.
    bool vat;
    bool byCode;
};

Choice readChoice() {
    std::string level = xb::alltrim(core::slot("CRGO_C3").str());
    if (level.empty()) level = "A";
    // choice() returns 1 to 3, so subtracting 1 indexes kMedidas from 0 to 2.
    return {static_cast<Agrupa>(choice(AGRUPA)), kMedidas[choice(UNIDAD) - 1], level,
            xb::alltrim(core::slot("CRGO_C2").str()) != "No", ORDEN.on()};
}

core::NtxWorkTable temprodu(const Choice& c) {
    // Entry 0 of each pair is the code order and entry 1 the name order; any grouping other than
    // Grupo uses the brand indexes.
    const OrdenAgrupado& o = (c.agrupa == Agrupa::Grupo ? kPorGrupo : kPorMarca)[c.byCode ? 0 : 1];
    return core::NtxWorkTable{.name = "TEMPRODU" + core::USU(),
                              .place = core::WorkPlace::Root,
                              .structure = {{"INV_CODIGO", 'C', 20, 0},
                                            {"INV_DESCRI", 'C', 45, 0},
                                            {"MEDIDA", 'C', 7, 0},
                                            {"PRECIO", 'N', 12, 2},
                                            {"INV_GRUPO", 'C', 6, 0},
                                            {"INV_CODMAR", 'C', 6, 0},
                                            {"NOMBREG", 'C', 30, 0},
                                            {"NOMBREM", 'C', 30, 0},
                                            {"INV_IMPLIC", 'N', 8, 2}},
                              .key = o.clave,
                              .indexName = o.archivo + core::USU()};
}

// A group or brand name from its catalogue (order 1); empty when the code
// is missing there. Each code is sought once per fill.
class Names {
public:
    // The catalogue is opened in order 1 when a Names is built and closed by its destructor, so
    // one Names lives for exactly one fill.
    Names(const char* alias, const char* table, const char* nameField)
        : t_(core::useTable(alias, core::BD(table), 1)), name_(t_.field(nameField)), alias_(alias) {}
    ~Names() { dbf::workspace().close(alias_); }
    // Each code is sought once; a missing code is cached as an empty name, so repeats of it are
    // not sought again.
    const Value& of(const Value& code) {
        const std::string k = code.str();
        auto it = cache_.find(k);
        if (it == cache_.end())
            it = cache_.emplace(k, t_.seek(code) ? name_.value() : Value::text("")).first;
        return it->second;
    }

private:
    dbf::Table& t_;
    dbf::Field name_;
    std::string alias_;
    std::unordered_map<std::string, Value> cache_;
};

// The source of both outputs, open under the alias INV: the product table
// in code or name order, or TEMPRODU filled and indexed for the grouping.
dbf::Table& openSource(const Choice& c) {
    auto& ws = dbf::workspace();
    // Without grouping, the product table itself is the source, in order 1 for code or 2 for name,
    // and no work table is built.
    if (c.agrupa == Agrupa::Ninguno) return core::useTable("INV", core::BD("QZINV"), c.byCode ? 1 : 2);

    const core::NtxWorkTable w = temprodu(c);
    dbf::Table& t = w.create();
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), c.byCode ? 1 : 2);
    // Only the code range is applied while filling; group, brand and name are filtered later
    // through productFilter while reading.
    core::FilterText range;
    range.addIf(!xb::empty(core::slot("CRGO_I1")),
                "ALLTRIM(INV->INV_CODIGO) >=ALLTRIM(cRgo_I1) .and. ALLTRIM(INV->INV_CODIGO) <= "
                "ALLTRIM(cRgo_F1)");
    const xb::BlockPtr inRange = range.compile();
    const bool byGroup = c.agrupa == Agrupa::Grupo;
    Names names(byGroup ? "GRU" : "MAR", byGroup ? "QZGRU" : "QZMARCA",
                byGroup ? "GRU_DESCRI" : "MAR_DESCRI");
    // The unit and price fields are picked by name from the unit kind and the level; level "B"
    // reads the INV_PVP field ending in the kind's price letter and then B.
    const dbf::Field codigo = inv.field("INV_CODIGO"), descri = inv.field("INV_DESCRI"),
                     medida = inv.field(std::string("INV_UND") + c.medida.unidad),
                     precio = inv.field(std::string("INV_PVP") + c.medida.precio + c.level),
                     grupo = inv.field("INV_GRUPO"), codmar = inv.field("INV_CODMAR"),
                     implic = inv.field("INV_IMPLIC");
    enum { CODIGO, DESCRI, MEDIDA, PRECIO, GRUPO, CODMAR, NOMBREG, NOMBREM, IMPLIC };
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    for (inv.goTop(); !inv.eof(); inv.skip()) {
        if (!core::passes(inRange)) continue;
        rows.row(xb::alltrim(codigo.raw()));
        rows.put(CODIGO, codigo.value());
        rows.put(DESCRI, descri.value());
        rows.put(MEDIDA, medida.value());
        rows.put(PRECIO, precio.value());
        rows.put(GRUPO, grupo.value());
        rows.put(CODMAR, codmar.value());
        // Only the name column of the chosen grouping is filled; the other name field stays blank.
        rows.put(byGroup ? NOMBREG : NOMBREM, names.of(byGroup ? grupo.value() : codmar.value()));
        rows.put(IMPLIC, implic.value());
    }
    // Order matters: flush the rows, close the product table, build the index, close the work
    // table, then reopen it under the alias INV so the filter texts naming INV-> and the Reader
    // work on either source.
    rows.flush();
    ws.close("INV");
    w.index();
    ws.close(w.alias());
    dbf::Table& src = core::useTable("INV", w.tablePath(), 0);
    src.setOrder(dbf::openNtxIndex(src, dbf::path::resolve(w.indexPath())));
    src.goTop();
    return src;
}

// The product filter of the dialog's ranges and name.
xb::BlockPtr productFilter() {
    // Each test is added only when its start slot is not empty; the range texts compare trimmed
    // values against the cRgo slots.
    core::FilterText f;
    f.addIf(!xb::empty(core::slot("CRGO_I1")),
            "ALLTRIM(INV->INV_CODIGO)>=ALLTRIM(cRgo_I1) .and. ALLTRIM(INV->INV_CODIGO) <= ALLTRIM(cRgo_F1)");
    f.addIf(!xb::empty(core::slot("CRGO_I2")),
            "ALLTRIM(INV->INV_GRUPO) >=ALLTRIM(cRgo_I2) .and. ALLTRIM(INV->INV_GRUPO) <= ALLTRIM(cRgo_F2)");
    f.addIf(!xb::empty(core::slot("CRGO_I3")),
            "ALLTRIM(INV->INV_CODMAR)>=ALLTRIM(cRgo_I3) .and. ALLTRIM(INV->INV_CODMAR) <= ALLTRIM(cRgo_F3)");
    // at() greater than 0 means the trimmed name text appears anywhere in the trimmed description.
    f.addIf(!xb::empty(core::slot("CRGO_C1")), "at(alltrim(cRgo_C1),alltrim(INV->INV_DESCRI))>0 ");
    return f.compile();
}

// The name of the price level (CALPVP, PVP_NOM + level), empty without one.
std::string levelName(const std::string& level) {
    // Only the first CALPVP record is read; an empty table gives an empty name.
    auto& ws = dbf::workspace();
    dbf::Table& cal = core::useTable("CALPVP", core::DIR3() + "CALPVP", 0);
    cal.goTop();
    const std::string name = cal.eof() ? std::string() : xb::cp::cp850To1252(cal.get("PVP_NOM" + level).str());
    ws.close("CALPVP");
    return name;
}

// One product of the source as both outputs read it.
struct Product {
    std::string codigo, descri, unit, groupCode, groupName;
    double price, implic;
};

class Reader {
public:
    Reader(dbf::Table& src, const Choice& c) : src_(src), c_(c) {
        // A grouped source already holds the chosen unit and price in MEDIDA and PRECIO, while the
        // product table holds them in fields named after the unit kind and level.
        const bool grouped = c.agrupa != Agrupa::Ninguno;
        codigo_ = src.field("INV_CODIGO");
        descri_ = src.field("INV_DESCRI");
        unit_ = src.field(grouped ? std::string("MEDIDA") : std::string("INV_UND") + c.medida.unidad);
        price_ = src.field(grouped ? std::string("PRECIO")
                                   : std::string("INV_PVP") + c.medida.precio + c.level);
        implic_ = src.field("INV_IMPLIC");
        if (c.agrupa == Agrupa::Grupo) {
            group_ = src.field("INV_GRUPO");
            name_ = src.field("NOMBREG");
        } else if (c.agrupa == Agrupa::Marca) {
            group_ = src.field("INV_CODMAR");
            name_ = src.field("NOMBREM");
        }
    }
    // The group code and name stay empty without grouping, so the group-change tests never print a
    // group heading.
    Product read() const {
        Product p{codigo_.str(), xb::cp::cp850To1252(descri_.str()), unit_.str(), {}, {},
                  price_.num(), implic_.num()};
        if (c_.agrupa != Agrupa::Ninguno) {
            p.groupCode = group_.str();
            p.groupName = xb::cp::cp850To1252(name_.str());
        }
        return p;
    }

private:
    dbf::Table& src_;
    const Choice& c_;
    dbf::Field codigo_, descri_, unit_, price_, implic_, group_, name_;
};

void INF() {
    kit::CallFrame frame("INF");
    const Choice c = readChoice();
    // The source must be open before productFilter is compiled and the Reader binds its fields,
    // because both refer to the table open as INV.
    dbf::Table& src = openSource(c);
    const xb::BlockPtr filter = productFilter();
    const std::string pvpNom = levelName(c.level);
    const double rate = core::TASAIVA();
    const Reader reader(src, c);

    core::Listing lst({.job = "Listado de Precio"});
    const std::string rule =
        "===== =============== ======================================================= ======= ================";
    core::ListingHeader head{
        .title = std::string(kTitle) + (c.vat ? " Incluye IVA" : " Sin IVA"),
        .date = Value::date(xb::date::today()),
        .dateColumn = 50,
        .params = {ORDEN.caption()},
        .rule = rule,
        .heads = {"  SEC CODIGO          NOMBRE DEL PRODUCTO                                     MEDIDA    PRECIO          ",
                  std::string(88, ' ') + xb::upper(pvpNom)}};
    int seq = 0;
    bool first = true;
    std::string lastGroup;
    const char* groupLabel = c.agrupa == Agrupa::Grupo ? "    Grupo:" : "    Marca:";
    // The body must skip the record itself on every call, even when the filter rejects it;
    // otherwise eof() would never become true.
    lst.paged([&] { return src.eof(); }, [&] { lst.header(head); },
              [&] {
                  if (core::passes(filter)) {
                      const Product p = reader.read();
                      // A heading is printed for the first product and at each change of code;
                      // this relies on the grouped index keeping each group's products together.
                      if (c.agrupa != Agrupa::Ninguno && (first || p.groupCode != lastGroup))
                          lst.line(groupLabel + p.groupCode + "  " + p.groupName);
                      first = false;
                      lastGroup = p.groupCode;
                      // The rate is a percentage: a price of 100 with a rate of 12 prints 112.00.
                      const double vat = c.vat ? p.price * rate / 100 : 0;
                      // The description is cut to 55 characters so the price column stays aligned
                      // with the heads.
                      lst.line(core::strWhole(++seq, 5) + " " + p.codigo + " " + xb::substr(p.descri, 1, 55) +
                               " " + p.unit + " " +
                               xb::transform(Value::number(p.price + vat), "9,999,999,999.99"));
                  }
                  src.skip();
              },
              {});
    lst.end();
    dbf::workspace().close("INV");
}

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Choice c = readChoice();
    dbf::Table& src = openSource(c);
    const xb::BlockPtr filter = productFilter();
    const std::string pvpNom = levelName(c.level);
    const double rate = core::TASAIVA();
    const Reader reader(src, c);

    // NROW1 is the next sheet row, NC13 counts the rows on the current page and NPAG is the page
    // number.
    core::RowCounter NROW1("NROW1", 4), NFILAP("NFILAP", 1), NC13("NC13", 0), NPAG("NPAG", 1);
    xls::XLSFORMAT("#,##0");
    // Of these registered formats, only the "#,##0.00" one is kept and used in the money styles.
    const int fMoney = xls::XLSFORMAT("#,##0.00");
    xls::XLSFORMAT("0.00");
    xls::XLSFORMAT("#,##0.00");
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int big = font[0], bold = font[1], small = font[2];
    core::WorkbookSheet wb("producto.xls");
    wb.widths({{1, 6.57}, {2, 11.14}, {3, 34.71}, {4, 16.29}, {5, 17.14}});
    wb.text(1, 1, core::EMPRESA(), {.font = big});
    wb.text(2, 1, std::string(kTitle) + " " + (c.vat ? "Incluye IVA" : "Sin IVA"), {.font = big});
    wb.text(3, 1, ORDEN.caption(), {.font = big});
    wb.text(2, 5, "Hora :" + xb::time(), {.font = small, .align = xls::kAlignRight});
    wb.text(3, 5, "Fecha:" + xb::date::dtoc(xb::date::today()), {.font = small, .align = xls::kAlignRight});

    const xls::Style all{.font = small, .format = fMoney, .border = xls::kAllEdges};
    const xls::Style centred{.font = small, .format = fMoney, .border = xls::kAllEdges,
                             .align = xls::kCentre};
    const xls::Style groupCell{.font = big, .border = xls::kAllEdges};
    const xls::Style groupCentred{.font = big, .border = xls::kAllEdges, .align = xls::kCentre};
    bool headsDue = true, first = true;
    std::string lastGroup;
    int seq = 0;
    for (; !src.eof(); src.skip()) {
        if (!core::passes(filter)) continue;
        const Product p = reader.read();
        // Once 47 rows have been counted, a page break goes in two rows further down, the row
        // count restarts at 1 and the heads are written again.
        if (NC13 >= 47) {
            NC13 = 1;
            ++NPAG;
            NROW1 += 2;
            wb.pageBreak(NROW1);
            headsDue = true;
        }
        if (headsDue) {
            headsDue = false;
            // The heads take three rows: the page number, then two head rows; NROW1 then moves
            // past all three.
            wb.text(NROW1, 5, "Pag: " + xb::str(NPAG.get(), 10), {.font = small, .align = xls::kAlignRight});
            wb.heads2(NROW1 + 1, 1, {"SEC.", "C\xF3" "digo", "Nombre", "Medida", "Precio"},
                      {"", "Producto", "Producto", "Producto", pvpNom}, bold);
            NROW1 += 3;
            ++NC13;
        }
        if (c.agrupa != Agrupa::Ninguno && (first || p.groupCode != lastGroup)) {
            wb.text(NROW1, 1, c.agrupa == Agrupa::Grupo ? "Grupo:" : "Marca:", groupCell);
            wb.text(NROW1, 2, p.groupCode, groupCentred);
            wb.text(NROW1, 3, p.groupName, groupCentred);
            ++NROW1;
            ++NC13;
        }
        first = false;
        lastGroup = p.groupCode;
        const double vat = c.vat ? p.price * rate / 100 : 0;
        // The product's additional tax, whatever the VAT choice.
        const double extra = p.implic != 0 ? p.price * p.implic / 100 : 0;
        // Example with VAT: a price of 100, a rate of 12 and an extra tax of 5 write 117.
        wb.number(NROW1, 1, ++seq, centred);
        wb.text(NROW1, 2, p.codigo, centred);
        wb.text(NROW1, 3, p.descri, all);
        wb.text(NROW1, 4, p.unit, centred);
        wb.number(NROW1, 5, p.price + vat + extra, all);
        ++NROW1;
        ++NC13;
    }
    dbf::workspace().close("INV");
    wb.finish("Produtos  en  Excel", "Realizado por KVR", true);
}

// Pressing the order button only toggles ORDEN; readChoice picks up the new order the next time an
// output runs.
void PERALT() { ORDEN.press(); }

void INFPRO() {
    kit::CallFrame frame("INFPRO");
    xb::PrivateFrame vars;
    // The slots are preset to blank texts of their field widths, VAT to "Si" and the level to "A".
    core::setSlot("CRGO_I1", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(10, ' ')));
    for (const char* s : {"CRGO_I2", "CRGO_F2", "CRGO_I3", "CRGO_F3"})
        core::setSlot(s, Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text("Si"));
    core::setSlot("CRGO_C3", Value::text("A"));
    // The order and both radio choices return to their first values each time the dialog opens.
    ORDEN.reset();
    AGRUPA = Value::number(1);
    UNIDAD = Value::number(1);

    core::DialogOptions o;
    o.extra = 7.5;
    o.paramsBottomAdd = 2.5;
    o.criterionBottomAdd = 1.5;
    o.countedCriteria = 6;
    core::ParamDialog dlg(kTitle, o);
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "@!", 2).widthKPlus7());
    dlg.range(core::lookupRange("C\xF3" "digo Grupo", 3, "@!", 4));
    dlg.range(core::lookupRange("C\xF3" "digo Marca", 5, "@!", 6));
    dlg.criterion(core::critField("Nombre Producto", "@!").widthFactor(2));
    dlg.criterion(core::critCombo("Incluir IVA.", {"Si", "No"}, 6.5, 8.8));
    dlg.criterion(core::critCombo("Tipo Precio", {"A", "B", "C", "D", "E", "F", "G", "H"}, 7.3, 8.8)
                      .titleOnChange("Lista de Precio : "));
    dlg.buttons({core::accept([] { INF(); }), core::exitButton(), core::rangeButton(),
                 core::criterionFirstButton(), core::workbookButton([] { EXCEL(); }),
                 core::ButtonSpec{core::ButtonRole::Order, "&Ordenar", [] { PERALT(); },
                                  core::dialog_layout::kOrderRow}});
    dlg.orderLabel(ORDEN, 95, 237, core::ButtonRole::Workbook);
    // The radios write AGRUPA and UNIDAD through references, so readChoice sees the user's last
    // click.
    dlg.radio(9, 34, {"&No Agrup.", "&Grupo", "&Marca"}, kit::ref(AGRUPA), 50, 10, "nAgrupa");
    dlg.radio(9, 2, {"&Unitario", "&Agrupado", "&Bulto"}, kit::ref(UNIDAD), 60, 10, "nUnidad");
    dlg.run();
}

// The entry is registered during static initialisation under the name INFPRO.
const bool registered = core::registerEntry("INFPRO", INFPRO);

}  // namespace
}  // namespace inventory::precios
