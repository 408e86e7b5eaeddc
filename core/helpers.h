// Helpers every report step shares around its parameter dialog: the
// parameter slots, the month defaults of an empty date range, the record
// filter built as text and compiled once, and APPRUN.
//
// The month bounds (INIMES, FINMES), MES, MN/MX and BLOQ themselves are the
// run time's (platform/xbase/builtins.h, compiler.h); this file only adds
// what the report steps do with them.
#pragma once

#include <string>
#include <vector>
#include <string_view>

#include "platform/xbase/value.h"

namespace core {

// ---- parameter slots -------------------------------------------------------

// Names of the slots of range row n ("from", "to") and criterion row n:
// CRGO_I<n>, CRGO_F<n>, CRGO_C<n>; and the mixed-case form that the edit
// fields and the filter texts carry ("cRgo_I1").
std::string slotFrom(int n);
std::string slotTo(int n);
std::string slotCrit(int n);
std::string mixedCase(std::string_view slot);  // "CRGO_I1" -> "cRgo_I1"

// Gives a slot its value (the entry does so before it builds the dialog).
// Slots 1..6 are globals from start-up; higher ones are created by this
// assignment (in the innermost private frame, else as globals).
void setSlot(std::string_view name, xb::Value v);
xb::Value slot(std::string_view name);

// ---- texts of the outputs ----------------------------------------------------

// A date value as the reports show it, "dd/mm/yyyy" (DTOC).
std::string dtoc(const xb::Value& v);
// A text stored in the OEM code page (CP850) as it is shown, printed and
// written into workbooks (CP1252).
std::string win(std::string_view s);
// A counter, document or voucher number as a listing line or a workbook
// cell shows it: STR(n, width) (strWhole) or STRZERO(n, width)
// (strzeroWhole) while the number fits its width, byte for byte; a number
// wider than that is written whole, and the line grows by the extra
// characters, where STR and STRZERO would give `width` asterisks (no book
// or voucher may show a number so). STR and STRZERO themselves keep their
// asterisks: keys and fixed-layout files built with them rely on the width.
std::string strWhole(double n, int width);
std::string strzeroWhole(double n, int width);

// ---- accept and workbook actions ------------------------------------------

// Which month an empty date range takes: the working date's or today's.
enum class MonthOf { WorkingDate, Today };

// The date that MonthOf names (FECHASYS, or today's date).
xb::Value monthBase(MonthOf base);

// Fills an empty "from" date slot with INIMES and an empty "to" date slot
// with FINMES of the base date. Slots that hold a date stay as they are.
void fillEmptyDates(std::string_view fromSlot, std::string_view toSlot, MonthOf base);
// The same for range row n.
void fillEmptyDates(int rangeRow, MonthOf base);

// The record filter as text: starts with ".t." and grows by ".and." terms;
// compiled once (BLOQ) and evaluated per record.
class FilterText {
public:
    FilterText() = default;

    // Appends ".and." + condition.
    FilterText& add(std::string_view condition);
    // Appends only when `filled`.
    FilterText& addIf(bool filled, std::string_view condition);

    // Terms of the common kinds, appended when the "from" slot of range row
    // n is not empty:
    //   date range:  ".and.DTOS(<field>) >= DTOS(cRgo_I<n>) .and. DTOS(<field>) <= DTOS(cRgo_F<n>)"
    //   code range:  ".and. ALLTRIM(<field>) >= ALLTRIM(cRgo_I<n>) .and. ALLTRIM(<field>) <= ALLTRIM(cRgo_F<n>)"
    // (a code range so selects by prefix).
    FilterText& dateRange(std::string_view field, int n);
    FilterText& codeRange(std::string_view field, int n);
    // A name criterion, appended when criterion slot n is filled: the typed
    // text occurs in the stored name that `field` gives, letter case aside
    // (nameContains, called by the compiled text as CONTIENE_NOMBRE).
    FilterText& nameContains(std::string_view field, int n);

    const std::string& text() const { return text_; }
    // BLOQ of the text. A text that does not compile raises the run time's
    // CompileError (the kit's error handler reports it).
    xb::BlockPtr compile() const;

private:
    std::string text_ = ".t.";
};

// A name typed into a criterion field against a name as stored: true when
// the trimmed typed text (CP1252, as the dialog holds it; the "@!" picture
// gives it in capitals) occurs in the stored name (CP850, often in mixed
// case), letter case aside, accented letters included. An empty typed text
// matches every name.
bool nameContains(std::string_view typed, std::string_view stored);

// Evaluates a compiled filter block for the current record.
bool passes(const xb::BlockPtr& filter);

// ---- programs ---------------------------------------------------------------

// APPRUN: activates a running program whose program file matches the file
// part of the command line (after the last backslash, upper case) and returns
// true; otherwise starts the command line with a normal window, not waiting,
// and returns false. A command line whose program part is empty (it begins
// with a blank, as UBIEX + " " + a workbook name does) starts nothing.
bool APPRUN(std::string_view commandLine, bool activate = true);

// Registers the helpers that compiled texts call by name (APPRUN,
// MEM_CREAR, and INIMES, FINMES, MES, MN, MX when the run time has not
// registered them) and hands finished workbooks to the kit's shell open.
// Idempotent; the dialog and the workbook call it.
void registerReportHelpers();

// What an entry prints: a listing, or a statutory book (the VAT sales and
// purchase books, the withholding vouchers, lists, certificate and file for
// the tax authority), which is never printed short: where a listing goes on
// without records another program holds and tells the person so, a
// statutory book is refused (core/leftout.h).
enum class Printed { Listing, StatutoryBook };

// Registers a report entry (no arguments, returns nothing) under its name so
// that the command line can call it, counted as taking no argument (a call
// with one is refused naming it); a report module does so once at start:
//   const bool registered = core::registerEntry("INFVENC", INFVENC);
bool registerEntry(std::string_view name, void (*entry)(), Printed printed = Printed::Listing);

// Registers a report entry with one text argument, which the command line
// gives (PDF1("COTIZA.RPT")). A call without it or with another kind of
// value is a run-time error naming the entry; the entry checks the text.
bool registerEntry(std::string_view name, void (*entry)(const std::string& argument),
                   Printed printed = Printed::Listing);

// Whether a statutory book's entry is running (called from the command
// line, or by another entry).
bool statutoryRunning();

// The names of the entries registered so far, in upper case and sorted (the
// start-up's GENTXT once registerCore has run).
std::vector<std::string> registeredEntries();

}  // namespace core
