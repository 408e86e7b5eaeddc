// Sales of a date range per product group, as a workbook: what INFVXG
// (groups of the sales lines) and INFVXG1 (groups of the products, with the
// cost under a chosen basis, the margin and the weight) share. Sales lines
// add, sales-return lines subtract.
#pragma once

#include <string>

namespace analysis::grupos {

struct Params {
    bool byProduct = false;      // INFVXG1: the product's group, cost and weight
    std::string file;            // "INFVXGP.XLS", "INFVX02.XLS"
    std::string credit;          // the footer
};

// EXCEL: fills the empty dates with today's month, fills TABLAGRU and
// writes the workbook from the parameter slots (CRGO_I1 .. CRGO_F3, and the
// cost basis and rate in CRGO_C1, CRGO_C2).
void EXCEL(const Params& p);

// The dialog of both entries (the cost rows for INFVXG1).
void dialog(const Params& p);

}  // namespace analysis::grupos
