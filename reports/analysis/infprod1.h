// Best-selling products, profit per product and brand rankings: what
// INFPROD1 (the family head: ranked by units or by amount, as chosen),
// INFPRODV (by units), INFGANA (by profit at today's unit cost) and
// INFMARCV (brands by amount) share. The sales and sales-return lines of a
// date window are totalled per product or brand, ranked on a descending
// index and listed from the top; a row whose units are 0 or below is passed
// over without a number.
#pragma once

namespace analysis::productos {

enum class Kind {
    Chosen,  // INFPROD1: units ("U") or amount ("B" or empty)
    Units,   // INFPRODV
    Profit,  // INFGANA
    Brand,   // INFMARCV
};

// The dialog of a member; returns when it is closed.
void dialog(Kind k);

}  // namespace analysis::productos
