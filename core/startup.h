// Start-up and end of a run of the report runner.
//
// MAIN(argument), in this order:
//   1. declare the globals (globals.h);
//   2-3. read Belkane/FECHA (default "DATE()") and turn it into the working
//        date FECHASYS by character positions (workingDateOf);
//   4. run-wide defaults: driver DBFCDX, default folder "\VURUZORE", dates
//      "dd/mm/yyyy" with century and epoch 2000, deleted records hidden,
//      shared opens;
//   5-9. AMBIENTE: the other settings keys and the company's tax id;
//   10. the dialog templates (the pick-list's "F5") are the kit's own;
//   11. the argument compiled into a block with BLOQ;
//   12. the hidden main frame "Reportes  ";
//   13. the block evaluated (the report entry runs inside);
//   14-15. the frame activated minimised and closed; returns true.
// Errors (a settings file that cannot be used, a user code Idusuario that is
// not 1 to 32 letters and digits, a missing companies table, an
// argument that does not compile or names no entry) are run-time errors: the
// caller runs MAIN under the kit's error handler (kit::runGuarded).
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"

namespace core {

// The settings file (a system path under the drive root).
inline constexpr const char* kSettingsFile = "\\VURUZORE\\exe\\VURUZORE.Ini";

bool MAIN(std::string_view argument);

// What the person meant by a command line `argument` whose evaluation ended
// in `e`, in Spanish (code page 1252): an entry written without its
// brackets ("INFVENC": write 'INFVENC()'), or a name that is no entry of
// the program ("INFVENCX()": see --help and the README's list). "" when
// `e` is not about the name the whole command line is.
std::string commandLineAdvice(std::string_view argument, const xb::Error& e);
// Steps 1 to 9 of MAIN: what every use of the program needs before it
// reads the company's tables (the index commands run after it too).
// `settings`: ReadOnly reads the settings file without writing any default
// back and opens the companies register read-only (a check that must leave
// the company's folder as it found it and asks for no write access).
void startUp(SettingsAccess settings = SettingsAccess::ReadWrite);
void AMBIENTE(SettingsAccess settings = SettingsAccess::ReadWrite);

// The company's record in the companies register QZEMP (common folder, NTX
// driver, shared, alias EMP, left open): the last record whose EMP_NOMBRE
// begins with EMPRESA, as stored (OEM code page) or converted, or once both
// are trimmed. `found` false when none matches. `readOnly`: the register
// opened read-only (shared all the same).
struct CompanyRecord {
    bool found = false;
    std::string rif;         // EMP_RIF without surrounding blanks
    std::string dir[4];      // EMP_DIR1 .. EMP_DIR4 as stored
};
CompanyRecord lookupCompany(bool readOnly = false);

// GENTXT: entry without a dialog; the kit's file-open dialog ("*.txt",
// "Seleciones el archivo txt"), then "Notepad " + the chosen path, waiting
// until it ends.
void GENTXT();

// The working date of a FECHA text: day = characters 1-2, month = 4-5,
// year = 7-10 (a year of one or two digits is taken in the 1900s, as before
// the epoch is set); the empty date when these do not make a real date.
xb::DayNumber workingDateOf(std::string_view text);

// Registers the start-up's entries and helpers (GENTXT, the path functions,
// the table engine's record functions). Idempotent; MAIN calls it first.
void registerCore();

}  // namespace core
