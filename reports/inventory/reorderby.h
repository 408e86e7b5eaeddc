// Reorder worksheets of one warehouse, seller, customer sub-group or
// customer, with sales amounts beside the units: INFREONV (four years) and
// INFREON1 (month by month over two years) share the dialog with its code
// lookups, the names those lookups keep for the heading, and the fill.
#pragma once

#include <functional>
#include <string>

#include "platform/dbf/table.h"

namespace inventory::reorderby {

// What the dialog's slots ask, read once per export, and the names the
// lookups took from the catalogues (each with a leading blank, or empty).
struct Criteria {
    std::string warehouse, seller, subgroup, customer;  // trimmed ("" = any)
    int year = 0;
    char unit = 'U';  // INFREON1: 'U' units (or blank), 'B' amounts
    std::string warehouseName, sellerName, subgroupName, customerName;
};
Criteria readCriteria();

// The fill of TABREO (months = false) or TABRE12 (months = true), indexed
// on CODIGO and open in that order; nullptr when no line was selected (the
// list window was shown and nothing is written).
dbf::Table* fill(const Criteria& c, bool months);

// The alias of the work table.
inline const char* kWorkAlias = "BD1T";

// "Criterios Utilizado.: " + each given criterion with its code and name +
// four blanks + " HASTA EL AÑO: " + Y.
std::string criteriaLine(const Criteria& c);

// The dialog: warehouse, year, seller, sub-group and customer (and the unit
// choice with `withUnit`); a blank customer opens its list when
// `customerListWhenBlank`.
void dialog(const char* title, bool withUnit, bool customerListWhenBlank,
            std::function<void()> exportSheet);

}  // namespace inventory::reorderby
