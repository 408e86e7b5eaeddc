// A dialog of the program as a window of the Qt back end: its controls at
// their places, the focus led by the model.
#pragma once

#include <QDialog>

#include <vector>

#include "platform/kit/kit.h"

namespace kit::detail {

// Shows the dialog and runs it until it ends; `open` holds the dialogs on
// the screen, innermost last, while it runs.
void runDialogWindow(Dialog& d, std::vector<std::pair<Dialog*, QDialog*>>& open);

}  // namespace kit::detail
