// The current VAT rate: the general rate of the VAT table QZIVA for the
// year and month of the working date, as the price lists, labels and bills
// of materials add it to their prices.
#pragma once

namespace core {

// QZIVA (alias IVA, order 1: year and month) opened unless it is open; the
// year and month of FECHASYS sought ("yyyymm"); found: its TASA_VG; else
// the TASA_VG of the last record; 0 for an empty table.
double TASAIVA();

}  // namespace core
