// Delivery-note lines summed per product into "SALDnte.xls": what was
// delivered and not yet invoiced before a period, delivered and invoiced in
// it, and the balance at its end (INFBACKG, per lot when a lot range is
// given); or, for a clinic, the quantity and amount of each product and unit
// kind of one doctor in the period (INFNOTA4).
#pragma once

namespace documents::saldonte {

// The entry's body; `clinic` selects INFNOTA4's fields, sums and sheet.
void run(bool clinic);

}  // namespace documents::saldonte
