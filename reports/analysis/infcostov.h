// Cost of sales and of sales returns under a chosen cost basis: what
// INFCOSTOV (the family head: units sold, with the weight), INFCOSTODV
// (units returned, with the weight), INFCOS1 and INFCOS2 (the same without
// the weight) share. Workbook only, one row per product in code order,
// optionally for one customer.
#pragma once

#include <string>

namespace analysis::costos {

struct Member {
    bool returns = false;     // sales-return lines ("5") instead of sales lines ("3")
    bool weight = true;       // the weight column
    std::string table;        // TABL_753, TABL_654, TABLA53, TABLA54
    std::string file;         // COSVTASP.xls ...
    std::string check;        // the customer check's name (VCLI15, VCLI16)
};

// The dialog of a member; returns when it is closed.
void dialog(const Member& m);

}  // namespace analysis::costos
