// What the embroidery workshop's workbooks share: the two parameter dialogs
// (the programme list's: dates, document numbers and five criteria; the
// machine log's: dates, document numbers, customer and a name), the sheet's
// fonts, header rows and two-row heads, the detail styles, the total row,
// and the customer's name as the sheets show it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/workbook.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"
#include "platform/xls/workbook.h"

namespace production::workshop {

// A criterion row: label, picture and the slot's initial value.
struct Criterion {
    std::string label;
    std::string picture;  // "@!" or "99/99/9999"
    xb::Value initial;    // blanks of the field's width, or the empty date
};

// A text criterion of `width` blanks, and a date criterion.
Criterion text(std::string label, int width);
Criterion date(std::string label);

// The programme list's five criteria ("Cod Cliente:", "Nombres Cliente $",
// "Fecha Cotizac:", "Multilogo:", "Aprobados:").
std::vector<Criterion> programmeCriteria();
// The machine log's two: "Cod Cliente:" and the 20-wide name criterion.
std::vector<Criterion> machineCriteria(std::string nameLabel);

// The dialog with the range rows "Fecha Emision:" (empty dates) and "No
// Documento:" (8 blanks each; the "to" field checks from <= to; a
// production document number is no catalogue code, so the "from" field is
// not checked against one), then the criteria; "&Aceptar" and the workbook
// button both call `write`. Returns when the dialog is closed.
void runDialog(const std::string& title, const std::vector<Criterion>& criteria,
               const std::function<void()>& write);
// The production-order lines' dialog: one range row "No Documento:" with
// the text range's checks, no date row.
void runDocumentDialog(const std::string& title, const std::vector<Criterion>& criteria,
                       const std::function<void()>& write);

// The fonts and formats of every workshop sheet (the usual formats; "Arial"
// 14 bold, "Arial" 12 bold, "Arial" 8, "CENTURY" 8, "CENTURY" 8 bold,
// "Arial" 8 bold) and the styles built on them.
struct Styles {
    int company = 0, title = 0, small = 0, century = 0, centuryBold = 0, headBold = 0;
    int money = 0;
    xls::Style centred() const;    // detail cell, centred
    xls::Style plain() const;      // detail cell, default alignment
    xls::Style right() const;      // detail cell, right-aligned
    xls::Style amount() const;     // detail number "#,##0.00", default alignment
    xls::Style totalLabel() const; // "Total..:"
    xls::Style total() const;      // a total formula ("Arial" 8, "#,##0.00")
};
Styles registerStyles();

// Header rows: `EMPRESA` (1, companyColumn), "Fecha:" + the working date
// (1, dateColumn), the title (2, companyColumn), "Hora :" + time (2,
// dateColumn) and the parameter line (3, companyColumn).
void header(core::WorkbookSheet& wb, const Styles& s, int companyColumn, int dateColumn,
            const std::string& title, const std::string& params);
// "Desde: " + from + " Hasta: " + to of the date range (row 1).
std::string periodLine();

// The two-row column heads in rows 4 and 5 from column 1.
void heads(core::WorkbookSheet& wb, const Styles& s, const std::vector<std::string>& upper,
           const std::vector<std::string>& lower);

// After the last detail row: one empty row, then `label` at labelColumn
// and "_SUM(6,c,nc13-1,c)" at each of `sums`. NC13 is left on the total row.
void totalRow(core::WorkbookSheet& wb, const Styles& s, core::RowCounter& NC13, int labelColumn,
              const std::string& label, const std::vector<int>& sums);

// The customer's name for a code, converted to the Windows code page: the
// sought QZCLI record's CLI_NOMBRE, or 25 blanks when the code is not there.
std::string customerName(dbf::Table& cli, const xb::Value& code);

// A date field's value as text (DTOC).
std::string dateText(const xb::Value& v);
// A stored text as the sheet shows it (Windows code page).
std::string shown(const std::string& stored);

}  // namespace production::workshop
