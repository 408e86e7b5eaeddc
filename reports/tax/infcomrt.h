// The VAT withholding vouchers: what INFCOMRT (a voucher page per record)
// shares with its summary INFCCOM: the per-user input table RETENC that the
// suite writes before the run, one voucher line with its number, the
// company's RIF and address, and the printed fonts.
#pragma once

#include <string>
#include <string_view>

#include "platform/dbf/table.h"
#include "platform/kit/kit.h"
#include "platform/xbase/value.h"

namespace tax::vouchers {

// Opens RETENC + user (alias RTP, NTX driver, shared) with its index
// RETENC + user + ".NTX" as the order when that file exists (record order
// otherwise), at the top. A missing table is a run-time error naming it.
dbf::Table& openInput();
// Whether the suite wrote RETENC + user for the user of the run. When it did
// not (it writes the table only for a user it made vouchers for), a box
// says that the user has no withholding vouchers, under `caption`; the
// entry then ends without its dialog.
bool inputWritten(std::string_view caption);

// One voucher line of RETENC.
struct Voucher {
    std::string numtra, rif, contri, dir[4], tipdoc, docpag, numfis, numcon, afecta;
    xb::Value fchemi, fchpag, inicio, fin;
    double neto = 0, exento = 0, base = 0, porcen = 0, impto = 0, retiva = 0;

    // VAL(IVA_NUMTRA) (0 when empty).
    double sequence() const;
    // Year-month-sequence: yyyy-mm-STRZERO(VAL(IVA_NUMTRA), 8), of `date`.
    std::string number(const xb::Value& date) const;
    // The workbook's voucher date: IVA_FCHPAG, or IVA_FCHEMI when empty.
    xb::Value sheetDate() const;
    // IVA_DOCPAG when the type is `tipo`, else 8 blanks.
    std::string docIf(const char* tipo) const;
    // IVA_AFECTA for a debit or credit note, else 8 blanks.
    std::string affected() const;
};

// The fields of RTP bound once.
class VoucherFields {
public:
    explicit VoucherFields(dbf::Table& t);
    Voucher read() const;

private:
    dbf::Field numtra_, fchemi_, fchpag_, inicio_, fin_, rif_, contri_, dir_[4], tipdoc_, docpag_,
        numfis_, numcon_, afecta_, neto_, exento_, base_, porcen_, impto_, retiva_;
};

// The company of the vouchers: its RIF ("J-COLOQUE RIF" when not found) and
// address lines, without surrounding blanks, in the Windows code page.
struct Company {
    std::string rif = "J-COLOQUE RIF";
    std::string dir[4];
};
Company company();

// "dd/mm/yyyy" of a date value.
std::string dtoc(const xb::Value& d);

// The printed fonts: "MS MINCHO" 8, 9 bold, 11 bold underlined, 8 bold
// underlined.
inline const kit::Font kNormal{"MS MINCHO", -8, false, false};
inline const kit::Font kBold9{"MS MINCHO", -9, true, false};
inline const kit::Font kTitle{"MS MINCHO", -11, true, true};
inline const kit::Font kHead{"MS MINCHO", -8, true, true};

}  // namespace tax::vouchers
