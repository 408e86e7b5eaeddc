// A sample report module, for the tests of the machinery only: sales
// documents of QZFAC by issue date, customer range and state, printed as a
// paged listing, and written as a paged workbook with a per-customer summary
// accumulated in a per-user CDX work table. It reads like a report file:
// entry, ACEPTAR, INF, EXCEL, TEMPORAL, C_TABLA1, PERALT.
#pragma once

namespace sample_report {

// Registers the entry INFMUESTRA() for the command line.
void registerEntry();

// The entry: builds and shows the dialog; returns when it is closed.
void INFMUESTRA();

}  // namespace sample_report
