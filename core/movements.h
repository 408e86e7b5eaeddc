// The document lines and stock movements of QZMOVI as the inventory and
// analysis reports read them: a line's fields bound once, the stock rule
// (which lines move stock and with which sign), the sales sign of the
// movement modules, the season of a line and its operation code.
//
//   dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 0);
//   core::MoveLine l(mov);
//   for (mov.goTop(); !mov.eof(); mov.skip())
//       if (l.date() <= cutoff && core::countsInStock(l)) exist += l.signedQty();
#pragma once

#include <string>
#include <string_view>

#include "platform/dbf/table.h"
#include "platform/xbase/date.h"

namespace core {

// The fields of the document line record, bound once per open table.
// Reads are of the current record.
struct MoveLine {
    explicit MoveLine(dbf::Table& t);

    dbf::Table* table;
    dbf::Field modulo, codcli, docume, codigo, fecha, canund, es, costo, total, mtomer, codven,
        grupo, multma, almace, lotes, unidad, equiv, origen, operac, tipo, asotip, asodoc, usuari;

    xb::DayNumber date() const { return fecha.day(); }
    double qty() const { return canund.num(); }
    bool enters() const { return es.log(); }
    // MOV_CANUND x +1 when MOV_ES is true (entry), x -1 otherwise.
    double signedQty() const { return enters() ? qty() : -qty(); }
    // MOV_CODIGO with its trailing blanks cut.
    std::string code() const;
};

// The stock rule's exclusion: an invoice line (MOV_ORIGEN beginning "FAC")
// whose goods moved with another document, that is whose MOV_ASOTIP and
// MOV_ASODOC are both filled and whose MOV_ASOTIP does not begin with "PD".
// An invoice line tied to an order, or tied to nothing, moves stock.
bool tiedInvoiceLine(std::string_view origen, std::string_view asotip, std::string_view asodoc);
bool tiedInvoiceLine(const MoveLine& l);
// The same exclusion with order ties included: any invoice line whose
// MOV_ASOTIP and MOV_ASODOC are both filled.
bool tiedInvoiceLineAny(const MoveLine& l);

// The stock rule without its date bound: the line is not a tied invoice
// line. (The cut-off date is the caller's: lines up to and including it.)
inline bool countsInStock(const MoveLine& l) { return !tiedInvoiceLine(l); }

// Sign of a line in the sales analyses: module "3" (sales) +1, "5" (sales
// returns) -1, any other 0.
double salesSign(std::string_view modulo);

// The season of a line: the last five characters of MOV_EQUIV once trimmed
// of blanks.
std::string season(std::string_view equiv);
std::string season(const MoveLine& l);
// The same as a view into `equiv`.
std::string_view seasonView(std::string_view equiv);

// The operation code of a line: MOV_OPERAC when MOV_ORIGEN begins with
// "INV", else MOV_ORIGEN.
std::string operationCode(std::string_view origen, std::string_view operac);
std::string operationCode(const MoveLine& l);

}  // namespace core
