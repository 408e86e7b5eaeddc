// A sample parameter dialog built on the kit the way report entries build
// theirs: two date ranges, one criterion with a membership check, the usual
// column of buttons, an order toggle with its label; "&Aceptar" prints a
// short listing with preview. Also a pick-list on the "F5" template over a
// small in-memory catalogue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/kit.h"

namespace sample {

// Declares the parameter slots CRGO_I1/F1, CRGO_I2/F2, CRGO_C1 and the
// order flag with their starting values.
void declareSlots();

// The dialog (not yet shown).
std::unique_ptr<kit::Dialog> buildDialog();

// A dialog of two amounts, titled "Valores de Prueba": "nMonto" with the
// picture "999,999,999.99" (slot CRGO_I4) and "nEntero" with no picture over
// a whole number (slot CRGO_C2), both 0 at first (declareSlots). "&Aceptar"
// tells both in an info box "Monto: <value> Entero: <value>" (caption
// "Valores"); "&Salir" ends it.
std::unique_ptr<kit::Dialog> buildAmounts();

// The printed listing (job "Listado de Prueba", preview on).
void printListing();

// The pick-list of the sample catalogue; returns the chosen code or "".
std::string pickCustomer();

// Rows of the sample catalogue, in name order: code, name.
const std::vector<std::pair<std::string, std::string>>& customers();

// Two letter pages that the program paints itself (a framed "Pagina n" and a
// bar), as a print engine paints its own; each page painted is added to
// `painted` when given.
std::shared_ptr<const kit::PageSource> ownPages(std::vector<int>* painted = nullptr);

// Opens a preview of ownPages() that stays open, titled "Muestra", and waits
// in a window whose 50 ms timer ends it once the preview is closed; then
// tells in an info box for how many ticks the preview was seen open.
void previewUntilClosed();

}  // namespace sample
