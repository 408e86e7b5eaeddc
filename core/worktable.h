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
#include <unordered_map>
#include <utility>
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

// One tag of a CDX work table: its name and key expression.
struct WorkTag {
    std::string name;
    std::string key;
    bool descending = false;
};

// Whether the fields of an open table are those of a structure list, in
// order (names, types, lengths and decimals).
bool sameStructure(const dbf::Table& t, const dbf::Structure& s);
// The same for a table file on disk (a system path); false when it cannot
// be read.
bool sameStructure(const std::string& systemPath, const dbf::Structure& s);

struct CdxWorkTable {
    std::string path;             // system path of the DBF
    std::string alias;            // "TEX", "DB2", "ASM" ...
    dbf::Structure structure;
    std::string key;              // key expression of the tag
    std::string tag = "TABLA1";
    // Several tags instead of key / tag: orders 1, 2 ... in this order.
    std::vector<WorkTag> tags;
    std::string indexPath;        // "" = the table's own name with ".CDX"
    bool descending = false;
    bool zap = true;              // empty it on every run (as a rule)
    // Copies the structure of a business table (a path), with `structure`
    // as fields added after its own, instead of listing every field.
    std::string copyStructureOf;

    std::string cdxPath() const;
    // The tags: `tags`, or the one of key / tag.
    std::vector<WorkTag> allTags() const;

    // Steps 1-3: create when the table file is missing, close the alias,
    // open exclusively in a new area, zap. A table on disk whose fields
    // differ from `structure` is created anew, its index file deleted (a
    // table of the same name written by another report's layout).
    dbf::Table& open() const;
    // Steps 5-6: when the index file is missing, reopen exclusively and
    // create the tags; select order 1 and go to the top.
    dbf::Table& index() const;
    // The tags built at creation: when the index file is missing, create
    // them over the (empty or filled) open table; the table stays open on
    // order 1 at the top.
    dbf::Table& indexWhenMissing() const { return index(); }
    // Rebuilt after a fill: the table is closed, its index file deleted,
    // the tags built anew and the table reopened exclusively on order 1,
    // at the top.
    dbf::Table& rebuild() const;
    // Reindexed: the table is reopened exclusively (creating the tags when
    // the index file is missing), every tag rebuilt from the records, order
    // 1, top.
    dbf::Table& reindex() const;
};

// The fill of a work row (C_TABLA1): find the row of a key (a locate from
// the top over the key fields, or a seek in the controlling order), append
// a blank row when there is none, lock it, write the key fields; then add
// amounts to accumulating fields by name or by number.
//
// Find::Keyed does what the locate does without its scan: the rows are
// found through a map of the trimmed key values compared whole (the row a
// locate from the top finds), the amounts and values are kept in memory and
// each row is appended once by finish(), in the order the keys first came,
// so the table ends as the per-record fill leaves it. Memory holds one entry
// per work row.
class WorkFill {
public:
    enum class Find { Locate, Seek, Keyed };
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

    // Keyed: appends the rows kept in memory (nothing for the other ways).
    void finish();
    // Keyed: the number of rows kept.
    std::size_t rows() const { return keyed_.size(); }

private:
    struct KeyedRow {
        std::vector<xb::Value> keys;
        std::vector<std::pair<int, double>> sums;  // field index, amount
        std::vector<std::pair<int, xb::Value>> values;
    };
    KeyedRow& current();
    dbf::Table& t_;
    std::vector<dbf::Field> keys_;
    Find how_;
    std::vector<KeyedRow> keyed_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t current_ = 0;
};

}  // namespace core
