// The ranking idiom that the party, class and product rankings share: a work
// table filled with one row per code (found by its trimmed code compared
// whole), a descending index on the amount with equal keys in the order the
// rows were appended, the grand total taken over every counted document or
// line before the top-N cut, shares of it (a total of 0 gives 0), and the
// listing rule (rows numbered from 1 in index order, the N-th the last
// listed when N > 0, rows a report passes over taking no number).
#pragma once

#include <functional>
#include <string>

#include "core/listing.h"
#include "core/worktable.h"
#include "platform/dbf/table.h"

namespace analysis::ranking {

// A fixed-name work table of the data root (NTX scheme) under the user's
// own name: the table and its index take the user code at the end.
core::NtxWorkTable workTable(const std::string& name, dbf::Structure structure, std::string key,
                             bool descending, const std::string& indexName = "");

// The key a work row is found by: the code trimmed of blanks, compared
// whole (an empty code is its own row; "AB" is not "ABC").
std::string rowKey(std::string_view code);

// Row amount over the grand total, times 100; 0 when the total is 0.
double share(double amount, double total);

// "Desde: " + CRGO_I1 + " Hasta: " + CRGO_F1.
std::string windowLine();

// The listing rule over a table read in its index order.
class Walk {
public:
    // `listed` says whether the current row is listed (default: every row).
    Walk(dbf::Table& t, int n, std::function<bool()> listed = {});
    // No row left to list (end of the table, or the N-th listed already).
    bool done() const;
    // The number of the current row.
    int seq() const { return seq_; }
    // On to the next listed row.
    void next();

private:
    void settle();
    dbf::Table& t_;
    int n_;
    std::function<bool()> listed_;
    int seq_ = 0;
};

// A listing that is one page even without rows (the heads and the zero
// totals are printed), carrying rows that pass the page's bound onto
// further pages headed like the first (the listing's carry option).
void onePage(core::Listing& lst, const std::function<bool()>& eof, const std::function<void()>& head,
             const std::function<void()>& step, const std::function<void()>& foot);

}  // namespace analysis::ranking
