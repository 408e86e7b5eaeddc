// Overdue receivables at a cut-off date: the printed listing and the
// workbook "VENCIM23.XLS" that the overdue-documents entry (INFVENC) and the
// receipt-dialog entry (INFRECI) both produce, each from its own dialog.
//
// The steps read the issue-date and code ranges from the parameter slots
// (CRGO_I1..CRGO_F4); what differs between the two entries is passed here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/dialog.h"
#include "core/helpers.h"
#include "core/validate.h"
#include "platform/xbase/value.h"

namespace accounts::vencidos {

struct Params {
    // Order and grouping: by customer (QZFAC order 2) or by document type
    // (order 1).
    bool byDocuments = false;
    // The cut-off date, and the text the compiled filter compares the due
    // date with (the slot's variable, or an expression such as "DATE()").
    xb::Value cutoff;
    std::string cutoffExpr;
    // The current exchange rate (revalued = foreign x rate).
    xb::Value rate;
    // Customer-name fragment; blank: no name condition.
    std::string nameFragment;
    // The choice printed after "   Documentos:  "; it selects document
    // types only when `choiceSelectsType`.
    std::string choice;
    bool choiceSelectsType = true;
    // Workbook column of "Fecha:" and "Hora :".
    int workbookDateColumn = 10;
};

// The print step: the listing with preview; closes CLI and FAC at the end.
void INF(const Params& p);
// The workbook step; leaves CLI and FAC open. Returns APPRUN's result.
bool EXCEL(const Params& p);

// ---- what the receivables family shares ----------------------------------------

// The document-type choice: "Todos (*)", "Facturas (FC)" ... "Anticipos (AN)".
const std::vector<std::string>& typeChoices();
// RANGOT of a choice: empty when the choice is empty or its trimmed text is
// contained in "Todos (*) ", else its last five characters (" (FC)").
std::string rangot(const xb::Value& choice);
// Sign rule of the family: advances, credit notes and returns ("AN,CR,DV")
// count -1, every other type +1.
double signOf(std::string_view tipo);
// The conditions of the four ranges (document number, customer code, issue
// date, seller code), after the empty issue dates took the month of today.
core::FilterText rangeConditions();
// "dd/mm/yyyy" of a date value (blanks for the empty date).
std::string dtoc(const xb::Value& v);

// The code checks of the customer and seller ranges of INFVENC and INFRECI.
core::FieldCheck EVALCLI55();
core::FieldCheck EVALVE33();
// The seller catalogue, labels and questions that the seller checks of the
// family share (QZVEN, list "VEN"); each check adds its own rules.
core::ValidatorRules sellerRules();

}  // namespace accounts::vencidos
