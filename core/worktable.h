// Work tables: the DBF tables a report fills with totals per key and then
// prints or writes in its index order. Two schemes:
//
//   NTX (fixed names, recreated every run): the table is created anew in
//   work area E from its structure list, opened there shared under the alias
//   "BD2" (data root) or "BD1T" (temporary folder), filled, then its NTX
//   index is built and the table reopened in area E with it, at the top.
//
//       core::NtxWorkTable w{.name = "TABLA53", .place = core::WorkPlace::Root,
//                            .structure = {{"CODIGO", 'C', 20}, {"MONTO", 'N', 14, 2}},
//                            .key = "CODIGO"};
//       dbf::Table& t = w.create();
//       core::WorkFill fill(t, {"CODIGO"});
//       ... fill.row({code}); fill.add("MONTO", neto);
//       w.index();                                   // then read t in key order
//
//   CDX (per-user tables and a few fixed ones): the table is created only
//   when its file is missing, opened exclusively under the report's alias,
//   emptied, filled, and its tag ("TABLA1" as a rule) created only when the
//   index file is missing; then order 1, at the top.
//
//       core::CdxWorkTable w{.path = core::perUserTable("ARC"), .alias = "TEX",
//                            .structure = {...}, .key = "CODIGO"};
//       dbf::Table& t = w.open();                    // created when missing, zapped
//       ... fill ...
//       w.index();
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace core {

// Where a fixed-name work table lives: the data root (BD2 / IND2) or the
// temporary folder (BD1T / IND1T).
enum class WorkPlace { Root, Temp };

// "\VURUZORE\KVRTEM\" + prefix + USU + ".DBF" (and ".CDX").
std::string perUserTable(std::string_view prefix);
std::string perUserIndex(std::string_view prefix);

struct NtxWorkTable {
    std::string name;             // "TABLA53"
    WorkPlace place = WorkPlace::Root;
    dbf::Structure structure;
    std::string key;              // key expression ("CODIGO")
    std::string indexName;        // "" = name (TABLA is indexed into TABLA1 ...)
    bool descending = false;
    bool deleteFirst = false;     // delete the old table and index first

    std::string tablePath() const;  // BD2 / BD1T of name
    std::string indexPath() const;  // IND2 / IND1T of indexName
    std::string alias() const;      // "BD2" or "BD1T"

    // Steps 1-4: (delete,) select area E, create the table (replacing), open
    // it there shared under its alias. Returns the open table.
    dbf::Table& create() const;
    // Steps 6-7: build the NTX index into indexPath(), reopen the table in
    // area E with it, at the top.
    dbf::Table& index() const;
};

struct CdxWorkTable {
    std::string path;             // system path of the DBF
    std::string alias;            // "TEX", "DB2", "ASM" ...
    dbf::Structure structure;
    std::string key;              // key expression of the tag
    std::string tag = "TABLA1";
    std::string indexPath;        // "" = the table's own name with ".CDX"
    bool descending = false;
    bool zap = true;              // empty it on every run (as a rule)
    // Copies the structure of a business table (a path), with `structure`
    // as fields added after its own, instead of listing every field.
    std::string copyStructureOf;
    // The index file is erased and the tag built anew over every row on
    // each run (instead of only when the file is missing).
    bool rebuildIndex = false;

    std::string cdxPath() const;
    // The structure the table must have: the copied table's fields followed
    // by `structure`, or `structure` alone.
    dbf::Structure expectedStructure() const;

    // Steps 1-3: create when the table file is missing (or, for a copied
    // structure, when the file on disk no longer matches the business
    // table's, with its index erased), close the alias, open exclusively in
    // a new area (a table held by another run is a run-time error naming
    // it), zap.
    dbf::Table& open() const;
    // Steps 5-6: when the index file is missing, reopen exclusively and
    // create the tag; select order 1 and go to the top.
    dbf::Table& index() const;
};

// Whether two structures list the same fields (names without regard to
// letter case, types, lengths and decimals) in the same order.
bool sameStructure(const dbf::Structure& a, const dbf::Structure& b);

// The fill of a work row (C_TABLA1): find the row of a key (a locate from
// the top over the key fields, or a seek in the controlling order), append
// a blank row when there is none, lock it, write the key fields; then add
// amounts to accumulating fields by name or by number.
class WorkFill {
public:
    enum class Find { Locate, Seek };
    WorkFill(dbf::Table& t, std::vector<std::string> keyFields, Find how = Find::Locate);

    // Positions on (or appends) the row of these key values, one per key
    // field; returns whether it was there already. With Find::Seek the seek
    // key is the key values' texts joined (or the single value).
    bool row(const std::vector<xb::Value>& keys);
    // Field n (1-based) / the named field := its value + amount.
    void add(int fieldNumber, double amount);
    void add(std::string_view field, double amount);
    void put(std::string_view field, const xb::Value& v);

    dbf::Table& table() { return t_; }

private:
    dbf::Table& t_;
    std::vector<dbf::Field> keys_;
    Find how_;
};

}  // namespace core
