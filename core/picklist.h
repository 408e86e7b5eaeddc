// The code pick-list AYUDAF69: the dialog "F5" over the catalogue selected
// when it is called, with a choice of index order, a browse list of the
// catalogue's rows in the current order and the incremental search KEYSEEK.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf/table.h"
#include "platform/kit/kit.h"

namespace core {

// One column of the list: its head and the field it shows.
struct PickColumn {
    std::string head;
    std::string field;
};

// A pick-list type: the tags offered by the order choice, in list order
// (empty: the catalogue's tags 1 and 2), the tag shown at the start (empty:
// tag 2 of the catalogue), and the columns.
struct PickType {
    std::string name;                 // "CLI", "PRO" ...
    std::string table;                // the catalogue ("QZCLI"), for the record
    std::vector<std::string> tags;
    std::string startTag;
    std::vector<PickColumn> columns;
};

// The 14 types in their order of comparison.
const std::vector<PickType>& pickTypes();
// The type that a name selects (the table engine's text rule, in the order
// of pickTypes()); nullptr when none matches.
const PickType* findPickType(std::string_view name);

// The rows of a table in its current order, for a browse list. Texts are
// shown in code page 1252 (stored names are CP850). Each move first asks
// the table whether another program replaced its files while the list is
// open (Table::revalidate), and a move that meets a damaged file runs once
// more when the files turn out to have changed under it meanwhile.
class TableRows : public kit::RowSource {
public:
    TableRows(dbf::Table& t, std::vector<PickColumn> columns);

    void goTop() override;
    void goBottom() override;
    long skip(long n) override;
    bool empty() override;
    std::vector<std::string> columns() override;
    // Soft seek in the current order (a number when the order's key is one).
    bool seek(std::string_view text) override;
    // The search of a typed text: a soft seek as seek(); when no key begins
    // with the text, the table goes back to the row it stood on (after a
    // replaced catalogue is read afresh, the row of the same key).
    bool seekOrStay(std::string_view text);
    // The row's place in the current order, from the index (the table
    // engine's estimate for a large order; never counted row by row).
    double share() override;
    void goShare(double share) override;
    // Whether the table's files were read afresh (another program replaced
    // them) since the last call: the list then shows its rows again.
    bool takeReplaced() { return std::exchange(replaced_, false); }

private:
    template <class F>
    auto fresh(F move) -> decltype(move());
    long skipRows(long n);
    bool noRows();
    bool seekText(std::string_view text);

    dbf::Table& t_;
    std::vector<dbf::Field> fields_;
    bool replaced_ = false;
};

// AYUDAF69: runs the pick-list of a type over the table of the selected
// work area. Returns true when a row was chosen (the table stands on it);
// the order the table had is restored in any case.
bool AYUDAF69(std::string_view type, kit::Get* field = nullptr);

// KEYSEEK: one step of the incremental search for a key the browse passed
// on. Updates `text` (returned too), colours the search text (red when
// found, black when not), writes "Buscando: " + text into `searchSay`, and
// on a find `prefix` + position + "/" + record count into `registerSay`.
std::string KEYSEEK(int key, kit::Browse& browse, kit::Say& searchSay, std::string& text,
                    kit::Say& registerSay, std::string_view prefix = "Registro: ");

// MOVER: shows the register text again.
void MOVER(kit::Say& registerSay);

}  // namespace core
