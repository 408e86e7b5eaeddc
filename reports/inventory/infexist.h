// Stock at a cut-off date, computed from the stock movements of QZMOVI under
// the stock rule: INFEXIST (per product, or per product and lot, printed and
// as "ExiT.xls") and INFEXIST2 (per product with a column per brand,
// "ExiMARC.xls") share the dialog, the line selection and the row
// selection of their outputs.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "core/movements.h"
#include "core/worktable.h"
#include "platform/xbase/value.h"

namespace inventory::existencia {

// What the dialog's slots ask, read once per run of an output.
struct Criteria {
    xb::Value cutoff;          // CRGO_F1, filled with FINMES of today when empty
    std::string warehouse;     // CRGO_F2 as typed (compared whole)
    std::string codeFrom, codeTo;    // CRGO_I3 / CRGO_F3, trimmed
    std::string groupFrom, groupTo;  // CRGO_I4 / CRGO_F4, trimmed
    std::string brand;               // CRGO_I5, trimmed
    std::string lotFrom, lotTo;      // CRGO_I6 / CRGO_F6, trimmed

    bool byLot() const { return !lotFrom.empty(); }
};

// Fills an empty cut-off date (and CRGO_I1 with the first day of that
// month), then reads the slots.
Criteria readCriteria();

// The products of QZINV: trimmed code -> description (CP850 as stored).
// Only lines of these products count.
using Products = std::unordered_map<std::string, std::string, core::TextHash, std::equal_to<>>;
Products readProducts();

// Every line of QZMOVI that counts in the stock at the cut-off date for
// these criteria (date, warehouse, product and lot ranges, the stock rule,
// the brand), read once in record order; `count` is called with the line
// standing on it. QZMOVI is open under MOV meanwhile and closed after.
void scanCounted(const Criteria& c, const Products& products,
                 const std::function<void(const core::MoveLine&)>& count);

// Whether a work row is listed: its code within the product range and its
// group within the group range (each only when its from-code was typed).
bool listed(const Criteria& c, const std::string& codigo, const std::string& grupo);

// The dialog of both entries: `accept` on "&Aceptar", `excel` on
// "&Salida a Excel".
void dialog(const char* title, std::function<void()> accept, std::function<void()> excel);

// The header line "Fecha:" / "Hora :" texts of today.
std::string todayText();

}  // namespace inventory::existencia
