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

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

    std::string cdxPath() const;

    // Steps 1-3: create when the table file is missing, close the alias,
    // open exclusively in a new area, zap.
    dbf::Table& open() const;
    // Steps 5-6: when the index file is missing, reopen exclusively and
    // create the tag; select order 1 and go to the top.
    dbf::Table& index() const;
};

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

// Hash of texts that finds a std::string key through a view of it (maps
// declared with it and std::equal_to<> look keys up without making a text).
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};

// The work row of a key found through the keys already written in this
// fill (key text to row) instead of a locate from the top: a new key gets a
// new row. Memory grows with the work rows, never with the business table
// that is read. The caller forms the key text as its report compares keys
// (whole texts, or trimmed ones), so that the row found is the one a locate
// from the top would find.
//
// Direct: the row is a record, appended blank for a new key and left
// current and locked; the caller writes it through its own field handles.
//
// Buffered: rows live in memory; add() and put() change the current row's
// values, and flush() appends every row to the table once, field values as
// the per-line writes would have left them (each sum rounded to its field's
// decimals after every add). A business table read in record order on
// behalf of an index order passes each line's place in that order (a Stamp:
// the order's key, then the record number): rows are appended in the order
// of their first line, and putLast() keeps the value of the last line, so
// row order and "of the last line" fields are those of the ordered read.
//
//   core::WorkRows rows(work, core::WorkRows::Mode::Buffered);
//   const int exist = work.fieldIndex("EXIST"), grupo = work.fieldIndex("GRUPO");
//   for (mov.goTop(); !mov.eof(); mov.skip()) {
//       rows.row(code, {.key = l.date(), .recno = mov.recno()});
//       rows.put(0, codeValue);
//       rows.add(exist, l.signedQty());
//       rows.putLast(grupo, l.grupo.value());
//   }
//   rows.flush();
class WorkRows {
public:
    enum class Mode { Direct, Buffered };
    // A line's place in the order read on behalf of: its key (a date's day
    // number, or 0 when only record order matters), then its record number.
    struct Stamp {
        double key = 0;
        std::uint32_t recno = 0;
        bool operator<(const Stamp& o) const {
            return key != o.key ? key < o.key : recno < o.recno;
        }
    };

    explicit WorkRows(dbf::Table& t, Mode m = Mode::Direct);

    // The row of `key` becomes current; returns whether it had a row
    // already. Without a stamp, lines count in the order they are given.
    bool row(std::string_view key);
    bool row(std::string_view key, Stamp s);

    // Buffered (and Direct, on the current record): field i (0-based) :=
    // its value + amount, rounded to the field's decimals; := v; := v when
    // the current line is the row's last in the order read on behalf of.
    void add(int field, double amount);
    void put(int field, const xb::Value& v);
    void putLast(int field, const xb::Value& v);
    // The same for a text field, from a view of the text (no text is made
    // while the row already holds it).
    void putLast(int field, std::string_view text);
    // The current row's value of field i (blank / 0 when never written).
    xb::Value get(int field) const;

    // Number of rows found so far.
    std::size_t size() const { return rows_.size(); }
    // Buffered: appends every row, in the order of their first lines, and
    // commits. Direct: nothing.
    void flush();

private:
    struct Row {
        Stamp first, last;
        std::vector<xb::Value> values;  // nil: never written
    };
    dbf::Table& t_;
    Mode mode_;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> rows_;  // key -> record / row
    std::vector<Row> buf_;
    Row* cur_ = nullptr;
    Stamp stamp_;
    std::uint32_t seq_ = 0;
    std::vector<int> decimals_;
    std::vector<char> types_;
};

}  // namespace core
