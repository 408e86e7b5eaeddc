// The ranking idiom's shared steps (ranking.h).
#include "reports/analysis/ranking.h"

#include "core/globals.h"
#include "core/helpers.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"

namespace analysis::ranking {

core::NtxWorkTable workTable(const std::string& name, dbf::Structure structure, std::string key,
                             bool descending, const std::string& indexName) {
    core::NtxWorkTable w;
    w.name = name + core::USU();
    w.place = core::WorkPlace::Root;
    w.structure = std::move(structure);
    w.key = std::move(key);
    w.descending = descending;
    // An empty indexName makes the index take the table's name, so both carry the same user
    // suffix.
    w.indexName = (indexName.empty() ? name : indexName) + core::USU();
    return w;
}

std::string rowKey(std::string_view code) { return xb::alltrim(code); }

// The zero test avoids dividing by zero; for example share(25, 200) gives 25 / 200 * 100 = 12.5.
double share(double amount, double total) { return total == 0 ? 0 : amount / total * 100; }

std::string windowLine() {
    return "Desde: " + xb::date::dtoc(core::slot("CRGO_I1").day()) +
           " Hasta: " + xb::date::dtoc(core::slot("CRGO_F1").day());
}

Walk::Walk(dbf::Table& t, int n, std::function<bool()> listed)
    : t_(t), n_(n), listed_(std::move(listed)) {
    t_.goTop();
    // Settling here puts the walk on the first listed row, so seq() is already 1 when a row
    // exists.
    settle();
}

// An n of 0 or less means no cut; with n = 3, reaching a fourth listed row makes seq 4 and ends
// the walk.
bool Walk::done() const { return t_.eof() || (n_ > 0 && seq_ > n_); }

void Walk::next() {
    t_.skip();
    settle();
}

void Walk::settle() {
    while (!t_.eof() && listed_ && !listed_()) t_.skip();
    if (!t_.eof()) ++seq_;
}

void onePage(core::Listing& lst, const std::function<bool()>& eof, const std::function<void()>& head,
             const std::function<void()>& step, const std::function<void()>& foot) {
    if (!eof()) {
        lst.singlePage(eof, head, step, foot);
        return;
    }
    // An empty table still gets one page with its head and foot, so the zero totals print.
    lst.pageBegin();
    head();
    foot();
    lst.pageEnd();
}

}  // namespace analysis::ranking
