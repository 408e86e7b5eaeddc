/*
 * Drives a kit::Printer on a fixed character grid. The constructor sets up the page and derives
 * the pixel line height and column width. sayAt and line place text at the running row. paged and
 * singlePage call the caller's eof/head/step/foot callbacks until eof, with full() as the body's
 * bound. pageEnd and end do nothing when called again, so a pageEnd followed by end() closes the
 * job once.
 */
#include "core/listing.h"

#include "core/globals.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"

namespace core {

int headerDateColumn(int dateColumn) {
    constexpr int kDateText = 16;  // "Fecha:" + "dd/mm/yyyy"
    // Example: column 85 gives 85 + 16 = 101 > 80, so 64; column 64 ends exactly at 80 and is kept
    // as it is.
    if (dateColumn + kDateText > kListingColumns) return kListingColumns - kDateText;
    return dateColumn;
}

std::string pageLine(int page) { return "Pagina " + xb::str(page, 10, 0); }

Listing::Listing(ListingOptions o) : opt_(std::move(o)) {
    prn_ = std::make_unique<kit::Printer>(opt_.job, false, true);
    if (opt_.landscape) prn_->setLandscape();
    if (opt_.legal) prn_->setPage(kit::kPaperLegal);
    prn_->setTextGrid(opt_.lines, kListingColumns);
    lineHeight_ = static_cast<double>(prn_->nVertRes()) / opt_.lines;
    colWidth_ = static_cast<double>(prn_->nHorzRes()) / kListingColumns;
}

Listing::~Listing() = default;

int Listing::page() const { return prn_->nPage(); }

// The small epsilon keeps a row summed from line heights, such as 57.9999999 lines, from
// truncating to one line short.
int Listing::lineNo() const { return static_cast<int>(row_ / lineHeight_ + 1e-9); }

bool Listing::full() const {
    // Rows are multiples of the line height; compare in lines so that the
    // division by 66 or 50 leaves no rounding doubt at the bound.
    return lineNo() >= opt_.lines - kFootLines;
}

void Listing::pageBegin() {
    prn_->pageBegin();
    inPage_ = true;
    row_ = 0;
}

void Listing::pageEnd() {
    if (!inPage_) return;
    prn_->pageEnd();
    inPage_ = false;
}

void Listing::end() {
    // ended_ makes a second end() a no-op, so the printer job is ended once.
    if (ended_) return;
    pageEnd();
    ended_ = true;
    prn_->end();
}

void Listing::sayAt(double column, std::string_view text, bool bold) {
    sayAt(column, text, bold ? opt_.bold : opt_.normal);
}

void Listing::sayAt(double column, std::string_view text, const kit::Font& font) {
    prn_->say(row_, column * colWidth_, text, font);
}

void Listing::sayAtPixel(double x, std::string_view text, const kit::Font& font) {
    prn_->say(row_, x, text, font);
}

void Listing::line(std::string_view text, bool bold) {
    sayAt(0, text, bold);
    advance();
}

void Listing::advance(int lines) { row_ += lines * lineHeight_; }

void Listing::header(const ListingHeader& h) {
    const int col = headerDateColumn(h.dateColumn);
    const std::string company = h.company.empty() ? EMPRESA() : h.company;
    // A date value prints as dd/mm/yyyy; any other value prints its own text.
    const std::string date = h.date.isDate() ? xb::date::dtoc(h.date.day()) : h.date.str();
    sayAt(0, company, true);
    sayAt(col, "Fecha:" + date);
    advance();
    sayAt(0, h.title, true);
    sayAt(col, "Hora :" + xb::time());
    advance();
    line(pageLine(page()));
    for (const auto& p : h.params) line(p);
    if (!h.rule.empty()) line(h.rule);
    for (const auto& l : h.heads) line(l);
    // With no closing rule of its own, the rule is printed again below the heads; with neither
    // set, no line is printed.
    const std::string& closing = h.closingRule.empty() ? h.rule : h.closingRule;
    if (!closing.empty()) line(closing);
}

void Listing::paged(const std::function<bool()>& eof, const std::function<void()>& head,
                    const std::function<void()>& step, const std::function<void()>& foot) {
    // eof() is tested before each page begins, so a table that ends exactly at a page's bound
    // leaves no empty trailing page.
    while (!eof()) {
        pageBegin();
        if (head) head();
        while (!eof() && !full()) step();
        if (foot) foot();
        pageEnd();
    }
}

void Listing::singlePage(const std::function<bool()>& eof, const std::function<void()>& head,
                         const std::function<void()>& step, const std::function<void()>& foot) {
    if (eof()) return;
    pageBegin();
    if (head) head();
    while (!eof()) {
        // The bound is checked before a step, so a break happens only when another row remains;
        // without carry the rows keep going past the bound on the same page.
        if (opt_.carry && full()) {
            pageEnd();
            pageBegin();
            if (head) head();
        }
        step();
    }
    if (foot) foot();
    pageEnd();
}

}  // namespace core
