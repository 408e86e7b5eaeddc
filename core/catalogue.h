// The data-store catalogue: every business table the reports read, described
// once — file name and folder, the aliases the reports open it under, its
// fields with type and width, and its index orders in order (the n-th tag of
// the production CDX is order n).
//
// The business suite writes these tables; the runner only reads them (except
// the payroll posting). The catalogue serves the demo generator and the test
// fixtures, which create tables exactly as described here, and lets code ask
// for a table's shape by name.
//
// Widths: where the runner depends on a width (a key compared with a typed
// code, a part taken by position) it is the store's own; the others are our
// choice, marked so in catalogue.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/settings.h"

namespace core {

// Where a table lives.
enum class Folder {
    Company,  // the company data folder DIR3 (settings key UBICAP)
    Root,     // the data root "\VURUZORE\"
    Common,   // the common folder "\VURUZORE\VUVAVU\"
    Temp,     // the temporary folder "\VURUZORE\KVRTEM\"
    Payroll,  // a firm's payroll folder "\QZNM\PELDRANO\"
};

// How the table's orders are stored.
enum class IndexKind {
    Cdx,   // one production CDX of the table's name; tags in order
    Ntx,   // one NTX file per order, named by the tag name
    None,  // read in physical order only
};

struct FieldDef {
    std::string name;
    char type = 'C';  // C text, N number, D date, L logical, M memo
    int len = 0;
    int dec = 0;
};

struct TagDef {
    std::string name;        // "QZCLI1" (CDX tag) or the NTX file's base name
    std::string key;         // key expression
    bool descending = false;
    std::string forExpr;     // FOR condition; "" every record
};

struct TableDef {
    std::string name;                  // "QZCLI", "D2401MA", "CONFIG"
    std::string extension;             // ".dbf", ".QZ", ".BD", ".DBF"
    Folder folder = Folder::Company;
    IndexKind index = IndexKind::Cdx;
    std::vector<std::string> aliases;  // the first is the usual one
    std::string content;               // one line: what the table holds
    std::vector<FieldDef> fields;
    std::vector<TagDef> tags;          // order 1 first

    std::string fileName() const { return name + extension; }
    const FieldDef* field(std::string_view fieldName) const;
    // 1-based order number of a tag (case-insensitive); 0 when absent.
    int orderOf(std::string_view tagName) const;
};

// Every fixed-name table of the catalogue, in catalogue order. The tables
// named by period (accounting movements "D"+yy+mm+"MA", closing balances
// "CIE"+yyyy, voucher headers and lines "D"+yy+"01CD"/"MD") are reached
// through findTable or the period functions below.
const std::vector<TableDef>& catalogue();

// A table by name, without regard to case; period tables by their concrete
// name ("D2401MA", "CIE2024", "D2501CD"), per-user input tables with the
// user code ("RETENC01"). nullopt when the name is unknown.
std::optional<TableDef> findTable(std::string_view name);

// The period tables for a year (and month).
TableDef accountingMovements(int year, int month);  // D<yy><mm>MA
TableDef closingBalances(int year);                  // CIE<yyyy>
TableDef voucherHeaders(int year);                   // D<yy>01CD
TableDef voucherLines(int year);                     // D<yy>01MD
// The VAT withholding vouchers the suite prepares for a user's run:
// RETENC<user> in the temporary folder with its NTX index of the same name.
TableDef vatWithholdingInput(std::string_view user);  // RETENC<user>

// The folder's Windows path with its trailing backslash. `dir3` is the
// company data folder ("\VURUZORE\" or a company folder below it).
std::string folderPath(Folder f, std::string_view dir3);

// The table's Windows path ("\VURUZORE\QZCLI.dbf").
std::string tablePath(const TableDef& t, std::string_view dir3);
// Windows paths of its index files: the production CDX (same folder and
// name, extension ".cdx") or one ".NTX" per tag; empty for IndexKind::None.
std::vector<std::string> indexPaths(const TableDef& t, std::string_view dir3);

// Creates the table under the drive root (dbf::path): the DBF, replacing
// any, and its indexes, empty (the production CDX with its tags in order,
// flagged in the table's header, or the NTX files). Folders are created when missing. Returns the host
// path of the DBF. Fixtures then open it and append; the tags follow.
std::string createTable(const TableDef& t, std::string_view dir3);

// (Re)builds the table's indexes from the records of its file (the
// generator fills a table first and indexes it once at the end).
void buildIndexes(const TableDef& t, std::string_view dir3);

// The tag the catalogue gives an order of a table as the table engine
// opened it (host paths): the tag of that number of the table's production
// CDX, or the tag of its NTX file; nullopt when the table or the index file
// is none of the catalogue's in the company folder `dir3`, or the order lies
// past the catalogue's tags. No tag of the catalogue is unique. (The table
// engine's settings().catalogueTag.)
std::optional<dbf::CatalogueTag> catalogueTag(std::string_view dir3, const std::string& tableHost,
                                              const std::string& indexHost, int order);

// Whether the catalogue gives the company's table at `tableHost` (the file
// of one of its tables, as catalogueTag finds it) a field named `field`
// (any letter case). (The table engine's settings().catalogueField.)
bool catalogueField(std::string_view dir3, const std::string& tableHost, std::string_view field);

}  // namespace core
