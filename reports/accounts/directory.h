// Directories of parties and accounts (customers, suppliers, bank accounts,
// payees): a catalogue read from the top in name or code order under a
// compiled filter, listed with a running sequence number on paged printed
// pages and in a workbook of 47 counted rows a page. Each entry gives its
// table, texts, filter and columns.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dialog.h"
#include "core/helpers.h"
#include "core/validate.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace accounts::directory {

struct Directory {
    std::string table;   // "QZCLI"
    std::string alias;   // "CLI"
    // Listing: job name, title line, ruler and the column-head line; the
    // detail line of the current record with its sequence number.
    std::string job, title, rule, head;
    std::function<std::string(dbf::Table&, int sequence)> line;
    // Workbook: file, title (row 2), "&C" page-header title, column widths
    // from column 1, the column of "Hora :", "Fecha:" and "Pag: ", the
    // two-row heads and the cells of the current record after the
    // sequence number (texts, or numbers in "##0.00000").
    std::string workbook, sheetTitle, sheetHeader;
    std::vector<double> widths;
    int rightColumn = 7;
    std::vector<std::string> up, low;
    std::function<std::vector<xb::Value>(dbf::Table&)> cells;
};

// What a run is given: the order (code order when true) and its caption, and
// the filter text over the alias.
struct Run {
    bool byCode = false;
    std::string orderText;
    core::FilterText filter;
};

// INF: the paged listing with preview; closes the table.
void INF(const Directory& d, const Run& r);
// EXCEL: the workbook; leaves the table open. Returns APPRUN's result.
bool EXCEL(const Directory& d, const Run& r);

// Ends a directory's dialog and runs it: ACEPTAR (the listing) and EXCEL
// (the workbook), both over `run()` read from the dialog's slots, and the
// order toggle (PERALT) with its label at column `labelCol`.
void runDialog(core::ParamDialog& dlg, const Directory& d, core::OrderToggle& LORDEN,
               const std::function<Run()>& run, double labelCol = 237);

// The directories whose dialog is one code range and one name criterion,
// with the order toggle (bank accounts, payees): what each one says.
struct CodeAndName {
    const char* caption;             // dialog title
    const char* rangeLabel;          // label of the code range
    const char* criterionLabel;      // label of the name criterion
    const char* codeField;           // "BCO->BCO_CODIGO"
    const char* nameField;           // the name the criterion searches, "BCO->BCO_DESCRI"
    core::FieldCheck (*check)();     // the code range's check (EVALBCO)
};

// The entry's body: slots, dialog, and ACEPTAR, EXCEL and PERALT on its
// buttons. The order follows the toggle alone.
void runCodeAndName(const Directory& d, const CodeAndName& m);

// The code checks of the directories: the customer code (8 digits), and the
// class and zone criteria, bank-account and payee codes as typed.
core::ValidatorRules customerRules();
core::ValidatorRules classRules();
core::ValidatorRules zoneRules();
core::ValidatorRules bankRules();
core::ValidatorRules payeeRules();

// A stored name as shown (converted from the OEM code page).
std::string shown(const xb::Value& storedName);

}  // namespace accounts::directory
