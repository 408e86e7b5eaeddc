// Movement balances over a date range, per product (INFSALDO) or per product
// and season (INFSALD1), and what the stock card and lot reports (INFMOVI,
// INFLOTE) share with them: the operation combo box and its line test, the
// "Tipo E/S" test and the warehouse test.
#pragma once

#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/movements.h"

namespace inventory::saldos {

// The operation combo's items, in order.
const std::vector<std::string>& operationItems();

// The operation chosen (CRGO_C2), the "Tipo E/S" typed (CRGO_C3) and the
// warehouse typed (CRGO_C1), read once per run.
struct LineTests {
    std::string item;       // the chosen item, trimmed ("" = none)
    std::string ioType;     // "Tipo E/S", trimmed
    std::string warehouse;  // trimmed

    static LineTests fromSlots();

    // "Todos (*)" or no item: every origin, and the stock rule applies.
    bool all() const;
    // The line's origin matches the chosen item (every line under all());
    // under "Inventario (Inv)" with "Tipo E/S" filled, the trimmed
    // MOV_OPERAC must be a beginning of it (an empty one always passes).
    bool operation(const core::MoveLine& l) const;
    // The warehouse test: when a warehouse was typed, MOV_ALMACE is filled
    // and the trimmed typed code begins with the trimmed MOV_ALMACE.
    bool warehouseOk(const core::MoveLine& l) const;
};

// "between the trimmed bounds" as the reports compare codes: each bound
// compared only as far as it reaches; an empty from-bound accepts all.
bool inRange(std::string_view value, const std::string& from, const std::string& to);

// A member of the movement-balance family.
struct Member {
    const char* title;        // dialog title
    bool seasons = false;     // INFSALD1: season range, order radio, season subtotals
    const char* workbook;     // "SALDMOVI.xls"
    const char* pageHeader;   // between "&C" and "&"
};

// The entry's body: slots, dialog, the workbook on both buttons.
void run(const Member& m);

// The five range rows of the stock card and lot dialogs: "Fecha:", product,
// group, brand and lot ranges (CRGO_I1 .. CRGO_F5), their slots set empty.
void cardRanges(core::ParamDialog& dlg);
// The "Almacen" (CRGO_C1, VENTANA_I type 7) and "Tipo E/S" (CRGO_C3,
// enabled only while the operation in CRGO_C2 begins with "I") criteria.
core::CriterionRow warehouseCriterion();
core::CriterionRow ioTypeCriterion();

// The operation label of a stock-card line by its operation code and
// direction (the last test that matches names it; none: empty).
std::string operationLabel(std::string_view code, bool enters);

// The unit-kind divisor: with kind "G", the figure / INV_CXGRU (0 when the
// divisor is 0); otherwise the figure.
double perUnitKind(double figure, bool grouped, double cxgru);

}  // namespace inventory::saldos
