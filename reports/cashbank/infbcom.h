// The trial balance, balance sheet and profit and loss (infbcom.cpp).
#pragma once

namespace cashbank::bcom {

void INFBCOM();
void INFBG();
void INFGYP1();

// Their workbook steps on the slots as the dialogs leave them.
bool trialBalanceWorkbook();
bool balanceSheetWorkbook();
bool profitAndLossWorkbook();

}  // namespace cashbank::bcom
