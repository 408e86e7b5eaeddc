// The dialog that the product workbooks of the document lines share
// (INFBACKG and INFNOTA4, INFDESX): the date range, the product code, group
// and brand ranges and a fifth text range of 15 characters, in a dialog
// with room for them; and the buttons whose "&Aceptar  " and "&Salida a
// Excel" both write the workbook.
#pragma once

#include <functional>
#include <string>

#include "core/dialog.h"

namespace documents::productranges {

// The slots of the five ranges: empty dates, product code (15), group and
// brand (6), the fifth range (15).
void rangeSlots();
// The dialog's size: the template's, with the extra room of these dialogs.
core::DialogOptions options();
// The five range rows; `fifth` labels the fifth one.
void ranges(core::ParamDialog& dlg, const std::string& fifth);
// The buttons, both workbook buttons running `INF`; then runs the dialog.
void run(core::ParamDialog& dlg, const std::function<void()>& INF);

}  // namespace documents::productranges
