// Salesman commissions on collections: the customer receipts paid in a
// period (of one seller, or of all), the documents each receipt paid through
// its payment applications, and each seller's commission on them under one
// of five rules. INFCOMI (the head), INFCOMIV, INFCOMVU, INFCOMI2 and
// INFCOMI3 differ only in what a Member says.
#pragma once

#include "core/dialog.h"
#include "platform/xbase/value.h"

namespace documents::comisiones {

enum class Rule {
    LevelPercent,  // INV_CP<n> of the line's price level, on the unit price
    LinePercent,   // MOV_COMPOR of the line, on the unit price
    LineUnit,      // MOV_COMUNI of the line, per unit
    LevelUnit,     // INV_A<n> of the line's price level, per unit
    Collected,     // the seller's VEN_PORCOB of the amount paid without VAT
};

struct Member {
    const char* title;        // dialog title
    const char* workPrefix;   // per-user work table "COMI", "PCOMI", "COMIU", "X1COM"
    const char* tag;          // "TABLA1" or "PTABLA1"
    Rule rule;
    const char* workbook;     // "Com001.xls"
    const char* sheetTitle;   // row 2
    bool setsArchivo = false; // ARCHIVO := the work table's path
};

// The entry's body: the dialog with the seller field bound to `seller` and
// checked by `sellerCheck`, and the workbook action on its button.
void run(const Member& m, const core::SlotRef& seller, core::FieldCheck sellerCheck);

// The seller check of the commission dialogs, on the field's own slot:
// QZVEN reopened, a blank code opens the pick-list, an unknown one is
// answered with the "Error en Captura" question; codes are not padded.
bool sellerCheck(core::FieldCtx& c);

// VALINFCOMI01: the public seller check of INFCOMI's field.
bool VALINFCOMI01(core::FieldCtx& c);

}  // namespace documents::comisiones
