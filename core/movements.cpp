/*
 * Binds QZMOVI's line fields by name once and answers the stock, sales, season and operation
 * questions from raw field text. The string_view helpers and the MoveLine overloads give the same
 * answers. The MoveLine overloads read the current record through rawOf, so absent optional fields
 * count as blank.
 */
#include "core/movements.h"

#include "platform/xbase/builtins.h"

namespace core {

namespace {

// A field bound when the table has it (old layouts may lack a few of the
// fields no report of the caller reads); an unbound one reads blank.
dbf::Field opt(dbf::Table& t, std::string_view name) {
    // The seven fields before MOV_COSTO are bound with t.field without this check; the rest come
    // through here, so a table lacking them still yields a MoveLine.
    return t.fieldIndex(name) >= 0 ? t.field(name) : dbf::Field();
}

// An unbound field reads as an empty view: it never begins with a prefix and trims to empty.
std::string_view rawOf(const dbf::Field& f) { return f.valid() ? f.raw() : std::string_view(); }

bool beginsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

MoveLine::MoveLine(dbf::Table& t)
    : table(&t),
      modulo(t.field("MOV_MODULO")),
      codcli(t.field("MOV_CODCLI")),
      docume(t.field("MOV_DOCUME")),
      codigo(t.field("MOV_CODIGO")),
      fecha(t.field("MOV_FECHA")),
      canund(t.field("MOV_CANUND")),
      es(t.field("MOV_ES")),
      costo(opt(t, "MOV_COSTO")),
      total(opt(t, "MOV_TOTAL")),
      mtomer(opt(t, "MOV_MTOMER")),
      codven(opt(t, "MOV_CODVEN")),
      grupo(opt(t, "MOV_GRUPO")),
      multma(opt(t, "MOV_MULTMA")),
      almace(opt(t, "MOV_ALMACE")),
      lotes(opt(t, "MOV_LOTES")),
      unidad(opt(t, "MOV_UNIDAD")),
      equiv(opt(t, "MOV_EQUIV")),
      origen(opt(t, "MOV_ORIGEN")),
      operac(opt(t, "MOV_OPERAC")),
      tipo(opt(t, "MOV_TIPO")),
      asotip(opt(t, "MOV_ASOTIP")),
      asodoc(opt(t, "MOV_ASODOC")),
      usuari(opt(t, "MOV_USUARI")) {}

std::string MoveLine::code() const { return xb::trim(codigo.raw()); }

bool tiedInvoiceLine(std::string_view origen, std::string_view asotip, std::string_view asodoc) {
    if (!beginsWith(origen, "FAC")) return false;
    if (xb::alltrimView(asotip).empty() || xb::alltrimView(asodoc).empty()) return false;
    // Example: origen "FACT", asotip "GR", asodoc "00012" is tied and gives true; with asotip
    // "PD01" it is an order tie and gives false.
    return !beginsWith(asotip, "PD");
}

bool tiedInvoiceLine(const MoveLine& l) {
    return tiedInvoiceLine(rawOf(l.origen), rawOf(l.asotip), rawOf(l.asodoc));
}

bool tiedInvoiceLineAny(const MoveLine& l) {
    return beginsWith(rawOf(l.origen), "FAC") && !xb::alltrimView(rawOf(l.asotip)).empty() &&
           !xb::alltrimView(rawOf(l.asodoc)).empty();
}

double salesSign(std::string_view modulo) {
    if (beginsWith(modulo, "3")) return 1;
    if (beginsWith(modulo, "5")) return -1;
    return 0;
}

std::string_view seasonView(std::string_view equiv) {
    const std::string_view t = xb::alltrimView(equiv);
    // Example: "  AB2024V " trims to "AB2024V", whose last five characters are "2024V"; a trimmed
    // text of five or fewer is kept whole. The view points into the caller's text.
    return t.size() > 5 ? t.substr(t.size() - 5) : t;
}

std::string season(std::string_view equiv) { return std::string(seasonView(equiv)); }

std::string season(const MoveLine& l) { return season(rawOf(l.equiv)); }

std::string operationCode(std::string_view origen, std::string_view operac) {
    return std::string(beginsWith(origen, "INV") ? operac : origen);
}

std::string operationCode(const MoveLine& l) {
    return operationCode(rawOf(l.origen), rawOf(l.operac));
}

}  // namespace core
