// The quotation that the business suite hands over in COTENC (its first
// record: the header) and COTDET (every record, in record order: the lines)
// in the data root, shared by PDF1 (the quotation through the report engine
// to PDF) and COTXLS (the quotation as a workbook).
#pragma once

#include <string>

#include "platform/xbase/value.h"

namespace documents::quotation {

// The header fields as the entries read them. Texts are converted from the
// data store's code page (CP850) to the one printed and written (CP1252),
// except the number, which is checked as it is stored.
struct Header {
    std::string numero;  // FAC_NUMERO as stored
    std::string codcli, conpag, obser, nombre, dir1, dir2, rif, tel1, tel2;
    xb::Value fecha, fechav;
    double bruto = 0, descue = 0, impto = 0, neto = 0;
};

// Opens COTENC and COTDET under the aliases ENC and DET through BD2 (shared,
// the aliases closed first; record order) and reads the first header
// record. A missing table is the run-time error of the standard open; an
// empty COTENC is refused naming the table.
Header open();

// A CP850 text of the hand-over tables as printed and written (CP1252).
std::string shown(const xb::Value& v);

}  // namespace documents::quotation
