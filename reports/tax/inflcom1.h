// The statutory VAT purchase book ("Modelo Seniat"): what INFLCOM1 shares
// with the variants that merge payment orders into the book through a
// per-user work table (INFLCOM2 with LIBCOM, INFLCOM3 with COM_OP): the
// signs of purchases, the sheet's header and two-row heads, the summary of
// the return's purchase lines, and the fill, the rows and the filter of the
// work table.
#pragma once

#include <string>
#include <vector>

#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace tax::purchases {

// The sheet's fonts: Arial 12 bold, Arial 9 bold, Arial 8, CENTURY 8 bold.
struct Fonts {
    int big = 0, head = 0, small = 0, detail = 0;
};
Fonts registerFonts();

// Header rows 1 to 4 (company, "Fecha :", "RIF ", "Hora  :", the row-3
// title, the period) and the two-row heads of rows 5 and 6 for the first
// `columns` columns; `rateHead` is the head of column 11.
void sheetHeader(core::WorkbookSheet& wb, const Fonts& f, const std::string& title, int columns,
                 const std::string& rateHead = "ALIC");

// The summary below the totals row `t`: line 30 and the three rate bands
// (33, 332, 333) with line 35, or line 35 alone.
struct Summary {
    double line30 = 0;
    double base[3] = {0, 0, 0};  // 33, 332, 333
    double tax[3] = {0, 0, 0};
    double credit = 0;           // line 35's credit: every document's tax
    double line35Base() const { return line30 + base[0] + base[1] + base[2]; }
    // Feeds the band of a rate: 11.5 <= r <= 12.4 line 33, above line 332,
    // below line 333.
    void band(double rate, double base, double tax);
};
void writeSummary(core::WorkbookSheet& wb, const Fonts& f, int moneyFormat, int t, const Summary& s,
                  bool only35);

// The per-user work table of the payment-order variants: LIBCOM or COM_OP.
struct WorkTable {
    std::string prefix;       // "LIBCOM" or "COM_OP"
    bool thirdParties = false;  // COM_OP: FAC_TERCER, FAC_EXONER, all orders, ORD_NUMERO
    std::string account;      // COM_OP: only this account's purchases and orders ("" all)
};
core::CdxWorkTable workTable(const WorkTable& w);
// Empties and fills the work table from QZCOM and QZORD (the documents
// dated within range row 1) and indexes it; returns it, shared, under order
// 1 (DTOS(FECHA)) at the top. `description` takes the account's
// description when TERCEROS holds the account.
dbf::Table& fill(const WorkTable& w, std::string& description);

// The sign of a work-table row: -1 for a debit note, +1 otherwise.
double rowSign(const std::string& tipo);
// The type text of a row: "01-FACTURA", "02-NOTA DEBITO", "03-NOTA CREDITO",
// "04-ORDEN PAGO", or "00".
std::string typeText(const std::string& tipo, bool orders);

// One row of the work table with the book's values: the sign of a debit
// note on total, base and tax; base and tax 0 for an untaxed row.
struct BookRow {
    xb::Value fecha;
    std::string tipo, numero, numcon, nombre, rif, estado;
    double total = 0, exoner = 0, base = 0, tax = 0, neto = 0;
    bool untaxed = false;
};

// The work table's fields, bound once.
class Rows {
public:
    explicit Rows(dbf::Table& t);
    // The current row.
    BookRow read() const;

private:
    dbf::Field fecha_, rif_, tipo_, nombre_, numero_, numcon_, neto_, bruto_, impto_, estado_, exoner_;
};

// The filter of the work table's rows: the period of range row 1 and the
// state when one is given.
xb::BlockPtr workFilter();

}  // namespace tax::purchases
