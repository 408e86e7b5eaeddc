// The income-tax withholding lists: what INFRTCXP shares with the lists of
// the same family (INFRTCXC, INFRTCX1, INFRCXPD) and with the annual
// certificate INFARCP: the dialog, the withholding with its party and
// control number, the printed list on the plain sales book's frame, and the
// sheet's header, heads and detail cells.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/workbook.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace tax::islr {

// ---- the dialog -------------------------------------------------------------------

struct DialogSpec {
    std::string title;                     // before the order caption
    core::OrderToggle* order = nullptr;    // "&Ordenar" and its caption; none without
    std::function<void()> accept;          // "&Aceptar"
    std::function<void()> workbook;        // "&Salida a Excel"
    bool customerRange = false;            // INFRTCXC's "Código del Cliente"
    bool toDateFixed = false;              // INFARCP: the to date follows the from date
};
// Date slots empty (and the customer slots blank), the order toggle back to
// its start, NCRI 3 without criterion fields; runs until closed.
void runDialog(const DialogSpec& d);

// The date filter of range row 1 on `dateField`, compiled; empty dates take
// the month of the working date first.
xb::BlockPtr dateFilter(const std::string& dateField, const std::string& extra = {});

// ---- one withholding on payables --------------------------------------------------------

struct Withholding {
    xb::Value fecha;
    std::string codpro, tipdoc, numdoc, numcbt, codtar;
    double mtosuj = 0, porcen = 0, mtoret = 0;
    bool order() const { return tipdoc == "OP"; }
};

// The party of a withholding: QZPRO (alias PRO) for a document, QZBEN
// (alias BEN) for a payment order.
struct Party {
    bool found = false;
    std::string code;
    std::string name;        // converted to the Windows code page
    std::string nameStored;  // as stored (OEM code page)
    std::string rif;         // as stored
    std::string tipper, reside;
    // "No registrado            " when missing.
    std::string listName() const;
    // The first 12 characters of the RIF, the code when the RIF is empty,
    // "J-0000000000" when missing.
    std::string listRif() const;
};

// QZRETCXP (alias RPT) with its parties and the documents behind the
// control numbers; tables opened by the constructor.
class Payables {
public:
    // `order`: the order of QZRETCXP. `controls`: open QZCOM and QZORD too.
    Payables(int order, bool controls = true);
    dbf::Table& rpt() { return *rpt_; }
    Withholding read() const;
    Party party(const Withholding& w);
    // The control number: the order's ORD_REFERE for "OP", else the
    // purchase's FAC_NUMCON; empty when not found.
    std::string control(const Withholding& w);
    // INFRTCX1's invoice and control columns.
    std::string dataInvoice(const Withholding& w);
    std::string dataControl(const Withholding& w);
    // Closes the withholding and party tables.
    void close();

private:
    bool seekPurchase(const Withholding& w);
    bool seekOrder(const Withholding& w);
    // A party table's fields, bound once.
    struct PartyFields {
        dbf::Field nombre, rif, tipper, reside;
    };
    dbf::Table *rpt_ = nullptr, *pro_ = nullptr, *ben_ = nullptr, *com_ = nullptr, *ord_ = nullptr;
    dbf::Field fecha_, codpro_, tipdoc_, numdoc_, numcbt_, codtar_, mtosuj_, porcen_, mtoret_;
    PartyFields proFields_, benFields_;
    dbf::Field facNumero_, facNumcon_, ordNumero_, ordRefere_, ordNumcon_;
};

// ---- the printed list -------------------------------------------------------------------

struct PrintedLine {
    xb::Value fecha;
    std::string voucher, tipo, name, rif;
    double porcen = 0;
};

struct PrintSpec {
    std::string job;          // "Listado de Retencion ISRL CXP"
    std::string title;        // "Retencion ISRL CXP"
    std::string fourthStart;  // "Nro  COMPROBANTE     "
};

// The list on the plain sales book's frame over `driver` from where it
// stands; `current` gives the line of the current record, or false when it
// is not listed.
void printList(const PrintSpec& s, dbf::Table& driver,
               const std::function<bool(PrintedLine&)>& current);

// The printed list of the withholdings on payables ("Listado de Retencion
// ISRL CXP") over QZRETCXP from where it stands: the date, voucher, type,
// party and percentage of each withholding that passes `filter`; the RIF is
// what `rif` gives, the party's listRif() when none is given.
void printPayables(Payables& p, const xb::BlockPtr& filter,
                   const std::function<std::string(const Party&)>& rif = {});

// ---- the sheet ------------------------------------------------------------------------------

struct Sheet {
    core::UsualFormats fmt;
    int fCompany = 0, fTitle = 0, fSmall = 0, fCentury = 0, fDetail = 0;
    xls::Style centred, plain, money, totalMoney, totalText;
};
// Formats and fonts ("Arial" 14 and 12 bold, "Arial" 8, "CENTURY" 8 and 8
// bold) and the styles of the detail and total cells.
Sheet registerSheet();
// Header rows 1 to 3 (company, "Fecha:", title, "Hora :", period, "RIF: ")
// and the heads of row 4.
void header(core::WorkbookSheet& wb, const Sheet& s, const std::string& title,
            const std::vector<std::string>& heads);

// The nine cells of a withholding's row.
struct SheetRow {
    xb::Value fecha;
    std::string voucher, name, rif;
    double porcen = 0, mtosuj = 0, mtoret = 0;
    std::string document, control;
};
void writeRow(core::WorkbookSheet& wb, const Sheet& s, int row, const SheetRow& r);

// The heads of the nine-column sheets.
std::vector<std::string> nineHeads(const std::string& voucherHead);

// "Desde: " + from + " Hasta: " + to of range row 1.
std::string period();

}  // namespace tax::islr
