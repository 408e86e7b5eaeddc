// The shared steps of INFREONV and INFREON1: dialog, lookups, fill.
#include "reports/inventory/reorderby.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace inventory::reorderby {

using xb::Value;

namespace {

int todayYear() { return xb::date::toYmd(xb::date::today()).year; }

// The names the lookups took, for the heading; they live as long as the run.
std::string gWarehouseName, gSellerName, gSubgroupName, gCustomerName;

// The twelve suffixes of the month fields. Their January-to-December order is what makes the index
// MONTHS + back * 12 + month − 1 in fill land on the right field.
const char* const kMonths[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                 "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

// Fields of TABREO (0-based), then TABRE12's 48 month fields.
enum { CODIGO, VENTA, VENTA1, VENTA2, VENTA3, EXIST, GRUPO, VENTABS, VENTA1BS, VENTA2BS, VENTA3BS,
       // MONTHS is 11, the position of the first month field in TABRE12.
       MONTHS };

// The month fields follow in prefix order: VENTA0 (units of Y), VENTA1 (units of Y − 1), VENTBS0
// and VENTBS1 (the amounts). So VENTA0ENE is field 11, VENTA1ENE is 23 and VENTBS0ENE is 35.
dbf::Structure structureOf(bool months) {
    dbf::Structure s = {{"CODIGO", 'C', 20, 0},   {"VENTA", 'N', 14, 2},    {"VENTA1", 'N', 14, 2},
                        {"VENTA2", 'N', 14, 2},   {"VENTA3", 'N', 14, 2},   {"EXIST", 'N', 14, 2},
                        {"GRUPO", 'C', 6, 0},     {"VENTABS", 'N', 14, 2},  {"VENTA1BS", 'N', 14, 2},
                        {"VENTA2BS", 'N', 14, 2}, {"VENTA3BS", 'N', 14, 2}};
    if (months)
        for (const char* prefix : {"VENTA0", "VENTA1", "VENTBS0", "VENTBS1"})
            for (const char* m : kMonths) s.push_back({std::string(prefix) + m, 'N', 14, 2});
    return s;
}

// A lookup of the dialog: the validator pattern with its texts; the name of
// the record taken is kept with a leading blank.
core::ValidatorRules lookup(const char* table, const char* alias, const char* codeField,
                            const char* pickType, const char* label, const char* catalogue,
                            int pad, const char* nameField, std::string& name) {
    // The callback keeps a pointer to `name`, which is one of the namespace globals, and writes
    // the converted name there with a leading blank whenever a record is taken.
    core::ValidatorRules r;
    r.table = table;
    r.alias = alias;
    r.codeField = codeField;
    r.pickType = pickType;
    r.labelFrom = label;
    r.question = std::string("\xBF" "Desea Seleccionar del Catalogo de ") + catalogue + "?";
    r.pad = pad;
    r.blankFrom = core::ValidatorRules::Blank::Pick;
    std::string* keep = &name;
    const std::string field = nameField;
    r.taken = [keep, field](core::ValidatorRules::Taken, dbf::Table& t) {
        *keep = " " + xb::cp::cp850To1252(t.get(field).str());
    };
    return r;
}

// Copies the validator into the check, so the check does not depend on the rules object it was
// built from.
core::FieldCheck checkOf(const core::ValidatorRules& r) {
    const core::CodeValidator v(r);
    return [v](core::FieldCtx& c) { return v.check(c.slot, c.field, 1); };
}

}  // namespace

// The names come from the globals that the lookups filled during the dialog. The unit is 'B' only
// when CRGO_C6 is the text "B"; anything else, a missing slot included, gives 'U'.
Criteria readCriteria() {
    Criteria c;
    c.warehouse = xb::alltrim(core::slot("CRGO_C1").str());
    c.year = static_cast<int>(core::slot("CRGO_C2").num());
    c.seller = xb::alltrim(core::slot("CRGO_C3").str());
    c.subgroup = xb::alltrim(core::slot("CRGO_C4").str());
    c.customer = xb::alltrim(core::slot("CRGO_C5").str());
    const xb::Value u = core::slot("CRGO_C6");
    c.unit = u.isText() && u.str() == "B" ? 'B' : 'U';
    c.warehouseName = gWarehouseName;
    c.sellerName = gSellerName;
    c.subgroupName = gSubgroupName;
    c.customerName = gCustomerName;
    return c;
}

// TABRE12 adds the 48 month fields; TABREO has none. When no line passes the filters, the empty
// table is closed, a message is shown and null is returned.
dbf::Table* fill(const Criteria& c, bool months) {
    const core::NtxWorkTable w{.name = (months ? "TABRE12" : "TABREO") + core::USU(),
                               .place = core::WorkPlace::Temp,
                               .structure = structureOf(months),
                               .key = "CODIGO"};
    dbf::Table& t = w.create();
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    auto& ws = dbf::workspace();
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
    // QZCLI is opened with order 1 so that a customer can be sought by code.
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    const dbf::Field cliSub = cli.field("CLI_SUB");
    // CLI_SUB of each customer met, sought once.
    std::unordered_map<std::string, std::string> subOf;
    const core::MoveLine l(mov);
    // Record order on behalf of the date order: lines after year Y are
    // passed over; GRUPO is that of each product's last line by date.
    for (mov.goTop(); !mov.eof(); mov.skip()) {
        const xb::Ymd d = xb::date::toYmd(l.date());
        if (d.year > c.year) continue;
        // Unlike the criteria fields, each field here is trimmed before it is compared.
        if (!c.warehouse.empty() && xb::alltrim(l.almace.raw()) != c.warehouse) continue;
        if (!c.seller.empty() && xb::alltrim(l.codven.raw()) != c.seller) continue;
        if (!c.customer.empty() && xb::alltrim(l.codcli.raw()) != c.customer) continue;
        if (!c.subgroup.empty()) {
            const std::string code(l.codcli.raw());
            auto it = subOf.find(code);
            if (it == subOf.end()) {
                const bool found = cli.seek(l.codcli.value());
                it = subOf.emplace(code, found ? xb::alltrim(cliSub.raw()) : std::string()).first;
            }
            // The subgroup is matched as a prefix: a typed "01" accepts a CLI_SUB of "0102". A
            // customer not found has an empty subgroup and is left out.
            if (it->second.compare(0, c.subgroup.size(), c.subgroup) != 0) continue;
        }
        const double sign = core::salesSign(l.modulo.raw());
        // The module's sign applies both to the units and to the MOV_MTOMER amount.
        const double units = sign * l.qty(), amount = sign * l.mtomer.num();
        // back is the number of years before Y, so a line in year Y − 1 gives 1.
        const int back = c.year - d.year;
        if (!rows.row(l.code(), {static_cast<double>(l.date()), mov.recno()})) rows.put(CODIGO, l.codigo.value());
        if (back >= 0 && back <= 3) {
            rows.add(VENTA + back, units);
            rows.add(VENTABS + back, amount);
            // Only back 0 and 1 have month fields. A line in March of Y − 1 adds its units to
            // field 11 + 12 + 2 = 25 (VENTA1MAR) and its amount to field 49 (VENTBS1MAR).
            if (months && back <= 1 && d.month >= 1) {
                rows.add(MONTHS + back * 12 + d.month - 1, units);
                rows.add(MONTHS + 24 + back * 12 + d.month - 1, amount);
            }
        }
        rows.putLast(GRUPO, l.grupo.value());
        // EXIST counts only the lines that countsInStock accepts, whatever their bucket.
        if (core::countsInStock(l)) rows.add(EXIST, l.signedQty());
    }
    ws.close("MOV");
    ws.close("CLI");
    rows.flush();
    if (rows.size() == 0) {
        ws.close(w.alias());
        kit::msgList({"Informe sin movimientos Intente otro rango o criterios"});
        return nullptr;
    }
    return &w.index();
}

// Only the criteria that were filled in are listed, each followed by its looked-up name, which
// already starts with a blank: warehouse "01" named " NORTE" gives "Almacen:01 NORTE".
std::string criteriaLine(const Criteria& c) {
    std::string s = "Criterios Utilizado.: ";
    if (!c.warehouse.empty()) s += "Almacen:" + c.warehouse + c.warehouseName;
    if (!c.seller.empty()) s += "Vendedor:" + c.seller + c.sellerName;
    if (!c.subgroup.empty()) s += "Sub Grupos Clientes:" + c.subgroup + c.subgroupName;
    if (!c.customer.empty()) s += "Cliente:" + c.customer + c.customerName;
    return s + "    " + " HASTA EL A\xD1O: " + std::to_string(c.year);
}

// The names are cleared so that a previous run's names do not reach this run's heading. The slots
// start as blanks 2, 4, 4 and 8 wide.
void dialog(const char* title, bool withUnit, bool customerListWhenBlank,
            std::function<void()> exportSheet) {
    xb::PrivateFrame vars;
    gWarehouseName.clear();
    gSellerName.clear();
    gSubgroupName.clear();
    gCustomerName.clear();
    core::setSlot("CRGO_C1", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_C2", Value::number(todayYear(), 4, 0));
    core::setSlot("CRGO_C3", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_C4", Value::text(std::string(4, ' ')));
    core::setSlot("CRGO_C5", Value::text(std::string(8, ' ')));
    if (withUnit) core::setSlot("CRGO_C6", Value::text(" "));

    core::ValidatorRules almacen =
        lookup("QZALM", "ALM", "ALM_CODIGO", "ALM", "El Almacen id: ", "Alamcen", 2, "ALM_DESCRI",
               gWarehouseName);
    core::ValidatorRules vendedor =
        lookup("QZVEN", "VEN", "VEN_CODIGO", "VEN", "Cod Vendedor: ", "Vendedor", 0, "VEN_NOMBRE",
               gSellerName);
    core::ValidatorRules subgrupo =
        lookup("QZSUBGRU", "SUB", "SUB_CODIGO", "SUB", "Sub Grupo de Cliente: ",
               "Sub grupo de cliente", 0, "SUB_NOMBRE", gSubgroupName);
    core::ValidatorRules cliente =
        lookup("QZCLI", "CLI", "CLI_CODIGO", "CLI", "El iD DEL CLIENTE: ", "Cliente", 8,
               "CLI_NOMBRE", gCustomerName);
    if (!customerListWhenBlank) {
        // A blank customer stays blank; a typed code found names nobody.
        cliente.blankFrom = core::ValidatorRules::Blank::Accept;
        cliente.taken = [](core::ValidatorRules::Taken how, dbf::Table& t) {
            gCustomerName = how == core::ValidatorRules::Taken::Found
                                ? std::string()
                                : " " + xb::cp::cp850To1252(t.get("CLI_NOMBRE").str());
        };
    }

    core::DialogOptions o;
    o.extra = 9;
    o.rangeCaption = "criterio:";
    o.criterionCaption = "";
    core::ParamDialog dlg(title, o);
    // Every code criterion is checked by its own validator, which can also offer the catalogue
    // list and records the name it takes.
    dlg.criterion(core::critField("Almacen:", "999").at(20).check(checkOf(almacen)));
    dlg.criterion(core::critField("A\xF1o:", "9999").at(30).check([](core::FieldCtx& ctx) {
        const double y = ctx.slot.get().num();
        return y > 1980 && y <= todayYear();
    }));
    dlg.criterion(core::critField("Vendedor:", "").at(40).check(checkOf(vendedor)));
    dlg.criterion(core::critField("SUB_GRUPO CLIENTE:", "").at(50).check(checkOf(subgrupo)));
    dlg.criterion(core::critField("CLIENTE:", "").at(60).check(checkOf(cliente)));
    // The unit criterion accepts only "U" or "B".
    if (withUnit)
        dlg.criterion(core::critField("Unidad/Bolivares:UB", "").at(70).check(core::memberOf("UB")));
    // A copy is taken because exportSheet is moved into the accept button; both buttons run the
    // same export.
    std::function<void()> again = exportSheet;
    dlg.buttons({core::accept(std::move(exportSheet)),
                 core::workbookButton(std::move(again), "&Salida a Excel"),
                 core::exitButton("&Salir"), core::criterionFirstButton(), core::printerButton()});
    dlg.run();
}

}  // namespace inventory::reorderby
