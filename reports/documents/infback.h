// Pending (backorder) documents of the commercial cycle: every line of every
// document still pending in a date range, with the quantity ordered, already
// invoiced and still to invoice, grouped by party; or, for the sales orders
// of INFPEDI1, one flat row per order line. Sales orders (INFBACK),
// quotations (INFBACKC), delivery notes (INFBACKN), purchase quotation
// requests (INFBACKSLC) and the flat order list (INFPEDI1) differ only in
// what a Member says.
#pragma once

#include <string>

#include "core/dialog.h"

namespace documents::backorder {

struct Member {
    const char* title;          // dialog title
    const char* headerTable;    // "QZPEDV"
    const char* headerAlias;    // "PED"
    const char* lineTable;      // "QZMOVIP"
    const char* lineAlias;      // "MOV" ("MSC" for the requests)
    const char* module;         // movement module code of the lines ("3")
    const char* workTable;      // fixed part of the work table's name ("XPED")
    const char* numberField;    // "NUMERO_PED"
    const char* dateField;      // "FECHA_PED"
    bool supplier = false;      // parties from QZPRO (CODIGO_PRO, TIPOMONEDA)
    bool flat = false;          // keyed by number, one sheet row per line
    const char* workbook;       // "Back001.xls"
    const char* sheetTitle;     // row 2
    const char* pageHeader;     // between "&C" and "&"
    const char* repeatHead;     // column 4's lower head when the heads repeat
    const char* headingLabel;   // " NUMERO PEDIDO: " (not used by the requests)
};

// The entry's body: slots, dialog, and the workbook action on its button.
void run(const Member& m);

// VCLI69: the party check of the criterion (customers, or suppliers): the
// typed code padded to 8 digits, an unknown one answered with the
// "Error en Captura" question and the pick-list.
core::FieldCheck VCLI69(bool supplier);

}  // namespace documents::backorder
