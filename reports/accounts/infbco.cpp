// INFBCO: the bank-account directory, by description or by code, selected
// by code and description; printed with preview or written to
// "CuentBco.XLS".
#include <string>
#include <vector>

#include "core/helpers.h"
#include "platform/dbf/table.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "reports/accounts/directory.h"

namespace accounts::bco {

using xb::Value;
namespace dir = accounts::directory;

namespace {

// Built once, on the first call, by the lambda below; every later call returns the same directory.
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
        // The fields follow the ruler's columns: sequence, code, description converted from the
        // OEM code page, bank account, then ledger account.
        d.line = [](dbf::Table& t, int seq) {
            return core::strWhole(seq, 5) + " " + t.get("BCO_CODIGO").str() + "  " +
                   dir::shown(t.get("BCO_DESCRI")) + " " + t.get("BCO_CTABAN").str() + " " +
                   t.get("BCO_CUENTA").str() + " ";
        };
        d.workbook = "CuentBco.XLS";
        d.sheetTitle = "Listado de Cuenta Bancaria";
        d.sheetHeader = "Cuenta Bancarias en  Excel";
        d.widths = {3.71, 11.43, 37.14, 15, 15, 8.14};
        // Column 5 holds "Hora :", "Fecha:" and "Pag: ", right-aligned, so they sit above the last
        // head.
        d.rightColumn = 5;
        d.up = {"SEC.", "C\xF3" "digo", "Nombre", "Cuenta ", "Cuenta"};
        d.low = {"", "Cta Bancaria", "Cuenta Bancaria", "Contable", "Bancaria"};
        // Cells go from column 2, after the sequence number. The ledger account comes before the
        // bank account here, the reverse of the printed line, to match the heads "Cuenta Contable"
        // (column 4) and "Cuenta Bancaria" (column 5).
        d.cells = [](dbf::Table& t) {
            return std::vector<Value>{t.get("BCO_CODIGO"), Value::text(dir::shown(t.get("BCO_DESCRI"))),
                                      t.get("BCO_CUENTA"), t.get("BCO_CTABAN")};
        };
        return d;
    }();
    return d;
}

// A blank code opens the bank list and stays blank when nothing is chosen; an unknown code not
// chosen is refused.
core::FieldCheck EVALBCO() { return core::CodeValidator(dir::bankRules()).fieldCheck(); }

const dir::CodeAndName kDialog{.caption = "Listado de Cuenta Bancarias",
                               .rangeLabel = "C\xF3" "digo del Cta Bco",
                               .criterionLabel = "Nombre del Cta Bco $",
                               .codeField = "BCO->BCO_CODIGO",
                               .nameField = "BCO->BCO_DESCRI",
                               .check = EVALBCO};

}  // namespace

void INFBCO() {
    kit::CallFrame frame("INFBCO");
    dir::runCodeAndName(accountsList(), kDialog);
}

namespace {
// Registering during static initialisation makes INFBCO callable by its name; the bool only holds
// the call's result.
const bool registered = core::registerEntry("INFBCO", INFBCO);
}  // namespace

}  // namespace accounts::bco
