// INFBEN: the payee directory, by name or by code, selected by code and
// name; printed with preview or written to "Ben.XLS".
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

namespace accounts::ben {

using xb::Value;
namespace dir = accounts::directory;

namespace {

core::OrderToggle LORDEN = core::orders::codeDescription();

const dir::Directory& payees() {
    static const dir::Directory d = [] {
        dir::Directory d;
        d.table = "QZBEN";
        d.alias = "BEN";
        d.job = "Listado de Beneficiario";
        d.title = "Listado de Beneficiarios";
        d.rule = "===== ======== ============ =================================== "
                 "======================================== ================== ";
        d.head = "  SEC   CODIGO   C.I / RIF              NOMBRE DEL BENEFICIARIO       DIRECCION DEL "
                 "BENEFICIARIO              TELEFONO   ";
        d.line = [](dbf::Table& t, int seq) {
            return xb::str(seq, 5, 0) + " " + t.get("BEN_CODIGO").str() + " " + t.get("BEN_RIF").str() +
                   " " + dir::shown(t.get("BEN_NOMBRE")) + " " + dir::shown(t.get("BEN_DIREC1")) + " " +
                   t.get("BEN_TELEFO").str() + " ";
        };
        d.workbook = "Ben.XLS";
        d.sheetTitle = "Listado de Beneficiario";
        d.sheetHeader = "Lista de Beneficiarios en  Excel";
        d.widths = {3.14, 10.29, 10.86, 30.86, 25, 17.14};
        d.rightColumn = 6;
        d.up = {"SEC.", "C\xF3" "digo", "Cedula/RIF", "Nombre", "Direccion ", "Telefono"};
        d.low = {"", "Beneficiario", "Beneficiario", "Beneficiario", "Beneficiario", "Beneficiario"};
        d.cells = [](dbf::Table& t) {
            return std::vector<Value>{t.get("BEN_CODIGO"), t.get("BEN_RIF"),
                                      Value::text(dir::shown(t.get("BEN_NOMBRE"))),
                                      Value::text(dir::shown(t.get("BEN_DIREC1"))), t.get("BEN_TELEFO")};
        };
        return d;
    }();
    return d;
}

// The order follows the toggle alone: this dialog has no third criterion.
dir::Run run() {
    dir::Run r;
    r.byCode = LORDEN.on();
    r.orderText = LORDEN.caption();
    // The code range compares trimmed codes, so that an empty "to" bound
    // sets no upper limit (as the other code ranges do).
    r.filter.codeRange("BEN->BEN_CODIGO", 1);
    r.filter.addIf(!xb::empty(core::slot("CRGO_C1")), " ALLTRIM(cRgo_C1) $ UPPER(BEN->BEN_NOMBRE)");
    return r;
}

void PERALT() { LORDEN.press(); }

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    dir::INF(payees(), run());
}

bool EXCEL() { return dir::EXCEL(payees(), run()); }

core::FieldCheck EVALBEN() { return core::CodeValidator(dir::payeeRules()).fieldCheck(); }

}  // namespace

void INFBEN() {
    kit::CallFrame frame("INFBEN");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    LORDEN.reset();

    core::ParamDialog dlg("Listado de Beneficiarios", {.extra = 9.5});
    dlg.range(core::validatedRange("C\xF3" "digo Beneficiarios", EVALBEN()).widthKPlus7());
    dlg.criterion(core::critField("Nombre Beneficiarios $", "@!").widthFactor(1.2));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }),
                 core::ButtonSpec{core::ButtonRole::Order, "&Ordenar", [] { PERALT(); },
                                  core::dialog_layout::kOrderRow}});
    dlg.orderLabel(LORDEN, 95, 230, core::ButtonRole::Workbook);
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFBEN", INFBEN);
}  // namespace

}  // namespace accounts::ben
