// The bank movement list, statement and reconciliation (infmovbc.cpp).
#pragma once

namespace cashbank::movbc {

void INFMOVBC();
void INFCTABC();
void INFCONBC();

// Their workbook steps on the slots as the dialogs leave them.
bool movementsWorkbook();
bool statementWorkbook();
bool reconciliationWorkbook();

}  // namespace cashbank::movbc
