/*
 * Holds a fixed catalogue of dBase table definitions (folder, file extension, fields with type,
 * width and decimals, aliases and index keys) and turns them into paths, empty files and indexes.
 * build() makes the list once behind catalogue(). findTable() searches that list by name and,
 * failing that, builds period tables (monthly accounting movements, yearly voucher headers and
 * lines, yearly closing balances) and per-user withholding tables from the shape of the name.
 * folderPath, tablePath and indexPaths place a definition under a company folder passed as dir3,
 * and createTable writes the empty table before buildIndexes writes its CDX or NTX files.
 * catalogueField and catalogueTag go the other way, from a host file path back to its definition,
 * and accept the path only when it names the same file the catalogue places there.
 */
#include "core/catalogue.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"

namespace core {

namespace {

// Field constructors. A trailing "// ours" marks a width the store does not
// fix and that we chose to hold realistic data.
FieldDef C(const char* n, int len) { return {n, 'C', len, 0}; }
// Numeric field of width len with dec decimals. dec defaults to 0, so N("FAC_DIAS", 4) is a
// four-place whole number.
FieldDef N(const char* n, int len, int dec = 0) { return {n, 'N', len, dec}; }
// Date fields are always 8 wide, the dBase yyyymmdd form.
FieldDef D(const char* n) { return {n, 'D', 8, 0}; }
// Logical fields take a single character.
FieldDef L(const char* n) { return {n, 'L', 1, 0}; }
// Memo fields are fixed at width 10 with no decimals.
FieldDef M(const char* n) { return {n, 'M', 10, 0}; }  // a memo (FPT block number)

// Amounts in bolívares: 2 decimals, 16 places (our choice of width).
FieldDef A(const char* n) { return N(n, 16, 2); }

// Tags of a CDX table: named after the table with the order number.
std::vector<TagDef> tags(const std::string& table, std::vector<std::string> keys) {
    // Tag names are the table name plus the 1-based position of the key, all ascending. For
    // "QZFAC" with five keys this gives QZFAC1 to QZFAC5 in key order, so a key's place in the
    // list is its order number, which orderOf and catalogueTag rely on.
    std::vector<TagDef> out;
    for (std::size_t i = 0; i < keys.size(); ++i)
        out.push_back({table + std::to_string(i + 1), keys[i], false});
    return out;
}

// Builds a company-style definition whose tags come from tags(). The extension defaults to
// lower-case ".dbf", and callers pass ".DBF" or ".QZ" when the file uses another one.
TableDef table(std::string name, Folder folder, std::vector<std::string> aliases,
               std::string content, std::vector<FieldDef> fields,
               std::vector<std::string> keys, std::string ext = ".dbf") {
    TableDef t;
    t.name = std::move(name);
    t.extension = std::move(ext);
    t.folder = folder;
    // Any key at all makes the table a CDX table. An empty key list leaves it unindexed, so
    // indexPaths yields nothing and buildIndexes returns at once.
    t.index = keys.empty() ? IndexKind::None : IndexKind::Cdx;
    t.aliases = std::move(aliases);
    t.content = std::move(content);
    t.fields = std::move(fields);
    // Runs after t.name is assigned, because `name` has already been moved from and the tags must
    // take the table's name.
    t.tags = tags(t.name, std::move(keys));
    return t;
}

// The party record shared by customers and suppliers.
std::vector<FieldDef> partyRecord() {
    // Shared by QZCLI and QZPRO, so supplier rows carry the CLI_ fields too, and a change here
    // changes the file layout of both tables.
    return {
        C("CLI_CODIGO", 8),
        C("CLI_NOMBRE", 40),  // ours
        C("CLI_RIF", 15),     // ours
        C("CLI_NIT", 15),     // ours
        C("CLI_RESIDE", 1),
        C("CLI_TIPPER", 1),
        N("CLI_PORIVA", 6, 2),  // ours
        C("CLI_CLICLA", 4),     // ours
        C("CLI_PROCLA", 4),     // ours
        C("CLI_SUB", 4),
        C("CLI_CODVEN", 4),
        C("CLI_SITUAC", 1),
        C("CLI_NOMLIC", 40),  // ours
        C("CLI_NOMCOM", 40),  // ours
        C("CLI_DIR1", 40),    // ours, as the three below
        C("CLI_DIR2", 40),
        C("CLI_DIR3", 40),
        C("CLI_DIR4", 40),
        C("CLI_CIUDET", 20),  // ours
        C("CLI_ZONA", 30),    // ours
        C("CLI_CODZON", 4),   // ours
        C("CLI_AREA", 4),     // ours
        C("CLI_TEL1", 12),    // ours
        C("CLI_TEL2", 12),    // ours
        D("CLI_FCHNAC"),
        C("CLI_REPRES", 40),  // ours
    };
}

// The document header record (sales, purchases, orders, quotations, delivery
// notes, payments applied, receipts).
std::vector<FieldDef> headerRecord() {
    // Shared by ten document tables (QZFAC, QZCOM, QZPEDV, QZCOTZ, QZCOTC, QZNOTAE, QZORDC,
    // QZFACP, QZRECC, QZRECP). A width changed here changes all of them, and it changes every key
    // built on these fields.
    return {
        C("FAC_TIPO", 2),
        C("FAC_NUMERO", 8),
        C("FAC_CODCLI", 8),
        C("FAC_SUBCLI", 8),
        C("FAC_CODVEN", 4),
        D("FAC_FECHA"),
        D("FAC_FECHAV"),
        N("FAC_DIAS", 4),  // ours
        D("FAC_FECHAP"),
        C("FAC_ESTADO", 1),
        A("FAC_BRUTO"),
        A("FAC_EXONER"),
        N("FAC_DESCUE", 6, 2),  // ours
        A("FAC_IMPTO"),
        N("FAC_IVA", 6, 2),  // ours
        A("FAC_IMPOTR"),
        A("FAC_IMPICS"),
        A("FAC_ICS_A2"),
        A("FAC_IMPPVP"),
        A("FAC_IMPPER"),
        A("FAC_IVAPER"),
        A("FAC_OTROS"),
        A("FAC_NETO"),
        A("FAC_PAGADO"),
        A("FAC_RETIVA"),
        A("FAC_MTORET"),
        A("FAC_RETMUN"),
        N("FAC_CAMBIO", 14, 4),  // ours
        A("FAC_COSTO"),
        C("FAC_CONTRI", 1),
        C("FAC_NUMCON", 8),
        C("FAC_DOCFIS", 20),  // ours
        C("FAC_DOCNIT", 8),   // ours: a quotation number
        C("FAC_NUMPED", 8),   // ours: an order number
        C("FAC_ASODOC", 8),   // ours: a document number
        C("FAC_RECNUM", 8),
        N("FAC_FORMA", 1),    // ours
        C("FAC_NUMPAG", 15),  // ours
        C("FAC_NOMPAG", 20),  // ours
        C("FAC_MODULO", 1),
        C("FAC_TERCER", 1),
        C("FAC_TIPMON", 10),
        C("FAC_NOMCLI", 40),  // ours
        C("FAC_OBSER", 60),   // ours
        N("FAC_TOTBOT", 10),  // ours
        C("FAC_CONPAG", 30),  // ours
        C("FAC_USUARI", 10),  // ours
    };
}

// The document line and stock movement record.
std::vector<FieldDef> lineRecord() {
    // Shared by the six line tables QZMOVI, QZMOVIP, QZMOVIC, QZMOVIZ, QZMOVIO and QZMOV.
    return {
        C("MOV_MODULO", 1),
        C("MOV_CODCLI", 8),
        C("MOV_DOCUME", 8),
        C("MOV_CODIGO", 20),
        D("MOV_FECHA"),
        N("MOV_CANUND", 14, 3),  // ours
        L("MOV_ES"),
        N("MOV_FACTUR", 14, 3),  // ours
        A("MOV_COSTO"),
        A("MOV_PVP"),
        A("MOV_TOTAL"),
        A("MOV_MTOMER"),
        C("MOV_TIPPVP", 1),
        N("MOV_COMPOR", 6, 2),  // ours
        N("MOV_COMUNI", 14, 2), // ours
        C("MOV_CODVEN", 4),
        C("MOV_GRUPO", 6),
        C("MOV_MULTMA", 6),
        C("MOV_ALMACE", 2),   // ours: the 2 characters a warehouse is typed in
        C("MOV_LOTES", 15),
        C("MOV_UNIDAD", 10),  // ours: holds "ESTUDIO" and "HONORA"
        N("MOV_CAJAS", 10, 2),  // ours
        C("MOV_EQUIV", 20),   // ours
        C("MOV_ORIGEN", 3),   // ours: "FAC", "D/V", "INV" ...
        C("MOV_OPERAC", 10),  // ours
        C("MOV_TIPO", 3),     // ours
        C("MOV_ASOTIP", 2),   // ours
        C("MOV_ASODOC", 8),   // ours
        C("MOV_USUARI", 10),  // ours
    };
}

// The first-order key of every line table, so lines group by module, party and document number.
const std::string kLineKey1 = "MOV_MODULO+MOV_CODCLI+MOV_DOCUME";

// The push order here is the order of catalogue() and the order findTable searches, so the first
// table with a matching name wins. Aliases repeat across tables ("MOV", "CLA", "RPT", "FAC",
// "PROM"), so an alias does not pick out a single table.
std::vector<TableDef> build() {
    std::vector<TableDef> t;

    // ---- parties, products and other catalogues ----
    t.push_back(table("QZCLI", Folder::Company, {"CLI"}, "customers", partyRecord(),
                      {"CLI_CODIGO", "CLI_NOMBRE",
                       "CLI_RIF",                  // ours: never chosen by a report
                       "CLI_CODVEN+CLI_CODIGO",    // ours: never chosen by a report
                       "CLI_SUB"}));
    // Suppliers reuse the party record and have only the code and name orders; "CLI" is also an
    // alias here, matching the field prefix.
    t.push_back(table("QZPRO", Folder::Company, {"PRO", "CLI"}, "suppliers", partyRecord(),
                      {"CLI_CODIGO", "CLI_NOMBRE"}));
    t.push_back(table("QZBEN", Folder::Company, {"BEN"}, "payees of payment orders and withholdings",
                      {C("BEN_CODIGO", 8),  // ours, as the widths below
                       C("BEN_NOMBRE", 40), C("BEN_RIF", 15), C("BEN_DIREC1", 40),
                       C("BEN_TELEFO", 12), C("BEN_TIPPER", 1), C("BEN_RESIDE", 1)},
                      {"BEN_CODIGO", "BEN_NOMBRE"}));
    t.push_back(table("QZVEN", Folder::Company, {"VEN"}, "sellers and cashiers",
                      {C("VEN_CODIGO", 4), C("VEN_NOMBRE", 40) /* ours */,
                       C("VEN_CEDULA", 12) /* ours */, N("VEN_PORCOB", 6, 2) /* ours */},
                      {"VEN_CODIGO", "VEN_NOMBRE"}));
    {
        // The product record is built in pieces because the sale price fields are generated in the
        // loops below, and the push order is the field order in the file.
        std::vector<FieldDef> f = {
            C("INV_CODIGO", 20), C("INV_DESCRI", 45) /* ours: work copies hold 45 */,
            C("INV_GRUPO", 6), C("INV_CODMAR", 6),
            A("INV_COSUND"), A("INV_COSPRO"), A("INV_COSMER"), A("INV_COSOTR"),
            A("INV_COSGRU"), A("INV_COSFOB"), A("INV_PREOTR")};
        // Sale prices by measure kind and level: INV_PVPUA .. INV_PVPOH.
        for (const char* kind : {"U", "G", "O"})
            for (char level = 'A'; level <= 'H'; ++level) {
                // Three kinds times eight levels give 24 fields (INV_PVPUA to INV_PVPUH, then the
                // G and O series), each numeric 16,2 like A().
                std::string n = std::string("INV_PVP") + kind + level;
                f.push_back({n, 'N', 16, 2});
            }
        // Appended after the generated prices, so these fields follow all 24 price fields in the
        // record.
        f.push_back(C("INV_UNDMED", 6));  // ours, as the two below
        f.push_back(C("INV_UNDGRU", 6));
        f.push_back(C("INV_UNDOTR", 6));
        f.push_back(N("INV_CXGRU", 8, 2));   // ours
        f.push_back(N("INV_EXIMIN", 12, 3)); // ours
        f.push_back(N("INV_IMPLIC", 8, 4));  // ours
        f.push_back(A("INV_IMPPVP"));
        f.push_back(N("INV_IMPPAT", 10, 3)); // ours
        f.push_back(N("INV_PORARA", 6, 2));  // ours
        f.push_back(N("INV_PORFAC", 6, 2));  // ours
        f.push_back(A("INV_COMVTA"));
        // INV_CP1 to INV_CP8 at 6,2, then INV_A1 to INV_A8 at 12,2.
        for (int i = 1; i <= 8; ++i) f.push_back({"INV_CP" + std::to_string(i), 'N', 6, 2});
        for (int i = 1; i <= 8; ++i) f.push_back({"INV_A" + std::to_string(i), 'N', 12, 2});
        t.push_back(table("QZINV", Folder::Company, {"INV"}, "products", std::move(f),
                          {"INV_CODIGO", "INV_DESCRI"}));
    }
    t.push_back(table("QZGRU", Folder::Company, {"GRU"}, "product groups",
                      {C("GRU_CODIGO", 6), C("GRU_DESCRI", 40) /* ours */},
                      {"GRU_CODIGO", "GRU_DESCRI"}));
    t.push_back(table("QZSUBGRU", Folder::Company, {"SUB"}, "customer sub-groups",
                      {C("SUB_CODIGO", 4), C("SUB_NOMBRE", 40) /* ours */},
                      {"SUB_CODIGO", "SUB_NOMBRE"}));
    t.push_back(table("QZMARCA", Folder::Company, {"MAR", "MARCA"}, "product brands",
                      {C("MAR_CODIGO", 6), C("MAR_DESCRI", 40) /* ours */},
                      {"MAR_CODIGO", "MAR_DESCRI"}));
    t.push_back(table("QZALM", Folder::Company, {"ALM"}, "warehouses",
                      {C("ALM_CODIGO", 2) /* ours, = MOV_ALMACE */, C("ALM_DESCRI", 40) /* ours */},
                      {"ALM_CODIGO", "ALM_DESCRI"}));
    t.push_back(table("QZCLICLA", Folder::Company, {"CLA"}, "customer classes",
                      {C("CLI_CLACOD", 4) /* ours, = CLI_CLICLA */, C("CLI_CLANOM", 40) /* ours */},
                      {"CLI_CLACOD", "CLI_CLANOM"}));
    t.push_back(table("QZPROCLA", Folder::Company, {"CLA"}, "supplier classes",
                      {C("PRO_CLACOD", 4) /* ours, = CLI_PROCLA */, C("PRO_CLANOM", 40) /* ours */},
                      {"PRO_CLACOD", "PRO_CLANOM" /* ours: never chosen */}));
    t.push_back(table("QZZONA", Folder::Company, {"ZON"}, "customer zones",
                      {C("ZON_CODIGO", 4) /* ours, = CLI_CODZON */, C("ZON_DESCRI", 40) /* ours */},
                      {"ZON_CODIGO", "ZON_DESCRI"}));
    t.push_back(table("QZLOTES", Folder::Company, {"LOT"}, "inventory lots",
                      {C("LOT_ALMACE", 2), C("LOT_CODIGO", 20), C("LOT_LOTES", 15),  // as MOV_
                       D("LOT_FCHELA") /* ours: manufacture date */, D("LOT_FCHVEN")},
                      {"LOT_ALMACE+LOT_CODIGO+LOT_LOTES"}));
    t.push_back(table("QZCOMP", Folder::Company, {"COMPU"}, "components of composite products",
                      {C("COM_CODIGO", 20), C("COM_ARTICU", 20), C("COM_DESCRI", 45) /* ours */,
                       N("COM_CANTID", 12, 3) /* ours */, A("COM_COSTO"), A("COM_PVP")},
                      {"COM_CODIGO"}));
    {
        // Eight character fields, PVP_NOMA to PVP_NOMH, one per price level A to H.
        std::vector<FieldDef> f;
        for (char level = 'A'; level <= 'H'; ++level)
            f.push_back({std::string("PVP_NOM") + level, 'C', 20, 0});  // ours
        // No keys, so CALPVP has no index file.
        t.push_back(table("CALPVP", Folder::Company, {"CALPVP"}, "names of the eight price levels",
                          std::move(f), {}));
    }
    // The one-character code matches FAC_TERCER in the header record.
    t.push_back(table("TERCEROS", Folder::Company, {"TER"},
                      "parties on whose behalf purchases are made",
                      {C("TER_CODIGO", 1) /* = FAC_TERCER */, C("TER_DESCRI", 40) /* ours */},
                      {"TER_CODIGO"}));

    // ---- documents and their lines ----
    t.push_back(table("QZFAC", Folder::Company, {"FAC", "XFAC"},
                      "sales documents: invoices, notes, advances, cheques, bills, withholdings",
                      headerRecord(),
                      {"FAC_TIPO+FAC_NUMERO", "FAC_CODCLI", "DTOS(FAC_FECHA)",
                       "FAC_NUMERO",  // ours: never chosen by a report
                       "FAC_CODVEN"}));
    t.push_back(table("QZCOM", Folder::Company, {"COM", "FAC"}, "purchase documents",
                      headerRecord(),
                      {"FAC_TIPO+FAC_CODCLI+FAC_NUMERO",
                       "FAC_CODCLI",  // ours
                       "DTOS(FAC_FECHA)"}));
    t.push_back(table("QZPEDV", Folder::Company, {"PED"}, "sales orders", headerRecord(),
                      {"FAC_NUMERO" /* ours */, "FAC_CODCLI" /* ours */, "DTOS(FAC_FECHA)"}));
    t.push_back(table("QZCOTZ", Folder::Company, {"COT", "COTI"}, "sales quotations", headerRecord(),
                      {"FAC_NUMERO" /* ours */, "FAC_CODCLI" /* ours */, "DTOS(FAC_FECHA)"}));
    t.push_back(table("QZCOTC", Folder::Company, {"SLC"}, "purchase quotation requests",
                      headerRecord(), {"FAC_NUMERO" /* ours */}));
    t.push_back(table("QZNOTAE", Folder::Company, {"NTE"}, "delivery notes", headerRecord(),
                      {"FAC_NUMERO" /* ours */, "FAC_CODCLI", "FAC_CODVEN" /* ours */,
                       "DTOS(FAC_FECHA)"}));
    t.push_back(table("QZORDC", Folder::Company, {"ORC"}, "purchase orders", headerRecord(),
                      {"FAC_NUMERO" /* ours */, "FAC_CODCLI" /* ours */, "FAC_CODVEN" /* ours */,
                       "DTOS(FAC_FECHA)"}));
    t.push_back(table("QZFACP", Folder::Company, {"FACP", "PAG"}, "payments applied to documents",
                      headerRecord(),
                      {"FAC_CODCLI+FAC_TIPO+FAC_NUMERO", "FAC_RECNUM",
                       "DTOS(FAC_FECHAP)" /* ours */}));
    t.push_back(table("QZRECC", Folder::Company, {"REC"}, "customer receipts", headerRecord(),
                      {"FAC_NUMERO", "FAC_CODCLI" /* ours */, "DTOS(FAC_FECHAP)"}));
    t.push_back(table("QZRECP", Folder::Company, {"RPT"}, "supplier payment receipts",
                      headerRecord(),
                      {"FAC_NUMERO", "FAC_CODCLI" /* ours */, "DTOS(FAC_FECHAP)"}));

    // The only line table with a date order, as its third tag (QZMOVI3).
    t.push_back(table("QZMOVI", Folder::Company, {"MOV"},
                      "lines of sales invoices, returns and delivery notes; all stock movements",
                      lineRecord(), {kLineKey1, "MOV_CODIGO", "MOV_FECHA"}));
    t.push_back(table("QZMOVIP", Folder::Company, {"MOP", "MOV"}, "sales-order lines",
                      lineRecord(), {kLineKey1, "MOV_CODIGO" /* ours */}));
    t.push_back(table("QZMOVIC", Folder::Company, {"MOV"}, "sales-quotation lines", lineRecord(),
                      {kLineKey1}));
    t.push_back(table("QZMOVIZ", Folder::Company, {"MSC"}, "purchase quotation-request lines",
                      lineRecord(), {kLineKey1}));
    t.push_back(table("QZMOVIO", Folder::Company, {"MOO"}, "purchase-order lines", lineRecord(),
                      {kLineKey1, "MOV_CODIGO" /* ours */}));
    t.push_back(table("QZMOV", Folder::Company, {"MOV"}, "document lines (opened by one sales book, no field read)", lineRecord(),
                      {kLineKey1}));

    // ---- cash and banks ----
    t.push_back(table("QZCAJM", Folder::Company, {"MCJ", "CAJM"}, "cash-box movements",
                      {C("CAJ_NUMERO", 8) /* ours, as every width here but CAJ_TIPO, CAJ_OPERAC, CAJ_CODCLI */,
                       D("CAJ_FECHA"), C("CAJ_HORA", 8), C("CAJ_TIPO", 2), C("CAJ_OPERAC", 1),
                       A("CAJ_MONTO"), A("CAJ_NETO"), C("CAJ_CODCLI", 8), C("CAJ_CODBCO", 4),
                       C("CAJ_BANCO", 30), C("CAJ_NUMDEP", 12), D("CAJ_FCHDEP"), C("CAJ_ORIGEN", 3),
                       C("CAJ_DESCRI", 40), C("CAJ_USUARI", 2) /* a user code, compared whole with "Cajero:" */},
                      {"CAJ_NUMERO", "CAJ_CODCLI" /* ours */, "DTOS(CAJ_FECHA)"}));
    t.push_back(table("QZBCO", Folder::Company, {"BCO", "BAN"}, "bank accounts",
                      {C("BCO_CODIGO", 4) /* ours */, C("BCO_DESCRI", 40) /* ours */,
                       C("BCO_CTABAN", 20), C("BCO_CUENTA", 15) /* ours: a ledger account */},
                      {"BCO_CODIGO", "BCO_DESCRI"}));
    t.push_back(table("QZMOVB", Folder::Company, {"MOV"}, "bank movements",
                      {C("MOV_CUENTA", 4) /* ours, = BCO_CODIGO */, D("MOV_FECHA"),
                       C("MOV_TIPO", 3) /* ours */, A("MOV_MONTO"), A("MOV_IDB"),
                       C("MOV_CONCIL", 1) /* ours */, D("MOV_FCHCON"), C("MOV_DOCUME", 12) /* ours */,
                       C("MOV_ORDEN", 8), C("MOV_ORIGEN", 3) /* ours */, C("MOV_DESCRI", 40) /* ours */,
                       C("MOV_USUARI", 4) /* ours */, C("MOV_CODIGO", 8)},
                      {"MOV_FECHA", "MOV_DOCUME" /* ours */, "MOV_CUENTA",
                       "MOV_TIPO" /* ours */, "MOV_CUENTA"}));
    t.push_back(table("TRABAN", Folder::Company, {"TBCO"}, "bank transaction types",
                      {C("TRA_CODIGO", 3) /* ours, = MOV_TIPO */, C("TRA_DESCRI", 40) /* ours */,
                       C("TRA_UTILID", 10) /* ours */},
                      {"TRA_CODIGO", "TRA_DESCRI" /* ours */}));
    t.push_back(table("QZORD", Folder::Company, {"ORD"}, "payment orders",
                      {C("ORD_NUMERO", 8), C("ORD_CODIGO", 8) /* ours, = BEN_CODIGO */,
                       D("ORD_FECHA"), C("ORD_TIPO", 2) /* ours */, C("ORD_ESTADO", 1),
                       A("ORD_MONTO"), A("ORD_NETO"), N("ORD_FORMA", 1), C("ORD_REFERE", 8),
                       C("ORD_BENBCO", 30) /* ours */, A("ORD_MTORET"), N("ORD_PORIVA", 6, 2),
                       A("ORD_ISV_VG"), A("ORD_DEBE"), A("ORD_HABER"), C("ORD_TERCER", 1),
                       C("ORD_NUMCON", 8) /* ours */, C("ORD_USUARI", 10) /* ours */},
                      {"ORD_NUMERO", "ORD_CODIGO" /* ours */, "DTOS(ORD_FECHA)"}));

    // ---- withholdings and tax ----
    t.push_back(table("QZRETCXP", Folder::Company, {"RPT"}, "income-tax withholdings on payables",
                      {C("RXP_CODPRO", 8), C("RXP_TIPDOC", 2), C("RXP_NUMDOC", 8), C("RXP_NUMCBT", 8),
                       D("RXP_FECHA"), C("RXP_CODTAR", 6) /* ours: concept(3)+person+residence */,
                       A("RXP_MTOSUJ"), N("RXP_PORCEN", 6, 2), A("RXP_MTORET")},
                      {"RXP_NUMCBT" /* ours: "number" */, "RXP_CODPRO" /* ours */,
                       "DTOS(RXP_FECHA)", "DTOS(RXP_FECHA)+RXP_CODPRO" /* ours */,
                       "RXP_CODTAR"}));
    t.push_back(table("QZRETCXC", Folder::Company, {"RPT"},
                      "income-tax withholdings suffered on receivables",
                      {C("RXC_CODCLI", 8), C("RXC_TIPDOC", 2), C("RXC_NUMDOC", 8),
                       C("RXC_NUMREC", 8) /* ours */, D("RXC_FECHA"), A("RXC_MTOSUJ"),
                       N("RXC_PORCEN", 6, 2), A("RXC_MTORET")},
                      {"RXC_NUMDOC" /* ours: "number" */, "RXC_CODCLI" /* ours */,
                       "RXC_NUMREC" /* ours */, "DTOS(RXC_FECHA)"}));
    {
        std::vector<FieldDef> f = {C("FAC_TIPO", 2), C("FAC_CODCLI", 8), C("FAC_NUMERO", 8),
                                   C("RTI_NUMTRA", 14) /* ours */, D("RTI_FECHA") /* ours */,
                                   A("RTI_MONTO") /* ours */};
        t.push_back(table("QZRETIVP", Folder::Company, {"RET"}, "VAT withholdings on purchases",
                          std::move(f), {"FAC_TIPO+FAC_CODCLI+FAC_NUMERO"}));
    }
    // Common folder and ".QZ" extension. Its CDX is still named after the table with ".cdx", in
    // the same common folder.
    t.push_back(table("QZTABRET", Folder::Common, {"TAB"}, "withholding rates",
                      {C("TBR_CODTAR", 6) /* ours, = RXP_CODTAR */, C("TBR_CODIGO", 3) /* ours */,
                       C("TBR_DESCRI", 60) /* ours */, N("TBR_PORCEN", 6, 2) /* ours */,
                       A("TBR_SUSTRA") /* ours: amount subtracted */},
                      {"TBR_CODTAR"}, ".QZ"));
    t.push_back(table("QZCONRET", Folder::Common, {"RTE"}, "withholding concepts",
                      {C("CTR_NUMERA", 2) /* ours */, C("CTR_LITERA", 1) /* ours */,
                       C("CTR_DESCRI", 80) /* ours */},
                      {"CTR_NUMERA+CTR_LITERA"}, ".QZ"));
    t.push_back(table("QZIVA", Folder::Company, {"IVA"}, "VAT rates by month",
                      {C("IVA_ANOMES", 6) /* ours: yyyymm */, N("TASA_VG", 6, 2) /* ours */,
                       N("TASA_RE", 6, 2) /* ours: reduced rate */,
                       N("TASA_AD", 6, 2) /* ours: additional rate */, N("IVA_VA", 6, 2)},
                      {"IVA_ANOMES"}));
    t.push_back(table("REPORTZ", Folder::Company, {"FAC"}, "daily Z reports of the fiscal printer",
                      {C("CAJ_NUMZZZ", 8), D("CAJ_FCHZZZ"), C("CAJ_FACDES", 8), C("CAJ_FACHAS", 8),
                       C("CAJ_CREDES", 8), C("CAJ_CREHAS", 8),  // ours, the widths of this table
                       A("CAJ_BIMVTA"), A("CAJ_BIMRED"), A("CAJ_BIMADI"), A("CAJ_TIVAVE"),
                       A("CAJ_TIVARE"), A("CAJ_TIVAAD"), A("CAJ_TVTEXE"), A("CAJ_BIMCRE"),
                       A("CAJ_BIMRNC"), A("CAJ_BIADNC"), A("CAJ_TIVANC"), A("CAJ_TIRENC"),
                       A("CAJ_TIADNC")},
                      {"CAJ_NUMZZZ" /* ours */}));

    // ---- accounting ----
    t.push_back(table("QZCTA", Folder::Company, {"CTA"}, "chart of accounts",
                      {C("CTA_CODIGO", 15), C("CTA_DESCRI", 40), C("CTA_NIVEL", 1)},
                      {"CTA_CODIGO"}));
    // A single-field settings table with no keys, hence no index.
    t.push_back(table("FIJASIS", Folder::Company, {"FIJS"}, "fixed accounting settings",
                      {C("FIJ_RESULT", 15) /* ours, an account */}, {}));

    // ---- configuration and companies ----
    {
        // The extension is given as ".DBF" and kept exactly as passed. With no keys there is no
        // index.
        TableDef emp = table("QZEMP", Folder::Common, {"EMP"}, "company register",
                             {C("EMP_NOMBRE", 40) /* ours, as the widths below */, C("EMP_RIF", 15),
                              C("EMP_DIR1", 40), C("EMP_DIR2", 40), C("EMP_DIR3", 40),
                              C("EMP_DIR4", 40), D("EMP_FECHAI"), D("EMP_FECHAC"),
                              C("EMP_UBICAC", 30)},
                             {}, ".DBF");
        t.push_back(std::move(emp));
    }
    // Configuration tables in the common folder have no index. CONFIG uses the ".QZ" extension,
    // and CONFKVR takes the default.
    t.push_back(table("CONFIG", Folder::Common, {"CON"}, "configuration record (CONFIG.QZ)",
                      {N("CON_CAMBIO", 14, 4) /* ours */, C("CON_MONEDA", 10) /* ours */}, {},
                      ".QZ"));
    t.push_back(table("CONFKVR", Folder::Common, {"CONF"},
                      "configuration record of the foreign-currency stock reports",
                      {N("CON_CAMBIO", 14, 4) /* ours */}, {}));

    // ---- quotation hand-over tables (written by the business suite just
    // before the quotation PDF or workbook is asked for; no index) ----
    t.push_back(table("COTENC", Folder::Root, {"ENC"}, "the quotation to render: its header (first record)",
                      {C("FAC_NUMERO", 8), C("FAC_CODCLI", 8), D("FAC_FECHA"), D("FAC_FECHAV"),
                       C("FAC_CONPAG", 40) /* ours, as every width below */, C("FAC_OBSER", 80),
                       A("FAC_BRUTO"), A("FAC_DESCUE"), A("FAC_IMPTO"), A("FAC_NETO"),
                       C("CLI_NOMBRE", 40), C("CLI_DIR1", 40), C("CLI_DIR2", 40), C("CLI_RIF", 15),
                       C("CLI_TEL1", 15), C("CLI_TEL2", 15)},
                      {}, ".DBF"));
    // Read in record order (no keys, so no index). MEM_MEMO is the only memo field in the
    // catalogue.
    t.push_back(table("COTDET", Folder::Root, {"DET"}, "the quotation to render: its lines, in record order",
                      {C("MOV_LOTES", 15), C("MOV_CODNOM", 40) /* ours, as the widths below */,
                       C("INV_DESCRI", 40), N("MOV_CANUND", 14, 3), C("MOV_UNIDAD", 6), A("MOV_PVP"),
                       A("MOV_TOTAL"), M("MEM_MEMO")},
                      {}, ".DBF"));

    // ---- production workshop ----
    t.push_back(table("PROGRAMA", Folder::Company, {"PROG"}, "production programmes",
                      {C("PRO_DOCUME", 8), C("PRO_NUMCOT", 8), C("PRO_CODCLI", 8),
                       C("PRO_NOMBRE", 40), D("PRO_FECHA"), D("PRO_FCHCOT"), D("PRO_FCHMUE"),
                       D("PRO_FCHAPR"), C("PRO_APROBA", 20), C("PRO_PRIORI", 10),
                       C("PRO_MUTLOG", 30), N("PRO_TOTALN", 10)},  // widths ours
                      {"PRO_DOCUME" /* ours */, "DTOS(PRO_FECHA)" /* ours: "date" */,
                       "PRO_CODCLI"}));
    // Three aliases, with "PROM" also used by PCCMOV, PROMAQ and PROLIM.
    t.push_back(table("PROMOV", Folder::Company, {"PROM", "PROMOV"}, "programme lines",
                      {C("MOV_DOCUME", 8), C("MOV_NUMCOT", 8), C("MOV_ITEM", 3), N("MOV_CANTID", 10),
                       C("MOV_COLOR", 20), N("MOV_CABEZA", 3), C("MOV_TAMLOG", 20),
                       C("MOV_NOMLOG", 30), C("MOV_TIPPIZ", 20), C("MOV_TIPTEL", 20),
                       N("MOV_PTADIC", 10), C("MOV_MAQUIN", 4), C("MOV_UBICAC", 20),
                       D("MOV_FCHMUE"), C("MOV_HORA", 8), D("MOV_FECHA"), C("MOV_CODCLI", 8),
                       D("MOV_FCHCOT")},  // widths ours
                      {"MOV_DOCUME"}));
    t.push_back(table("PRODUCC", Folder::Company, {"PROD"}, "production orders",
                      {C("PCC_DOCUME", 8), C("PCC_NUMPRO", 8), C("PCC_NUMCOT", 8),
                       C("PCC_CODCLI", 8), C("PCC_NOMCLI", 40), D("PCC_FECHA"), D("PCC_FCHCOT"),
                       D("PCC_FCHPRO"), C("PCC_OBSER", 60), N("PCC_TOTAL", 10)},  // widths ours
                      {"PCC_DOCUME" /* ours */, "DTOS(PCC_FECHA)" /* ours: "date" */,
                       "PCC_CODCLI"}));
    t.push_back(table("PCCMOV", Folder::Company, {"PCCM", "PCCMOV", "PROM"}, "production-order lines",
                      {C("MOV_DOCUME", 8), C("MOV_NUMPRO", 8), C("MOV_NUMCTZ", 8),
                       C("MOV_MAQUIN", 4), C("MOV_BORDAD", 30), N("MOV_CANPCC", 10),
                       N("MOV_CANUND", 10), N("MOV_PTAMAQ", 10), D("MOV_FHINIB"),
                       D("MOV_FHFINB")},  // widths ours
                      {"MOV_DOCUME"}));
    t.push_back(table("PROMAQ", Folder::Company, {"PROM"}, "machine work log",
                      {C("MAQ_DOCUME", 8), C("MAQ_ITEM", 3), C("MAQ_CODCLI", 8), D("MAQ_FECHA"),
                       C("MAQ_TURNO", 1), C("MAQ_HORINI", 5), C("MAQ_HORFIN", 5),
                       C("MAQ_BORDAD", 30), N("MAQ_CANUND", 10)},  // widths ours
                      {"MAQ_DOCUME" /* ours */}));
    t.push_back(table("PROLIM", Folder::Company, {"LIM", "PROM"}, "cleaning and finishing work log",
                      {C("LIM_DOCUME", 8), C("LIM_ITEM", 3), C("LIM_CODCLI", 8), D("LIM_FECHA"),
                       C("LIM_TURNO", 1), C("LIM_HORINI", 5), C("LIM_HORFIN", 5),
                       C("LIM_LIMPIA", 30), C("LIM_BORDAD", 30), N("LIM_CANUND", 10)},  // ours
                      {"LIM_DOCUME" /* ours */}));

    // ---- payroll (a firm's payroll folder, NTX indexes) ----
    auto payroll = [](std::string name, std::string content, std::vector<FieldDef> f,
                      std::vector<TagDef> ntx) {
        // Payroll definitions are filled in here rather than through table(), because table()
        // would name the tags after the table and choose CDX. Payroll tags carry their own names
        // and are NTX files.
        TableDef p;
        p.name = std::move(name);
        p.extension = ".BD";
        p.folder = Folder::Payroll;
        // One NTX file per given tag, or no index when the list is empty (as for QZHISTO).
        p.index = ntx.empty() ? IndexKind::None : IndexKind::Ntx;
        // The only alias is the table's own name.
        p.aliases = {p.name};
        p.content = std::move(content);
        p.fields = std::move(f);
        p.tags = std::move(ntx);
        return p;
    };
    t.push_back(payroll("QZHISTO", "payroll history",
                        {C("HIS_CODTRA", 6), C("HIS_CODCON", 4), A("HIS_MONTO"), D("HIS_DESDE"),
                         D("HIS_HASTA"), C("HIS_TIPONM", 1), C("HIS_OTRANM", 10)},  // widths ours
                        {}));
    // One NTX, QZTRABJ1.NTX, keyed on the worker code.
    t.push_back(payroll("QZTRABJ", "workers",
                        {C("TRA_CODIGO", 6), C("TRA_NOMBRE", 40), C("TRA_CEDULA", 12),
                         C("COD_DPTO", 3)},  // widths ours
                        {{"QZTRABJ1", "TRA_CODIGO", false}}));
    t.push_back(payroll("QZCONCT", "payroll concepts",
                        {C("CON_CODIGO", 4), C("CON_DESCRI", 40)},  // widths ours
                        {{"QZCONCT1", "CON_CODIGO", false}}));
    // The tag bears the table's own name, so its index file is QZDEPCTA.NTX beside the table.
    t.push_back(payroll("QZDEPCTA", "department and concept to ledger account",
                        {C("DEP_CODDEP", 3), C("DEP_CODCON", 4), C("DEP_CODCTA", 15)},  // ours
                        {{"QZDEPCTA", "DEP_CODDEP+DEP_CODCON", false}}));
    return t;
}

// Upper-cases byte by byte. The cast to unsigned char keeps bytes above 127 from reaching
// std::toupper as negative values, which would be undefined behaviour.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Returns false for an empty string, so "CIE" alone or a short slice never passes. Only '0' to '9'
// count, with no sign or spaces.
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Gives the last two digits, zero-padded, and folds negatives into 0 to 99. For example, 2024
// gives "24", 7 gives "07", and -1 gives (-1 + 100) % 100 = 99, so "99".
std::string two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", ((n % 100) + 100) % 100);
    return b;
}

}  // namespace

// Linear search. The query is upper-cased but stored names are compared as they are, so they must
// be written in upper case, as every name in build() is. Returns nullptr when the field is absent;
// the pointer stays valid only while this TableDef lives.
const FieldDef* TableDef::field(std::string_view fieldName) const {
    std::string u = upper(fieldName);
    for (const auto& f : fields)
        if (f.name == u) return &f;
    return nullptr;
}

// Both sides are upper-cased, so "qzcli2" finds QZCLI2 and returns 2. Orders are 1-based, 0 means
// no such tag, and with duplicate names the first one wins.
int TableDef::orderOf(std::string_view tagName) const {
    std::string u = upper(tagName);
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (upper(tags[i].name) == u) return static_cast<int>(i) + 1;
    return 0;
}

// The function-local static is built on the first call, and C++ makes that initialisation
// thread-safe. Every later call returns the same vector, valid for the rest of the program.
const std::vector<TableDef>& catalogue() {
    static const std::vector<TableDef> all = build();
    return all;
}

namespace {

// Period tables live in the company folder under the alias "MOV" and get a CDX when keys are
// given. Callers override the alias where it must differ.
TableDef periodTable(std::string name, std::string content, std::vector<FieldDef> f,
                     std::vector<std::string> keys) {
    return table(std::move(name), Folder::Company, {"MOV"}, std::move(content), std::move(f),
                 std::move(keys));
}

// MOV_CUENTA, MOV_FECHA and MOV_MONTO come first; voucherLines keeps only those three and relies
// on that order.
std::vector<FieldDef> accountingRecord() {
    return {C("MOV_CUENTA", 15) /* = CTA_CODIGO */, D("MOV_FECHA"), A("MOV_MONTO"),
            C("MOV_DOCUME", 8) /* ours */, C("MOV_DESCRI", 40) /* ours */};
}

}  // namespace

// The name is D + year + month + MA. accountingMovements(2024, 3) gives "D2403MA", and findTable
// parses that name back into the same call.
TableDef accountingMovements(int year, int month) {
    return periodTable("D" + two(year) + two(month) + "MA",
                       "accounting movements of a fiscal year", accountingRecord(),
                       {"DTOS(MOV_FECHA)" /* ours */, "MOV_DOCUME" /* ours */, "MOV_CUENTA"});
}

// The name carries the full year ("CIE2024"), and findTable only matches CIE followed by four
// digits. The alias "CIE" replaces the period default "MOV".
TableDef closingBalances(int year) {
    TableDef t = periodTable("CIE" + std::to_string(year), "closing balances of a year",
                             {C("CIE_CUENTA", 15), A("CIE_SALDO")}, {"CIE_CUENTA" /* ours */});
    t.aliases = {"CIE"};
    return t;
}

// The month slot is always "01", so one header table serves the whole year. findTable accepts CD
// names only with month 01.
TableDef voucherHeaders(int year) {
    // COM_NUMERO is 6 wide so that "NOMINA" + DTOS(date) seeks the key of order 1.
    TableDef t = periodTable("D" + two(year) + "01CD", "accounting voucher headers",
                             {C("COM_NUMERO", 6), D("COM_FECHA"), A("COM_DEBE"), A("COM_HABER"),
                              C("COM_USUARI", 10), C("COM_TIPO", 3), C("COM_ACTUAL", 1),
                              L("COM_OK"), C("COM_DESCRI", 40)},  // widths ours
                             {"COM_NUMERO+DTOS(COM_FECHA)"});
    t.aliases = {"CD"};
    return t;
}

// Starts from the accounting record, keeps its first three fields, then appends the voucher
// fields.
TableDef voucherLines(int year) {
    std::vector<FieldDef> f = accountingRecord();
    // Erases from index 3 to the end, dropping MOV_DOCUME and MOV_DESCRI, which come back further
    // down the record.
    f.erase(f.begin() + 3, f.end());  // MOV_CUENTA, MOV_FECHA, MOV_MONTO
    // Push order is record order, so MOV_DOCUME now follows MOV_TIPO and MOV_DESCRI follows
    // MOV_USUARI.
    for (auto& x : std::vector<FieldDef>{
             C("MOV_TIPO", 2), C("MOV_DOCUME", 8), C("MOV_COMPRO", 6), C("MOV_ORIGEN", 3),
             C("MOV_USUARI", 10), C("MOV_DESCRI", 40), C("MOV_ACTUAL", 1), N("MOV_NUMREG", 8),
             L("MOV_ALTERA"), C("MOV_CODMAE", 10)})  // widths ours
        f.push_back(x);
    TableDef t = periodTable("D" + two(year) + "01MD", "accounting voucher lines", std::move(f),
                             {"MOV_COMPRO+DTOS(MOV_FECHA)" /* ours */});
    t.aliases = {"MD"};
    return t;
}

// The user code is appended to "RETENC" as given. findTable passes it already upper-cased, so a
// table found by name gets an upper-case file name.
TableDef vatWithholdingInput(std::string_view user) {
    TableDef t = table("RETENC" + std::string(user), Folder::Temp, {"RTP"},
                       "VAT withholding vouchers prepared for a user's run",
                       {C("IVA_NUMTRA", 8), D("IVA_FCHEMI"), D("IVA_FCHPAG"), D("IVA_INICIO"),
                        D("IVA_FIN"), C("IVA_RIF", 15), C("IVA_CONTRI", 40), C("IVA_DIR1", 40),
                        C("IVA_DIR2", 40), C("IVA_DIR3", 40), C("IVA_DIR4", 40),
                        C("IVA_TIPDOC", 2), C("IVA_DOCPAG", 8), C("IVA_NUMFIS", 8),
                        C("IVA_NUMCON", 8), C("IVA_AFECTA", 8), A("IVA_NETO"), A("IVA_EXENTO"),
                        A("IVA_BASE"), N("IVA_PORCEN", 6, 2), A("IVA_IMPTO"),
                        A("IVA_RETIVA")},  // widths ours
                       {}, ".DBF");
    // One NTX of the table's name; the key ours: the vouchers by issue date
    // and sequence.
    t.index = IndexKind::Ntx;
    // A single tag named after the table, so indexPaths gives one file, RETENC<user>.NTX, in the
    // temp folder.
    t.tags = {{t.name, "DTOS(IVA_FCHEMI)+IVA_NUMTRA+IVA_TIPDOC+IVA_DOCPAG", false}};
    return t;
}

// Searches the catalogue first, ignoring case, and returns a copy of the entry. Names the
// catalogue lacks are tried as D<yy><mm>MA/CD/MD, CIE<yyyy> or RETENC<user>, in that order, and
// anything else gives nullopt.
std::optional<TableDef> findTable(std::string_view name) {
    std::string u = upper(name);
    for (const auto& t : catalogue())
        if (upper(t.name) == u) return t;
    // Period tables.
    if (u.size() == 7 && u[0] == 'D' && allDigits(u.substr(1, 4))) {
        // allDigits has already checked these four characters, so std::stoi cannot throw here.
        // "D2403MA" gives yy = 24 and mm = 3.
        int yy = std::stoi(u.substr(1, 2));
        int mm = std::stoi(u.substr(3, 2));
        // Two-digit years map only into 2000 to 2099, so "D9901CD" means 2099.
        int year = 2000 + yy;
        std::string tail = u.substr(5);
        // Months outside 1 to 12, as in "D2413MA", fall through, and since no later test accepts a
        // D name the result is nullopt.
        if (tail == "MA" && mm >= 1 && mm <= 12) return accountingMovements(year, mm);
        // Voucher tables exist only with month 01. "D2402CD" matches nothing.
        if (mm == 1 && tail == "CD") return voucherHeaders(year);
        if (mm == 1 && tail == "MD") return voucherLines(year);
    }
    if (u.size() == 7 && u.compare(0, 3, "CIE") == 0 && allDigits(u.substr(3)))
        return closingBalances(std::stoi(u.substr(3)));
    // Requiring more than six characters leaves a non-empty user code. "retencab" becomes
    // "RETENCAB" and yields user "AB" when dbf::path::isUserCode accepts it.
    if (u.size() > 6 && u.compare(0, 6, "RETENC") == 0 && dbf::path::isUserCode(u.substr(6)))
        return vatWithholdingInput(u.substr(6));
    return std::nullopt;
}

// Callers append the file name directly, with no separator added. dir3 must therefore end in one,
// as the fixed folders below do.
std::string folderPath(Folder f, std::string_view dir3) {
    switch (f) {
    case Folder::Company: return std::string(dir3);
    case Folder::Root: return "\\VURUZORE\\";
    case Folder::Common: return "\\VURUZORE\\VUVAVU\\";
    case Folder::Temp: return "\\VURUZORE\\KVRTEM\\";
    case Folder::Payroll: return "\\QZNM\\PELDRANO\\";
    }
    // Reached only by a Folder value outside the listed enumerators, which falls back to the
    // company folder.
    return std::string(dir3);
}

// Joins the folder with the name TableDef::fileName() gives. The result is still a catalogue path,
// not a host path, until dbf::path::resolve maps it.
std::string tablePath(const TableDef& t, std::string_view dir3) {
    return folderPath(t.folder, dir3) + t.fileName();
}

// Placement rules: a CDX table has one file, named after the table. An NTX table has one file per
// tag, in tag order, so paths[i] belongs to tags[i]. An unindexed table gets an empty list.
std::vector<std::string> indexPaths(const TableDef& t, std::string_view dir3) {
    std::vector<std::string> out;
    std::string folder = folderPath(t.folder, dir3);
    switch (t.index) {
    // The CDX name uses the table name with a lower-case ".cdx", whatever the table's extension.
    case IndexKind::Cdx: out.push_back(folder + t.name + ".cdx"); break;
    case IndexKind::Ntx:
        for (const auto& tag : t.tags) out.push_back(folder + tag.name + ".NTX");
        break;
    case IndexKind::None: break;
    }
    return out;
}

// Creates any missing parent folders, writes an empty table with the catalogue's fields in their
// order, then builds its indexes. Returns the resolved host path of the table.
std::string createTable(const TableDef& t, std::string_view dir3) {
    std::string host = dbf::path::resolve(tablePath(t, dir3));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    dbf::Structure st;
    // Each field's name, type, width and decimals are copied in catalogue order, which becomes the
    // file's field order.
    for (const auto& f : t.fields) st.push_back({f.name, f.type, f.len, f.dec});
    dbf::Table::create(host, st);
    // Runs after the table exists, since buildIndexes opens the file it has just written.
    buildIndexes(t, dir3);
    return host;
}

// Does nothing for unindexed tables. For others it rebuilds every index file the catalogue places
// for the table, from the table's current records.
void buildIndexes(const TableDef& t, std::string_view dir3) {
    if (t.index == IndexKind::None) return;
    std::string host = dbf::path::resolve(tablePath(t, dir3));
    // Opened exclusively with the NTX driver, so that no production index is
    // opened while it is being replaced.
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = "DBFNTX";
    auto table = dbf::Table::open(host, o);
    // For NTX tables this list runs parallel to t.tags, which the loop below relies on.
    auto paths = indexPaths(t, dir3);
    if (t.index == IndexKind::Cdx) {
        // All tags go into the single production index at paths.front(), in tag order, so tag k is
        // order k.
        auto cdx = dbf::createProductionIndex(*table, dbf::path::resolve(paths.front()));
        for (const auto& tag : t.tags) {
            dbf::TagOptions opts;
            opts.descending = tag.descending;
            opts.forExpr = tag.forExpr;
            // Each tag's key and FOR expressions are bound to this open table, and that binding
            // computes the key of each record.
            cdx->addTag(tag.name, tag.key, opts, dbf::bindToTable(*table, tag.key, tag.forExpr));
        }
        // Flushed once, after every tag has been added.
        cdx->flush();
    } else {
        // One NTX file per tag. The index i pairs each tag with the path indexPaths made for it.
        for (std::size_t i = 0; i < t.tags.size(); ++i) {
            dbf::TagOptions opts;
            opts.descending = t.tags[i].descending;
            opts.forExpr = t.tags[i].forExpr;
            auto ntx = dbf::NtxFile::create(dbf::path::resolve(paths[i]), t.tags[i].key, opts,
                                            dbf::bindToTable(*table, t.tags[i].key, t.tags[i].forExpr));
            ntx->flush();
        }
    }
}

namespace {

// Identical strings match without touching the disk. Otherwise std::filesystem::equivalent
// decides, and any error, such as a path that does not exist, counts as not the same file.
bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The catalogue's table whose file is `tableHost`; nullopt for any other file.
std::optional<TableDef> tableAt(std::string_view dir3, const std::string& tableHost) {
    // The file's stem is taken as the table name, so "/x/QZCLI.DBF" looks up QZCLI. The lookup
    // then confirms the catalogue's own resolved path for dir3 is the same file, which rejects a
    // file of that name in another folder.
    const auto t = findTable(std::filesystem::path(tableHost).stem().string());
    if (!t || !sameFile(dbf::path::resolve(tablePath(*t, dir3)), tableHost)) return std::nullopt;
    return t;
}

}  // namespace

// True only when the file is a catalogue table at its catalogue place and the table has that
// field, compared without regard to case.
bool catalogueField(std::string_view dir3, const std::string& tableHost, std::string_view field) {
    const auto t = tableAt(dir3, tableHost);
    return t && t->field(field) != nullptr;
}

// Maps an open index file and order number back to the catalogue's tag, or gives nullopt when the
// table, the index file or the order does not fit the catalogue.
std::optional<dbf::CatalogueTag> catalogueTag(std::string_view dir3, const std::string& tableHost,
                                              const std::string& indexHost, int order) {
    // A local alias for sameFile.
    const auto same = sameFile;
    // Copies the tag's name, key, FOR expression and direction into the form the dbf layer takes.
    auto of = [](const TagDef& d) { return dbf::CatalogueTag{d.name, d.key, d.forExpr, d.descending, false}; };
    const auto t = tableAt(dir3, tableHost);
    // Orders are 1-based, so 0 or a negative order never matches, and an unindexed table has no
    // tags to give.
    if (!t || t->index == IndexKind::None || order < 1) return std::nullopt;
    const std::vector<std::string> paths = indexPaths(*t, dir3);
    if (t->index == IndexKind::Cdx) {
        // The production index opens with the table: its tags are orders 1, 2 ...
        if (!same(dbf::path::resolve(paths.front()), indexHost)) return std::nullopt;
        // An order past the last tag gives nullopt rather than reading outside the vector.
        if (static_cast<std::size_t>(order) > t->tags.size()) return std::nullopt;
        // Order k is tags[k - 1]. For QZCLI, order 3 gives QZCLI3 with key CLI_RIF.
        return of(t->tags[static_cast<std::size_t>(order - 1)]);
    }
    // For NTX tables the order is checked only for being at least 1. The index file alone selects
    // the tag, through the path list parallel to the tags.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (same(dbf::path::resolve(paths[i]), indexHost)) return of(t->tags[i]);
    // No index path of the table names this file.
    return std::nullopt;
}

}  // namespace core
