// The dialog the product workbooks of the document lines share.
#include "reports/documents/productranges.h"

#include "core/helpers.h"
#include "platform/xbase/value.h"

namespace documents::productranges {

using xb::Value;

// The blank values decide what each slot holds when the dialog opens: empty dates for the first
// range, then texts of 15, 6, 6 and 15 characters.
void rangeSlots() {
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_I2", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(15, ' ')));
    // Both ends of ranges 3 and 4 get the same six-character blank.
    for (const char* s : {"CRGO_I3", "CRGO_F3", "CRGO_I4", "CRGO_F4"})
        core::setSlot(s, Value::text(std::string(6, ' ')));
    core::setSlot("CRGO_I5", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_F5", Value::text(std::string(15, ' ')));
}

// Only the three added sizes are set; every other option keeps the default of core::DialogOptions.
core::DialogOptions options() {
    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    return o;
}

// Rows are added in this order, dates first; the fifth row is a plain text range with no lookup,
// labelled by the caller's `fifth`.
void ranges(core::ParamDialog& dlg, const std::string& fifth) {
    dlg.range(core::dateRange("Fecha:"));
    dlg.range(core::lookupRange("C\xF3" "digo Producto", 1, "", 2));
    dlg.range(core::lookupRange("C\xF3" "digo Grupo", 3, "", 4));
    dlg.range(core::lookupRange("C\xF3" "digo Marca", 5, "", 6));
    dlg.range(core::textRange(fifth, ""));
}

// INF goes to two buttons, accept and workbook, so either one runs the same report; the dialog
// runs only after the buttons are in place.
void run(core::ParamDialog& dlg, const std::function<void()>& INF) {
    dlg.buttons({core::accept(INF, "&Aceptar  "), core::exitButton("&Salir    "), core::rangeButton("&Rango    "),
                 core::criterionButton(), core::workbookButton(INF, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

}  // namespace documents::productranges
