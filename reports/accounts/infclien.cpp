// INFCLIEN: the customer directory, by name or by code, selected by code,
// seller, date, name, area code, phone, zone, zone code, address and class;
// printed with preview or written to "CLIENTE.XLS".
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "platform/dbf/table.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/accounts/directory.h"

namespace accounts::clien {

using xb::Value;
namespace dir = accounts::directory;

namespace {

// false "Ordenado Por Nombre." (order 2), true "Ordenado por Codigo" (order 1).
core::OrderToggle LORDEN = core::orders::codeNameDot();

// Same build-once static as the payee directory: seven widths and seven heading pairs, with cells
// returning six values and none for "SEC.".
const dir::Directory& customers() {
    static const dir::Directory d = [] {
        dir::Directory d;
        d.table = "QZCLI";
        d.alias = "CLI";
        d.job = "Listado de Clientes";
        d.title = "Listado de Cliente";
        d.rule = "===== ========  ======================================== =============== "
                 "=============== ================== ============";
        d.head = "  SEC   CODIGO  NOMBRE   DEL   CLIENTE                   RIF             NIT   "
                 "          TELEFONO 01        TELEFONO  02 ";
        // The area code is printed in parentheses between the CLI_PORIVA value and the two phones.
        // CLI_PORIVA goes through xb::str, while the other fields use the value's own str().
        d.line = [](dbf::Table& t, int seq) {
            return core::strWhole(seq, 5) + " " + t.get("CLI_CODIGO").str() + "  " +
                   dir::shown(t.get("CLI_NOMBRE")) + " " + t.get("CLI_RIF").str() + " " +
                   xb::str(t.get("CLI_PORIVA")) + " (" + t.get("CLI_AREA").str() + ") " +
                   t.get("CLI_TEL1").str() + "  " + t.get("CLI_TEL2").str() + " ";
        };
        d.workbook = "CLIENTE.XLS";
        d.sheetTitle = "Listado de Cliente";
        d.sheetHeader = "Clientes en  Excel";
        d.widths = {3.14, 9.14, 37, 10.71, 13.14, 11.43, 12.71};
        d.rightColumn = 7;
        d.up = {"SEC.", "C\xF3" "digo", "Nombre", "RIF", "Numero", "Numero", "% ALICUOTA"};
        d.low = {"", "Cliente", "Cliente", "", "Telefono (1)", "Telefono (2)", ""};
        // The area code and first phone share one text cell, "( area )phone". That leaves six
        // values, which follow the headings after "SEC.": code, name, RIF, phone 1, phone 2, "%
        // ALICUOTA".
        d.cells = [](dbf::Table& t) {
            return std::vector<Value>{
                t.get("CLI_CODIGO"), Value::text(dir::shown(t.get("CLI_NOMBRE"))), t.get("CLI_RIF"),
                Value::text("( " + t.get("CLI_AREA").str() + " )" + t.get("CLI_TEL1").str()),
                t.get("CLI_TEL2"), t.get("CLI_PORIVA")};
        };
        return d;
    }();
    return d;
}

// The run: a phone fragment beginning with "S" asks for name order whatever
// the toggle; the filter of the filled parameters.
dir::Run run() {
    // Code order only when the toggle is on and the phone slot does not begin with "S". Toggle on
    // with CRGO_C3 "S1    ": left 1 is "S", so name order. Toggle on with six blanks: left 1 is "
    // ", so code order. Toggle off: name order in every case.
    dir::Run r;
    r.byCode = LORDEN.on() && xb::left(core::slot("CRGO_C3").str(), 1) != "S";
    r.orderText = LORDEN.caption();
    core::FilterText& f = r.filter;
    // The code range compares trimmed codes, so that an empty "to" bound
    // sets no upper limit (as the other code ranges do).
    f.codeRange("CLI->CLI_CODIGO", 1);
    // The number picks the CRGO_I/F pair: 2 is the seller code pair and 3 the date pair, which
    // INFCLIEN fills with empty dates.
    f.codeRange("CLI->CLI_CODVEN", 2);
    f.dateRange("CLI->CLI_FCHNAC", 3);
    // For criterion n, slotCrit gives the slot's name. When that slot holds a non-blank value, the
    // filter gains " ALLTRIM(name) $ field", the xBase substring test: it is true when the trimmed
    // typed text occurs inside the field. The expression names the slot rather than copying its
    // value.
    auto contains = [&](int n, const std::string& field) {
        const std::string s = core::slotCrit(n);
        f.addIf(!xb::empty(core::slot(s)),
                " ALLTRIM(" + core::mixedCase(s) + ") $ " + field);
    };
    // The name criterion uses nameContains rather than the lambda. Criterion 4, the month combo,
    // adds nothing to this filter.
    f.nameContains("CLI->CLI_NOMBRE", 1);
    contains(2, "CLI->CLI_AREA");
    contains(3, "CLI->CLI_TEL1");
    contains(5, "CLI->CLI_ZONA");
    contains(6, "CLI->CLI_CODZON");
    // The zone and the four address lines are joined, trimmed and upper-cased, so that text typed
    // under the "@!" picture, which is upper case, can match.
    contains(7, "UPPER(ALLTRIM(CLI->CLI_ZONA + CLI->CLI_DIR1 + CLI->CLI_DIR2 + CLI->CLI_DIR3 + "
                "CLI->CLI_DIR4))");
    contains(8, "CLI->CLI_CLICLA");
    return r;
}

core::FieldCheck EVALCLI() { return core::CodeValidator(dir::customerRules()).fieldCheck(); }

// EVAL_CRITERIO(1): the class; EVAL_CRITERIO(2): the zone code.
core::FieldCheck EVAL_CRITERIO(int n) {
    // Any n other than 1 gets the zone rules.
    return core::CodeValidator(n == 1 ? dir::classRules() : dir::zoneRules()).fieldCheck();
}

}  // namespace

// Each call refills every CRGO slot with a blank value of fixed width, so a run does not start
// from the previous run's entries. The length of each blank text sets the length of that slot's
// value: 8 for the code pair, 6 for the seller pair, 35 for the name.
void INFCLIEN() {
    kit::CallFrame frame("INFCLIEN");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_I2", Value::text(std::string(6, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(6, ' ')));
    core::setSlot("CRGO_I3", Value::emptyDate());
    core::setSlot("CRGO_F3", Value::emptyDate());
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(15, ' ')));
    // CRGO_C3 is the phone criterion. run() reads it both for the "S" order test and for the
    // CLI_TEL1 filter.
    core::setSlot("CRGO_C3", Value::text(std::string(6, ' ')));
    core::setSlot("CRGO_C4", Value::text("Todos (*) "));
    core::setSlot("CRGO_C5", Value::text(std::string(20, ' ')));
    core::setSlot("CRGO_C6", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_C7", Value::text(std::string(40, ' ')));
    core::setSlot("CRGO_C8", Value::text(std::string(6, ' ')));
    LORDEN.reset();

    core::ParamDialog dlg("Listado de Clientes", {.extra = 7.5});
    dlg.range(core::validatedRange("C\xF3" "digo del Cliente", EVALCLI()).widthKPlus7());
    dlg.range(core::textRange("C\xF3" "digo del Vendedor"));
    dlg.range(core::dateRange("Fecha de Emisi\xF3n").widthFactor(1));
    dlg.criterion(core::critField("Nombre del Cliente $", "@!").widthFactor(1.2));
    dlg.criterion(core::critField("Codigo Areas $", "@!").widthLimit(4));
    dlg.criterion(core::critField("Telefono 01 $", "@!"));
    dlg.criterion(core::critCombo("Mes de Ingreso",
                                  {"Todos (*)", "Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                   "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre",
                                   "Diciembre"},
                                  7.8, 8.8)
                      .listSize(40, 60)
                      .titleOnChange("Listado de Cliente Nacidos en: "));
    dlg.criterion(core::critField("Zona $", "@!"));
    // The zone code is checked against the zone rules (EVAL_CRITERIO(2)) and the class below
    // against the class rules (EVAL_CRITERIO(1)).
    dlg.criterion(core::critField("Cod Zona $", "").check(EVAL_CRITERIO(2)));
    dlg.criterion(core::critField("Zona + Direccion $", "@!").widthLimit(20));
    dlg.criterion(core::critField("Cod Clasificaci\xF3n $", "").check(EVAL_CRITERIO(1)));
    // run is passed without being called, so the slots and the toggle are read whenever runDialog
    // calls it, not here.
    dir::runDialog(dlg, customers(), LORDEN, run);
}

namespace {
// Registers INFCLIEN under its name during static initialisation; the flag is not read.
const bool registered = core::registerEntry("INFCLIEN", INFCLIEN);
}  // namespace

}  // namespace accounts::clien
