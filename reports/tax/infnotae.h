// The document registers kept in the plain sales book's layout (delivery
// notes, sales quotations, sales orders) and the plain purchase book: the
// same dialog, selection, printed frame and workbook pattern over another
// document table, each a variant given as data.
#pragma once

#include <string>

namespace tax::registers {

// What follows the period in the printed parameter line.
enum class ParamLine {
    Full,    // cashier, RIF and NIT (as the sales book)
    NoNit,   // cashier and RIF
    Period,  // the period only
};

// The workbook's layout.
enum class SheetKind {
    Register,   // day, number, party, RIF, amount, exempt, base, %, tax, state
    Order,      // the register with a sequence and the date in front
    Short,      // date, number, party (of FAC_SUBCLI), RIF, amount, state
    Purchases,  // the plain purchase book's fifteen columns
};

struct Variant {
    std::string entry;        // "INFNOTAE"
    std::string title;        // the dialog's title
    std::string table;        // "QZNOTAE"
    std::string alias;        // "NTE"
    int order = 3;            // the table's date order
    std::string job;          // print-job title
    std::string boldTitle;    // the listing's bold title
    std::string word;         // in place of "VENTAS" in the second head line
    std::string fourthStart;  // the fourth head line before "NOMBRE O RAZON SOCIAL"
    double ntRate = 16;       // the non-taxpayer rate
    ParamLine params = ParamLine::Full;
    bool purchases = false;   // the purchase book: QZPRO as CLI, sales signs, type condition
    std::string workbook;     // "NOTAE.xls"
    SheetKind sheet = SheetKind::Register;
    std::string sheetTitle;   // row 2
    std::string numberHead;   // "Nro NOTAE."
    std::string amountHead;   // "NOTAE+IMPTOS"
    std::string pageHeader;   // "Nota de entrega en  Excel"
};

// Builds the variant's dialog and runs it until it is closed.
void run(const Variant& v);

// The register of delivery notes (INFNOTAE), which INFNOTA1 varies.
const Variant& deliveryNotes();

}  // namespace tax::registers
