// INFPROVE: the supplier directory, by name or by code, selected by code,
// name, area code and phone; printed with preview or written to
// "Provee.XLS".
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

namespace accounts::prove {

using xb::Value;
namespace dir = accounts::directory;

namespace {

core::OrderToggle LORDEN = core::orders::codeNameDot();

// The directory description is built once, on the first call, and shared by every later run.
const dir::Directory& suppliers() {
    static const dir::Directory d = [] {
        dir::Directory d;
        d.table = "QZPRO";
        d.alias = "PRO";
        d.job = "Listado de Proveedors";
        d.title = "Listado de Proveedor";
        d.rule = "===== ========  ======================================== =============== "
                 "=============== ================== ============";
        d.head = "  SEC   CODIGO  NOMBRE   DEL   Proveedor                   RIF             NIT "
                 "            TELEFONO 01        TELEFONO  02 ";
        // The NIT stands where the customer list prints the VAT percentage.
        d.line = [](dbf::Table& t, int seq) {
            // QZPRO rows are read through fields named CLI_. Each line starts with the sequence
            // number right-aligned in 5 characters.
            return core::strWhole(seq, 5) + " " + t.get("CLI_CODIGO").str() + "  " +
                   dir::shown(t.get("CLI_NOMBRE")) + " " + t.get("CLI_RIF").str() + " " +
                   t.get("CLI_NIT").str() + " (" + t.get("CLI_AREA").str() + ") " +
                   t.get("CLI_TEL1").str() + "  " + t.get("CLI_TEL2").str() + " ";
        };
        d.workbook = "Provee.XLS";
        d.sheetTitle = "Listado de Proveedor";
        d.sheetHeader = "Proveedors en  Excel";
        d.widths = {3.43, 10, 36.86, 9.57, 9.57, 13.71, 13.71};
        d.rightColumn = 7;
        d.up = {"SEC.", "C\xF3" "digo", "Nombre", "RIF", "NIT", "Numero", "Numero"};
        d.low = {"", "Proveedor", "Proveedor", "", "", "Telefono (1)", "Telefono (2)"};
        // In the workbook, the area code and the first phone are joined into one cell, for example
        // "( 0212 )5551234".
        d.cells = [](dbf::Table& t) {
            return std::vector<Value>{
                t.get("CLI_CODIGO"), Value::text(dir::shown(t.get("CLI_NOMBRE"))), t.get("CLI_RIF"),
                t.get("CLI_NIT"),
                Value::text("( " + t.get("CLI_AREA").str() + " )" + t.get("CLI_TEL1").str()),
                t.get("CLI_TEL2")};
        };
        return d;
    }();
    return d;
}

dir::Run run() {
    dir::Run r;
    r.byCode = LORDEN.on() && xb::left(core::slot("CRGO_C3").str(), 1) != "S";
    r.orderText = LORDEN.caption();
    core::FilterText& f = r.filter;
    // The code range compares trimmed codes, so that an empty "to" bound
    // sets no upper limit (as the other code ranges do).
    f.codeRange("PRO->CLI_CODIGO", 1);
    // The name criterion is a substring test on the supplier name, added only when that field is
    // filled.
    f.nameContains("PRO->CLI_NOMBRE", 1);
    // The area and phone criteria compare their trimmed text as a substring of the field, and are
    // added only when not blank.
    f.addIf(!xb::empty(core::slot("CRGO_C2")), " ALLTRIM(cRgo_C2) $ PRO->CLI_AREA");
    f.addIf(!xb::empty(core::slot("CRGO_C3")), " ALLTRIM(cRgo_C3) $ PRO->CLI_TEL1");
    return r;
}

}  // namespace

void INFPROVE() {
    kit::CallFrame frame("INFPROVE");
    xb::PrivateFrame vars;
    // Blank slots, padded to each field's width, make every range and criterion start empty, so no
    // condition is added to the filter.
    core::setSlot("CRGO_I1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_C3", Value::text(std::string(6, ' ')));
    LORDEN.reset();

    core::ParamDialog dlg("Listado de Proveedors", {.extra = 7.5});
    dlg.range(core::lookupRange("C\xF3" "digo del Proveedor", 10).widthKPlus7());
    dlg.criterion(core::critField("Nombre del Proveedor $", "@!").widthFactor(1.2));
    dlg.criterion(core::critField("Codigo Areas $", "@!").widthLimit(4));
    dlg.criterion(core::critField("Telefono 01 $", "@!"));
    // The shared directory dialog takes run as a function, so the filter and order are rebuilt
    // from the slots each time a button is pressed.
    dir::runDialog(dlg, suppliers(), LORDEN, run);
}

namespace {
// Registers INFPROVE under its name during static initialisation.
const bool registered = core::registerEntry("INFPROVE", INFPROVE);
}  // namespace

}  // namespace accounts::prove
