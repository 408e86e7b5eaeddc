// The unit cost of a product under a chosen cost basis: which field of the
// product record (QZINV) a choice of the dialog's cost combo names, and
// whether the typed rate multiplies it ("Otra Moneda": the foreign price
// times the value of the other currency). Each report family has its set of
// choices; the reading is shared.
//
//   core::UnitCost cost(inv, core::costBases::groupSales());
//   double unit = cost.of(choice, rate);   // of the current INV record
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/table.h"

namespace core {

// One choice of a cost combo.
struct CostBasis {
    std::string choice;  // as the combo shows it ("Unitario")
    std::string field;   // field of the product record ("INV_COSUND")
    bool timesRate = false;
};
using CostBases = std::vector<CostBasis>;

namespace costBases {
// Sales by product group: "Unitario" INV_COSUND, "Promedio" INV_COSPRO,
// "Mercado" INV_COSMER, "CIF" INV_COSOTR, "FOB" INV_COSFOB, "Otra Moneda"
// INV_PREOTR x the rate.
const CostBases& groupSales();
// Cost of sales and of sales returns: "Unitario" INV_COSUND, "Promedio"
// INV_COSPRO, "Mercado" INV_COSMER, "Otra Moneda" INV_COSOTR x the rate,
// "Agrupado" INV_COSGRU.
const CostBases& salesCost();
}  // namespace costBases

// The choices' texts in order (the combo's items).
std::vector<std::string> choices(const CostBases& set);

// The fields of a set bound once on an open product table.
class UnitCost {
public:
    UnitCost(dbf::Table& inv, const CostBases& set);
    // The unit cost of the current record under `choice` (compared with its
    // trailing blanks ignored); 0 for a choice outside the set and at the
    // end of the table (a product that was not found).
    double of(std::string_view choice, double rate) const;

private:
    struct Bound {
        std::string choice;
        dbf::Field field;
        bool timesRate;
    };
    dbf::Table& inv_;
    std::vector<Bound> bound_;
};

}  // namespace core
