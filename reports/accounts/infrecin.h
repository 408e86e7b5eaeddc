// Receipts over a date range, in date or number order: the customer
// receipts (INFRECIN) and the supplier payment receipts (INFRECPG) share
// the listing in the sales-book frame and the receipt sheet; the payment
// orders (INFPAGB) share the selection and the dialog.
#pragma once

#include <functional>
#include <string>

#include "core/dialog.h"
#include "core/helpers.h"
#include "core/validate.h"
#include "platform/xbase/value.h"

namespace accounts::recibos {

// The records listed and how they are shown.
struct Book {
    std::string records = "QZRECC", alias = "REC";      // the receipts
    std::string parties = "QZCLI", partyAlias = "CLI";  // their parties
    // Listing: job, title, the word of the second head line ("Ingreso",
    // "Pago"); the parameter line ends with the seller criterion or with
    // the NIT.
    std::string job = "Listado de Recibo de Ingreso";
    std::string title = "Recibo de Ingreso";
    std::string headWord = "Ingreso";
    bool sellerParam = true;
    // Workbook: file, title (followed by the order text), page-header
    // title, the text for a missing party, the column of "Totales..:", and
    // whether the payment-form and day summaries follow.
    std::string workbook = "RECIING.xls";
    std::string sheetTitle = "Recibo de Ingreso ";
    std::string sheetHeader = "Recibo de Ingreso en  Excel";
    std::string missingParty = "NO EXISTE EL CLIENTE";
    int totalsColumn = 4;
    bool summaries = true;
};

Book customerReceipts();

// The run's order (number order when true) and its caption.
struct Order {
    bool byNumber = false;
    std::string text;
};

void INF(const Book& b, const Order& o);
bool EXCEL(const Book& b, const Order& o);

// What the three share.

// The filter of the selection over the alias, with the record's field
// prefix ("FAC_" or "ORD_") and its party-code field: the date range
// (range 1, the month of the working date when empty), the party range
// (range 2), "Estado:" exactly, "Forma Pag:" when not 0, and for the
// customer receipts "Solo Ret.IVA:" and "Cod.Vendedor." (whole trimmed
// codes).
core::FilterText selection(const std::string& alias, const std::string& prefix,
                           const std::string& codeField, bool receiptCriteria);
// Positions the records for the scan: in date order (order 3) from the
// first record dated on or after the range start, in number order (order
// 1) from the top.
void position(const std::string& alias, bool byNumber);
// The first parameter line of the outputs: "Desde: " and "Hasta: " with the
// date range, and " FORMA DE PAGO:" with the form when one is chosen.
std::string rangeAndForm();
// The payment-form code shown: 1 "EF", 2 "CH", 3 "TJ", 4 "DP"; any other
// value shows blank.
std::string formCode(double forma);
// The slots the three dialogs share: the date range (empty dates), the
// party range (8 blanks), "Estado:" (blank) and "Forma Pag:" (0).
void dialogSlots();
// The rows the three dialogs share: the date range "Fecha:", the party range
// with its label and check, and the criteria "Estado:" (A, P or C) and
// "Forma Pag:" (up to 4).
void dialogRows(core::ParamDialog& dlg, const std::string& partyLabel, core::FieldCheck partyCheck);
// Ends a dialog of the three and runs it: ACEPTAR (the `listing`), EXCEL
// (the `workbook`) and the order toggle `ORDEN` with its label.
void runDialog(core::ParamDialog& dlg, core::OrderToggle& ORDEN, const std::function<void()>& listing,
               const std::function<void()>& workbook);

// The party check of a receipt book: customer or supplier codes, 8 digits.
core::FieldCheck EVALCLI55(const Book& b);

}  // namespace accounts::recibos
