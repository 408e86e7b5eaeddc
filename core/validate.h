// Code checks of the parameter dialogs: the shared check VENTANA_I with its
// lookup types, and the validator pattern that the report modules
// instantiate (EVALCLI55, EVALVE33 ...): the catalogue reopened, the code
// normalised, an unknown code answered with the "Error en Captura" question
// and the pick-list.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/dialog.h"
#include "platform/dbf/table.h"
#include "platform/kit/kit.h"

namespace core {

// Closes an alias when it is open and opens the catalogue `table` from DIR3
// under it (driver DBFCDX, shared, a new area), order 1, at the top.
dbf::Table& reopenCatalogue(std::string_view table, std::string_view alias);

// VENTANA_I: checks the code of a slot against the catalogue of the lookup
// type (1-14 and 16, see validate.cpp); when the list condition holds, beeps and
// runs the pick-list, and a chosen row's code goes into the slot and the
// field. Always returns true. Other types check nothing.
bool VENTANA_I(int type, const SlotRef& slot, kit::Get* field);

// A report's validator, described by its catalogue, texts and deviations.
struct ValidatorRules {
    std::string table;       // catalogue table ("QZCLI")
    std::string alias;       // its alias ("CLI")
    std::string codeField;   // "CLI_CODIGO"
    std::string pickType;    // "CLI"
    std::string labelFrom;   // "El Cliente numero: "
    std::string labelTo;     // "" = labelFrom ("El cliente numero: ")
    std::string question;    // "\xBFDesea Seleccionar del Catalogo de cliente?" (CP1252)
    std::string questionTo;  // "" = question (the "to" field may ask otherwise)
    int pad = 0;             // normalise to 8, 4 or 2 digits; 0: as typed

    // A blank code: accepted as it is, the pick-list opened at once (a
    // chosen code taken; otherwise the code of the row the catalogue stands
    // on), or replaced by the code of the row the catalogue stands on (the
    // first one, as it was just reopened).
    // PickOrBlank: the list at once, a chosen code taken; otherwise the field
    // stays blank (it selects every code).
    enum class Blank { Accept, Pick, TakeCurrent, PickOrBlank };
    Blank blankFrom = Blank::Accept, blankTo = Blank::Accept;
    // After No or a cancelled list: refuse (the focus stays), or take the
    // code of the row the catalogue stands on (blank after a failed search)
    // and accept.
    bool declineAcceptsFrom = false, declineAcceptsTo = false;
    // A found code: replaced by the found row's code (and the field
    // refreshed), or kept as typed.
    bool copyFoundFrom = true, copyFoundTo = true;
    // The "to" field also needs from <= to.
    bool toNotBelowFrom = false;

    // How a code was taken from the catalogue: typed and found, chosen in
    // the pick-list, or the record current after a list closed without a
    // choice (or a blank taken as the current record). The report is told,
    // with the catalogue standing on that record, so that it can keep the
    // record's name (a heading names the warehouse or customer chosen).
    enum class Taken { Found, Chosen, Current };
    std::function<void(Taken how, dbf::Table& catalogue)> taken;
};

class CodeValidator {
public:
    explicit CodeValidator(ValidatorRules s) : s_(std::move(s)) {}

    // The check of one field: `which` 1 for "from", 2 for "to".
    bool check(const SlotRef& slot, kit::Get* field, int which) const;
    // As a dialog check (validatedRange).
    FieldCheck fieldCheck() const;

    // The normalised form of a typed code: the number it begins with, with
    // leading zeros to `pad` digits ("123" -> "00000123", "ABC" ->
    // "00000000"); a blank code stays blank.
    static std::string normalise(std::string_view code, int pad);

    const ValidatorRules& rules() const { return s_; }

private:
    ValidatorRules s_;
};

// The customer check of the receivables reports: QZCLI, 8 digits, "El
// Cliente numero: " / "El cliente numero: ", the question about "cliente",
// a blank code opens the list at once.
ValidatorRules customerValidator();

}  // namespace core
