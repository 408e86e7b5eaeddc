/*
 * Holds the two cost-basis sets as function-local statics and reads a product's unit cost under
 * one of them. choices gives the combo's texts in set order; UnitCost binds every basis's field on
 * the open product table once, so each call to of only compares the trimmed choice and reads the
 * current record's number, multiplied by the rate where the basis says so.
 */
#include "core/costbasis.h"

#include "platform/xbase/builtins.h"

namespace core {

namespace costBases {
const CostBases& groupSales() {
    static const CostBases set = {
        {"Unitario", "INV_COSUND", false}, {"Promedio", "INV_COSPRO", false},
        {"Mercado", "INV_COSMER", false},  {"CIF", "INV_COSOTR", false},
        {"FOB", "INV_COSFOB", false},      {"Otra Moneda", "INV_PREOTR", true},
    };
    return set;
}

const CostBases& salesCost() {
    static const CostBases set = {
        {"Unitario", "INV_COSUND", false}, {"Promedio", "INV_COSPRO", false},
        {"Mercado", "INV_COSMER", false},  {"Otra Moneda", "INV_COSOTR", true},
        {"Agrupado", "INV_COSGRU", false},
    };
    return set;
}
}  // namespace costBases

std::vector<std::string> choices(const CostBases& set) {
    std::vector<std::string> out;
    for (const auto& b : set) out.push_back(b.choice);
    return out;
}

UnitCost::UnitCost(dbf::Table& inv, const CostBases& set) : inv_(inv) {
    for (const auto& b : set) bound_.push_back({b.choice, inv.field(b.field), b.timesRate});
}

// For example, under salesCost the choice "Otra Moneda " trims to "Otra Moneda", so INV_COSOTR of
// 2.5 at rate 4 gives 10.
double UnitCost::of(std::string_view choice, double rate) const {
    if (inv_.eof()) return 0;
    const std::string c = xb::trim(choice);
    for (const auto& b : bound_)
        if (b.choice == c) return b.timesRate ? b.field.num() * rate : b.field.num();
    return 0;
}

}  // namespace core
