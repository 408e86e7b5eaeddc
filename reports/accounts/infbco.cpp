// INFBCO: the bank-account directory, by description or by code, selected
// by code and description; printed with preview or written to
// "CuentBco.XLS".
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

namespace accounts::bco {

using xb::Value;
namespace dir = accounts::directory;

namespace {

core::OrderToggle LORDEN = core::orders::codeDescription();

const dir::Directory& accountsList() {
    static const dir::Directory d = [] {
        dir::Directory d;
        d.table = "QZBCO";
        d.alias = "BCO";
        d.job = "Listado de Cuenta Bancarias";
        d.title = "Listado de Cuenta Bancaria";
        d.rule = "===== ============  ============================== =================== "
                 "===================";
        d.head = "  SEC       CODIGO      NOMBRE DEL CUENTA BANCARIA     CUENTA BANCARIA     "
                 "CUENTA CONTABLE";
        d.line = [](dbf::Table& t, int seq) {
            return xb::str(seq, 5, 0) + " " + t.get("BCO_CODIGO").str() + "  " +
                   dir::shown(t.get("BCO_DESCRI")) + " " + t.get("BCO_CTABAN").str() + " " +
                   t.get("BCO_CUENTA").str() + " ";
        };
        d.workbook = "CuentBco.XLS";
        d.sheetTitle = "Listado de Cuenta Bancaria";
        d.sheetHeader = "Cuenta Bancarias en  Excel";
        d.widths = {3.71, 11.43, 37.14, 15, 15, 8.14};
        d.rightColumn = 5;
        d.up = {"SEC.", "C\xF3" "digo", "Nombre", "Cuenta ", "Cuenta"};
        d.low = {"", "Cta Bancaria", "Cuenta Bancaria", "Contable", "Bancaria"};
        d.cells = [](dbf::Table& t) {
            return std::vector<Value>{t.get("BCO_CODIGO"), Value::text(dir::shown(t.get("BCO_DESCRI"))),
                                      t.get("BCO_CUENTA"), t.get("BCO_CTABAN")};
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
    r.filter.codeRange("BCO->BCO_CODIGO", 1);
    r.filter.addIf(!xb::empty(core::slot("CRGO_C1")), " ALLTRIM(cRgo_C1) $ BCO->BCO_DESCRI");
    return r;
}

void PERALT() { LORDEN.press(); }

void ACEPTAR() {
    kit::CallFrame frame("ACEPTAR");
    dir::INF(accountsList(), run());
}

bool EXCEL() { return dir::EXCEL(accountsList(), run()); }

core::FieldCheck EVALBCO() { return core::CodeValidator(dir::bankRules()).fieldCheck(); }

}  // namespace

void INFBCO() {
    kit::CallFrame frame("INFBCO");
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_F1", Value::text(std::string(8, ' ')));
    core::setSlot("CRGO_C1", Value::text(std::string(35, ' ')));
    LORDEN.reset();

    core::ParamDialog dlg("Listado de Cuenta Bancarias", {.extra = 9.5});
    dlg.range(core::validatedRange("C\xF3" "digo del Cta Bco", EVALBCO()).widthKPlus7());
    dlg.criterion(core::critField("Nombre del Cta Bco $", "@!").widthFactor(1.2));
    dlg.buttons({core::accept([] { ACEPTAR(); }), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] { EXCEL(); }),
                 core::ButtonSpec{core::ButtonRole::Order, "&Ordenar", [] { PERALT(); },
                                  core::dialog_layout::kOrderRow}});
    dlg.orderLabel(LORDEN, 95, 230, core::ButtonRole::Workbook);
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFBCO", INFBCO);
}  // namespace

}  // namespace accounts::bco
