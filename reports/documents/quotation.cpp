/*
 * Opens the two hand-over tables and copies the first COTENC record into a Header, passing its
 * texts through shown(). DET is opened but not read here, so callers walk the lines themselves.
 * The empty check comes after goTop, so a table with no record raises an error naming its path
 * instead of returning blank fields.
 */
#include "reports/documents/quotation.h"

#include "core/paths.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"

namespace documents::quotation {

std::string shown(const xb::Value& v) { return xb::cp::cp850To1252(v.str()); }

Header open() {
    dbf::Table& enc = core::useTable("ENC", core::BD2("COTENC"), 0);
    core::useTable("DET", core::BD2("COTDET"), 0);
    enc.goTop();
    if (enc.eof())
        throw xb::Error("COTENC", {xb::Value::text(core::BD2("COTENC"))},
                        core::BD2("COTENC") + " holds no quotation (the table has no record)",
                        xb::ErrorCode::External, "KVR");
    Header h;
    h.numero = enc.get("FAC_NUMERO").str();
    h.codcli = shown(enc.get("FAC_CODCLI"));
    h.fecha = enc.get("FAC_FECHA");
    h.fechav = enc.get("FAC_FECHAV");
    h.conpag = shown(enc.get("FAC_CONPAG"));
    h.obser = shown(enc.get("FAC_OBSER"));
    // Amounts become plain numbers, while both dates stay as Values so callers can test isDate()
    // before formatting them.
    h.bruto = enc.get("FAC_BRUTO").num();
    h.descue = enc.get("FAC_DESCUE").num();
    h.impto = enc.get("FAC_IMPTO").num();
    h.neto = enc.get("FAC_NETO").num();
    h.nombre = shown(enc.get("CLI_NOMBRE"));
    h.dir1 = shown(enc.get("CLI_DIR1"));
    h.dir2 = shown(enc.get("CLI_DIR2"));
    h.rif = shown(enc.get("CLI_RIF"));
    h.tel1 = shown(enc.get("CLI_TEL1"));
    h.tel2 = shown(enc.get("CLI_TEL2"));
    return h;
}

}  // namespace documents::quotation
