// Overdue documents at a cut-off date and open-document lists: the printed
// listing and the workbook that the overdue receivables (INFVENC, and
// INFRECI from the receipt dialog), the overdue payables (INFCXP) and the
// supplier and customer document lists (INFDOCXP, INFDOCXC) produce, each
// from its own dialog.
//
// The steps read the issue-date and code ranges from the parameter slots
// (CRGO_I1..CRGO_F4); what differs between the entries is passed here: the
// tables, the texts, rulers and heads, the sign set of each output and the
// kind of amounts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialog.h"
#include "core/helpers.h"
#include "core/validate.h"
#include "platform/xbase/value.h"

namespace accounts::vencidos {

// The amounts a report shows: aged (balance, foreign and revalued amounts,
// days overdue at the cut-off) or open documents (net, paid and balance;
// days, foreign and revalued amounts print 0).
enum class Amounts { Aged, Open };

// What one report of the family is made of.
struct Family {
    std::string documents = "QZFAC";  // alias FAC
    std::string parties = "QZCLI";    // alias CLI
    Amounts amounts = Amounts::Aged;
    // Documents with a sign of -1 in the listing and in the workbook.
    std::string printSigns = "AN,CR,DV";
    std::string sheetSigns = "AN,CR,DV";
    // Listing: job name, title line, the two by-documents head lines.
    std::string job = "Listado de Documentos CxC Vencidos";
    std::string title = "Documentos (Cuenta por Cobrar) Vencidos";
    std::string docHead1 =
        "CODIGO    NOMBRE DEL CLIENTE   NUMERO     FECHA  DIAS FECHA DE   DIAS            MONTO   EN "
        "  MONEDA  MONTO REVALUADO EN";
    std::string docHead2 =
        "CLIENTE                       DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    "
        "EXTRANJERA     MONEDA NACIONAL";
    // The party's name as shown: with the licence holder's name (customers
    // of the overdue receivables), or the name alone (the workbook adds
    // `sheetNameSuffix`).
    bool licenceName = true;
    std::string sheetNameSuffix;
    // The party word of the by-documents sheet's first two heads.
    std::string partyWord = "Cliente";
    // Open documents: the listing's general total shows the signed nets,
    // paid amounts and balances, or the balances and two zeros.
    bool totalsNetPaid = true;
    // Workbook: file, title, page-header title, "Pag: " column by party and
    // by documents.
    std::string workbook = "VENCIM23.XLS";
    std::string sheetTitle = "Documentos (Cuentas por Cobrar) Vencidos";
    std::string sheetHeader = "Documentos Vencidos en  Excel";
    int pagColumnParty = 11, pagColumnDocs = 10;
};

// The overdue receivables (INFVENC, INFRECI).
Family receivables();

struct Params {
    Family family = receivables();
    // Order and grouping: by customer (QZFAC order 2) or by document type
    // (order 1).
    bool byDocuments = false;
    // The cut-off date, and the text the compiled filter compares the due
    // date with (the slot's variable, or an expression such as "DATE()").
    xb::Value cutoff;
    std::string cutoffExpr;
    // The current exchange rate (revalued = foreign x rate).
    xb::Value rate;
    // Party-name fragment; blank: no name condition.
    std::string nameFragment;
    // Open documents: the slot names of the supplier-class and of the
    // document-state criterion ("" none); the record's value must occur in
    // the typed text.
    std::string classSlot, stateSlot;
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
// count -1, every other type +1; or the types of another sign set.
double signOf(std::string_view tipo);
double signOf(std::string_view tipo, std::string_view set);
// The conditions of the four ranges (document number, customer code, issue
// date, seller code), after the empty issue dates took the month of today.
core::FilterText rangeConditions();
// "dd/mm/yyyy" of a date value.
using core::dtoc;

// The document-type choice of a dialog (criterion `n`), with its list at
// (row, col) in text units and the title text before the choice.
core::CriterionRow typeCriterion(double row, double col, std::string titlePrefix);

// The slots of the four ranges (document numbers, party and seller codes of
// 10 characters, the empty issue dates) and the type choice "Todos (*) ".
void rangeSlots();
// Width of the dialog's code fields: K + 7 x MN(10, cRgo_I1).
double codeWidth();
// The overdue pair (INFVENC, INFCXP): the criteria's slots (today's date
// as the cut-off, a name fragment, the current exchange rate of the
// configuration record, CON left open); the criteria rows "Para el d\xEDa:",
// "<party> Nombre", "Valor M.Extr." and the document type; and the outputs'
// parameters read from them, of `family`.
void cutoffSlots();
void cutoffCriteria(core::ParamDialog& dlg, const std::string& partyWord);
Params cutoffParams(Family family, bool byDocuments);

// Ends the dialog of a family entry (INFVENC, INFCXP, INFDOCXP, INFDOCXC)
// and runs it: the buttons (ACEPTAR the listing, EXCEL the workbook, both
// with `params` read from the dialog's slots; PERALT flips `ORDEN`, the
// focus going to the workbook button) and the order label.
void runDialog(core::ParamDialog& dlg, core::OrderToggle& ORDEN, const std::function<Params()>& params);

// The code checks of the customer and seller ranges of INFVENC and INFRECI.
core::FieldCheck EVALCLI55();
core::FieldCheck EVALVE33();
// The seller catalogue, labels and questions that the seller checks of the
// family share (QZVEN, list "VEN"); each check adds its own rules.
core::ValidatorRules sellerRules();

}  // namespace accounts::vencidos
