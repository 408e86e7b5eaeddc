// INFBEN: the payee directory, by name or by code, selected by code and
// name; printed with preview or written to "Ben.XLS".
#include <string>
#include <vector>

#include "core/helpers.h"
#include "platform/dbf/table.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "reports/accounts/directory.h"

namespace accounts::ben {

using xb::Value;
namespace dir = accounts::directory;

namespace {

// Built once, on the first call, by the lambda that initialises the static local; every later call
// returns the same object as a const reference, so the description cannot change after it is
// built.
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
        // The print line puts the sequence number at width 5, then code, RIF, name, first address
        // line and phone, separated by single spaces; name and address go through dir::shown, and
        // the other fields use their own str().
        d.line = [](dbf::Table& t, int seq) {
            return core::strWhole(seq, 5) + " " + t.get("BEN_CODIGO").str() + " " + t.get("BEN_RIF").str() +
                   " " + dir::shown(t.get("BEN_NOMBRE")) + " " + dir::shown(t.get("BEN_DIREC1")) + " " +
                   t.get("BEN_TELEFO").str() + " ";
        };
        d.workbook = "Ben.XLS";
        d.sheetTitle = "Listado de Beneficiario";
        d.sheetHeader = "Lista de Beneficiarios en  Excel";
        // Six widths, one for each heading pair in up and low. cells below returns five values:
        // none for the first, "SEC.", heading.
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

// Each call builds a new field check from the payee rules; kDialog holds the function itself, so a
// check is built whenever the dialog code calls it.
core::FieldCheck EVALBEN() { return core::CodeValidator(dir::payeeRules()).fieldCheck(); }

// The code and name fields carry the "BEN" alias, the same alias that payees() gives the table.
const dir::CodeAndName kDialog{.caption = "Listado de Beneficiarios",
                               .rangeLabel = "C\xF3" "digo Beneficiarios",
                               .criterionLabel = "Nombre Beneficiarios $",
                               .codeField = "BEN->BEN_CODIGO",
                               .nameField = "BEN->BEN_NOMBRE",
                               .check = EVALBEN};

}  // namespace

void INFBEN() {
    kit::CallFrame frame("INFBEN");
    // The directory and the dialog are passed together; the CallFrame named "INFBEN" stays alive
    // until this call returns.
    dir::runCodeAndName(payees(), kDialog);
}

namespace {
// Initialising this constant registers INFBEN under the name "INFBEN" during static initialisation
// of this translation unit; the flag itself is not read.
const bool registered = core::registerEntry("INFBEN", INFBEN);
}  // namespace

}  // namespace accounts::ben
