// INFCONT1, the payroll journal entry: its posting step, for the entry's
// "&Aceptar" and for the benchmark that runs it in the process.
#pragma once

#include <string>
#include <vector>

namespace cashbank::cont1 {

// What a posting ended with.
struct Outcome {
    bool posted = false;                // the voucher was written whole
    std::vector<std::string> closing;   // the lines of the closing list window
    std::string stop;                   // the stop box's text when not posted
    std::string stopCaption = "Stop";   // its caption ("Aviso de la Red" for a table in use)
    bool declined = false;              // a voucher that does not balance, not posted at the user's word
};

// The posting of "&Aceptar" with the dialog's slots as they stand (the end
// date CRGO_F1, the concept lists CRGO_C1 to CRGO_C3). A voucher whose
// debits and credits differ is posted only when the user says so (the
// question defaults to No). A posting that stops or is declined writes
// nothing; `closing` may then still tell of an interrupted posting undone
// first.
Outcome POST();

// The entry: the dialog "Comprobante Contable ".
void INFCONT1();

}  // namespace cashbank::cont1
