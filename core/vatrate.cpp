/*
 * Looks up the general VAT rate for the working date's year and month in QZIVA, opening the table
 * first if needed.
 */
#include "core/vatrate.h"

#include <string>

#include "core/globals.h"
#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"

namespace core {

double TASAIVA() {
    auto& ws = dbf::workspace();
    if (!ws.isOpen("IVA")) standardOpen("IVA", BD("QZIVA"), 1);
    dbf::Table& iva = ws.area("IVA");
    iva.setOrder(1);
    // Keeps the "yyyymm" head of DTOS's "yyyymmdd", the form order 1 is sought by.
    const std::string anoMes = xb::substr(xb::date::dtos(FECHASYS().day()), 1, 6);
    if (!iva.seek(xb::Value::text(anoMes))) iva.goBottom();
    return iva.eof() ? 0 : iva.get("TASA_VG").num();
}

}  // namespace core
