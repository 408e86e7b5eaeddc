// Cost and price tables in foreign currency: INFGEREN (the management list,
// the head), INFEURO and INFEURO1 (cost tables in dollars and euros) and
// INFLISPVP (the price structure) share the dialog, the product filter, the
// formula variables of their sheets and the sales and stock work table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/workbook.h"
#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "platform/xbase/value.h"

namespace inventory::costtable {

// The dialog: product and group ranges, the sales range (the brand range in
// the price structure), the product name and, but in the price structure,
// the price level and the two exchange rates; rate 1 is read from the
// configuration when the dialog opens.
void dialog(const char* title, bool priceStructure, std::function<void()> exportSheet);

// The product filter of the slots (BLOQ of its text), the brand range too
// in the price structure.
xb::BlockPtr productFilter(bool withBrand);

// The sales range, its empty dates filled with the first and last day of
// today's month; FE1 and FE2 are set to it.
struct SalesRange {
    xb::DayNumber from, to;
};
SalesRange salesRange();

// Which lines change the stock of the work table.
enum class Stock { EveryLine, StockRule };

// Creates and fills the work table `name` (the user code goes at its end)
// from every line of QZMOVI: units and, with `management`, amounts sold in
// the range, the stock up to its end and the date of the last movement
// dated up to the end of the range (VBOLI and FECHA9); indexed on CODIGO and
// open in that order.
dbf::Table& fill(const std::string& name, bool management, Stock stock, const SalesRange& r);
inline const char* kWorkAlias = "BD1T";

// Declares the formula variables VAR1 .. VAR4 with their price factors.
void declarePriceFactors();

// The two exchange rates of the slots (CRGO_C4, CRGO_C5) as numbers.
double rate(const char* slot);

// The fonts of the family's sheets: Arial 11 bold, 8 bold and 8.
struct Fonts {
    int big, bold, small;
};
Fonts registerSheetFonts();

// The number formats of the cost sheets, registered in their order:
// "0.00%", "#,##0.00", "0.00" and "#,##0.00" twice.
struct CostFormats {
    int percent, money;
};
CostFormats registerCostFormats();

// The column heads of a cost sheet in rows 3 to 5, a column each from
// column 1: three lines, bold and centred, boxed as one cell.
void threeRowHeads(core::WorkbookSheet& wb, const std::vector<std::vector<std::string>>& heads, int bold);

// The cost table in dollars and euros of INFEURO and INFEURO1 (columns 3
// and 4 in "#,##0.0000" or "#,##0.00").
void writeEuroSheet(const std::string& file, dbf::Table& work, bool fourDecimals);

}  // namespace inventory::costtable
