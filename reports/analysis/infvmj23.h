// Each customer's sales of a period against the same calendar period one
// year earlier, as a workbook: what INFVMJ23 (any date range) and INFMJ24
// (the whole year of the start date, with one column per month) share.
#pragma once

namespace analysis::comparativo {

struct Params {
    bool yearly = false;   // INFMJ24
};

// The previous period's bound for a bound of the current one: the same day
// and month one year earlier; 29 February takes 28 February.
int previousYearDay(int day);

// EXCEL: fills the period, the work table and writes the workbook.
void EXCEL(const Params& p);
// The dialog of both entries.
void dialog(const Params& p);

}  // namespace analysis::comparativo
