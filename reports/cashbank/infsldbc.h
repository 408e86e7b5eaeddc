// The bank balances at a date (infsldbc.cpp).
#pragma once

namespace cashbank::sldbc {

void INFSLDBC();
// The workbook step on the slots as the dialog leaves them.
bool balancesWorkbook();

}  // namespace cashbank::sldbc
