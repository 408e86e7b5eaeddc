// Stock valuation at a cut-off date: the stock of each product times a unit
// value chosen from its cost fields or sale prices (the cost basis), in a
// workbook. INFVAL1 (in dollars, with a margin) and INFVAL5 share the work
// table, the sheet and the file name; INFVINV1 adds the stock's weight and
// counts every line, and differs in its dialog and work table. Each entry
// has its own cost-basis list.
#pragma once

#include <string>
#include <vector>

#include "core/workbook.h"

namespace inventory::valor {

// A cost-basis item and where its unit value comes from.
struct Basis {
    const char* item;     // the combo box item ("Unitario")
    const char* field;    // the QZINV field ("INV_COSUND")
    bool timesRate = false;  // x the rate typed in the dialog
    bool grouped = false;    // the quantity divided by INV_CXGRU ("Agrupado")
};

struct Member {
    const char* entry;           // "INFVAL1"
    const char* title;           // dialog title
    std::vector<Basis> bases;    // combo items in order
    const char* rateLabel;       // "Valor Tasa Dolar"
    bool margin = false;         // "Utilidad para los costo $" (INFVAL1)
    bool rateInHeader = false;   // "Tasa" and the rate in row 3 (INFVAL1)
    const char* credit;          // footer credit
};

// Rows 1 to 3 of a valuation sheet: the company, "Fecha:" and "Hora :" in
// `dateColumn`, `title` + the warehouse (or "TODOS"), the cut-off and
// "Detalle Reporte"; fonts Arial 10 bold, 9 bold and 8.
void sheetHead(core::WorkbookSheet& wb, const std::string& title, int dateColumn, const std::string& warehouse,
               int f10, int f9, int f8);

// The entry's body: slots, dialog and the workbook on both buttons.
void run(const Member& m);

}  // namespace inventory::valor
