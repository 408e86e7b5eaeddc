// Reorder worksheets by year: unit sales of recent years (or months) beside
// the stock at the end of the chosen year, the quantities pending on sales
// and purchase orders and the minimum stock. INFREO3 (the head), INFREO69,
// INFREO, INFREO1 and INFREO4 share the dialog, the fill of their work
// table and the sheet's frame; each entry file gives its own columns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/table.h"

namespace inventory::reorder {

// What the dialog's slots ask, read once per export.
struct Criteria {
    std::string warehouse;  // CRGO_C1 trimmed ("" = every warehouse)
    int year = 0;           // CRGO_C2, the year Y
    char type = 'A';        // CRGO_C3 of INFREO69 ('A', 'M' or ' '); 'A' elsewhere

    // Month mode of INFREO69: the four buckets are the current month of
    // today's date and the three months before it.
    bool monthMode() const { return type != 'A'; }
};
Criteria readCriteria(bool withType);

// The work table of an entry: CODIGO, VENTA .. VENTA3, EXIST, and PEDIDO
// and ORDENC when the entry reads the order tables.
struct Fill {
    std::string table;          // "TABLAR3" (the user code goes at its end)
    bool salesOrders = true;    // QZMOVIP into PEDIDO
    bool purchaseOrders = true; // QZMOVIO into ORDENC
    bool orderFields = true;    // the table has PEDIDO and ORDENC
};

// Creates the work table, fills it (the order tables whole, QZMOVI once in
// record order up to the end of year Y) and indexes it on CODIGO; the table
// is returned open in its index order.
dbf::Table& fill(const Fill& f, const Criteria& c);

// The (year, month) of bucket i (0 = VENTA .. 3 = VENTA3) in month mode:
// today's month and the three before it.
struct YearMonth {
    int year, month;
};
YearMonth monthOfBucket(int i);

// One column of a sheet: its two head rows and what a detail row holds.
struct Column {
    enum What { Seq, InvText, InvNumber, Work, Blank, Formula };
    int col;
    std::string up, low;
    What what;
    std::string source;   // the field or the formula
    bool bold = false;    // the detail cell in Arial 8 bold
    std::optional<double> lowNumber;  // the lower head as a number (a year)
};

// The sheet of one entry.
struct Sheet {
    std::string file;           // "REORDE3.XLS"
    std::string title;          // cell 2,2
    int dateColumn = 9;         // "Fecha:" / "Hora :"
    std::vector<std::pair<int, double>> widths;
    // Row 3: column 2's text and further cells (column, text).
    std::string row3;
    std::vector<std::pair<int, std::string>> row3More;
    std::vector<Column> columns;
    std::vector<int> totals;    // columns with "_SUM(6,c,nrow+NC13,c)"
    std::string pageTitle;      // "Reorden en  Excel" ("&C" .. "&")
};

// The column widths of the fourteen-column worksheets (INFREO3, INFREO69,
// INFREO and INFREO1).
extern const std::vector<std::pair<int, double>> kWorksheetWidths;

// A unit-sales column of bucket 0 (VENTA) .. 3 (VENTA3): headed by its
// year, or by its month's name in month mode.
Column salesColumn(const Criteria& c, int col, int bucket, const char* field);

// "ALMACEN: " + the warehouse or "TODOS" + four blanks + " HASTA EL AÑO: " + Y.
std::string warehouseLine(const Criteria& c);
// The lower head of the stock column: "ALMC " + the warehouse, or blank.
std::string stockHead(const Criteria& c);

// Writes the sheet: one row per product of QZINV in code order, its work
// row sought by code (zeros when it has none); then the totals; the file
// is opened. The work table and QZINV are closed after.
void writeSheet(const Sheet& s, dbf::Table& work, const std::string& workAlias);

// The dialog of the family: "Almacen:", "Año:" and, with `withType`, the
// annual or monthly type; both buttons export.
void dialog(const char* title, bool withType, std::function<void()> exportSheet);

}  // namespace inventory::reorder
