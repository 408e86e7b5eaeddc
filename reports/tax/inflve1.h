// The plain VAT sales book by numbering series ("model"): the whole book in
// date order (INFLVE1, "IVAC011.xls") or in type and number order (INFLVE2,
// "IVACC.xls"), with the subtotal of the first series printed once before
// the first document numbered above 1000.
#pragma once

#include <string>

namespace tax::model {

struct Variant {
    std::string entry;      // "INFLVE1"
    std::string title;      // the dialog's title
    int order = 3;          // QZFAC order: 3 date, 1 type + number
    std::string workbook;   // "IVAC011.xls"
};

// Builds the dialog of the variant and runs it until it is closed.
void run(const Variant& v);

}  // namespace tax::model
