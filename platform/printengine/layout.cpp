/*
 * Turns a template and its records into a Document of positioned page items. run opens each page
 * with the page header, places one detail band per record while it ends above the page footer's
 * top, then the report footer, and ends each page with the page footer. Every band goes through
 * place, which reads the one shared cursor: run moves it to each record before its detail band.
 * barcodeBars turns a Code 39 symbol into bar offsets and widths.
 */
#include "platform/printengine/layout.h"

#include <algorithm>

#include "platform/printengine/code39.h"
#include "platform/xbase/textgrid.h"

namespace pe {

// The character count assumes 9 elements per character plus one gap between characters, so n
// characters give 10n − 1 elements and (size + 1) / 10 gives n back: 29 elements give 3. If
// code39Modules answers 100 for a 50 mm box with module 0.3, narrow is min(0.3, 0.5) = 0.3, and
// the 30 mm symbol starts at x = 10, centred.
std::vector<std::pair<double, double>> barcodeBars(const std::string& text, double w,
                                                   double module, double ratio) {
    std::vector<std::pair<double, double>> bars;
    auto elems = code39Encode(code39Framed(text));
    // An empty result tells place to print the text instead of bars.
    if (!elems) return bars;
    std::size_t chars = (elems->size() + 1) / 10;
    double modules = code39Modules(chars, ratio);
    double narrow = std::min(module, w / modules);
    double x = (w - modules * narrow) / 2;
    for (const auto& e : *elems) {
        double ew = e.wide ? narrow * ratio : narrow;
        if (e.bar) bars.emplace_back(x, ew);
        x += ew;
    }
    return bars;
}

namespace {

class Builder {
public:
    // bottom_ is the top of the page footer: detail and report footer bands must end at or above
    // it, and endPage places the footer there.
    Builder(const Template& t, RecordCursor& r, const LayoutContext& c) : t_(t), rec_(r), ctx_(c) {
        doc_.title = t.title;
        doc_.width = t.pageWidth;
        doc_.height = t.pageHeight;
        doc_.landscape = t.landscape;
        top_ = t.marginTop;
        bottom_ = t.pageHeight - t.marginBottom;
        if (const Band* f = t.band(BandKind::PageFooter)) bottom_ -= f->height;
    }

    // The 1e-9 tolerance lets a band ending exactly on bottom_ fit despite rounding in the sums of
    // heights. A full page is ended before the next starts, so its footer lands on the page being
    // left. With no records one page is still made.
    Document run() {
        const Band* detail = t_.band(BandKind::Detail);
        newPage();
        for (std::size_t i = 0; i < rec_.size(); ++i) {
            rec_.moveTo(i);
            if (y_ + detail->height > bottom_ + 1e-9) {
                endPage();
                newPage();
            }
            place(*detail, y_, true);
            y_ += detail->height;
        }
        if (const Band* rf = t_.band(BandKind::ReportFooter)) {
            if (y_ + rf->height > bottom_ + 1e-9) {
                endPage();
                newPage();
            }
            place(*rf, y_, false);
            y_ += rf->height;
        }
        endPage();
        return std::move(doc_);
    }

private:
    // The page is added before its header is placed, so a PAGE special in the header reads this
    // page's number.
    void newPage() {
        doc_.pages.emplace_back();
        y_ = top_;
        if (const Band* h = t_.band(BandKind::PageHeader)) {
            place(*h, y_, false);
            y_ += h->height;
        }
    }
    void endPage() {
        if (const Band* f = t_.band(BandKind::PageFooter)) place(*f, bottom_, false);
    }

    // The text of an element as the page shows it (xb::shownOnPage): the
    // painting, the wrapping and the text dump see the same characters.
    std::string valueText(const Element& e, bool hasRecord) { return xb::shownOnPage(rawText(e, hasRecord)); }

    // A special other than PAGE, DATE or TIME prints the template's title.
    std::string rawText(const Element& e, bool hasRecord) {
        switch (e.source) {
        case Source::Literal: return e.value;
        case Source::Special:
            if (e.value == "PAGE") return std::to_string(doc_.pages.size());
            if (e.value == "DATE") return ctx_.date;
            if (e.value == "TIME") return ctx_.time;
            return t_.title;
        case Source::Variable: return rec_.variable(e);
        case Source::Field:
        case Source::Formula:
            // Outside the detail band a field reads the record last printed
            // (or the first one on the first page header).
            if (!hasRecord && rec_.size() == 0) return {};
            return rec_.text(e);
        }
        return {};
    }

    // Only the first band placed without a record on the first page, before any detail, moves the
    // cursor to record 0; later such bands read the record the cursor was last moved to. A detail
    // band sets movedOnce_ too, so a report footer on page 1 does not jump back to record 0.
    void place(const Band& b, double y0, bool hasRecord) {
        if (!hasRecord && rec_.size() > 0 && doc_.pages.size() == 1 && !movedOnce_) {
            rec_.moveTo(0);
            movedOnce_ = true;
        }
        if (hasRecord) movedOnce_ = true;
        Page& page = doc_.pages.back();
        const double x0 = t_.marginLeft;
        for (const Element& e : b.elements) {
            // An element with an if-name is left out when there are no records or that value is
            // empty in the current record.
            if (!e.ifName.empty() && (rec_.size() == 0 || rec_.empty(e.ifName))) continue;
            PageItem it;
            it.x = x0 + e.x;
            it.y = y0 + e.y;
            it.w = e.w;
            it.h = e.h;
            switch (e.kind) {
            case ElementKind::Text:
            case ElementKind::Field:
                it.kind = PageItem::Kind::Text;
                it.text = valueText(e, hasRecord);
                it.font = e.font;
                it.align = e.align;
                it.lines = e.lines;
                break;
            case ElementKind::Barcode: {
                std::string v = valueText(e, hasRecord);
                std::size_t a = v.find_first_not_of(' '), z = v.find_last_not_of(' ');
                v = a == std::string::npos ? std::string() : v.substr(a, z - a + 1);
                if (v.empty()) continue;
                double barH = e.h;
                // With text under the bars, the bars give up font.size × 0.3528 × 1.3 + 0.4 mm but
                // keep at least half the box: a 15 mm box with a 10-point font keeps 15 − 4.586 −
                // 0.4 = 10.014 mm.
                if (e.humanText) barH = std::max(e.h - e.font.size * 0.3528 * 1.3 - 0.4, e.h / 2);
                it.kind = PageItem::Kind::Bars;
                it.h = barH;
                it.text = v;
                it.bars = barcodeBars(v, e.w, e.module, e.ratio);
                if (it.bars.empty()) {
                    // Not encodable in Code 39: the text is printed instead.
                    it.kind = PageItem::Kind::Text;
                    it.h = e.h;
                    it.font = e.font;
                    it.align = Align::Center;
                    page.items.push_back(std::move(it));
                    continue;
                }
                // Copied, not moved: the text item below still reads it.x and it.y.
                page.items.push_back(it);
                if (e.humanText) {
                    PageItem t;
                    t.kind = PageItem::Kind::Text;
                    t.x = it.x;
                    t.y = it.y + barH + 0.4;
                    t.w = e.w;
                    t.h = e.h - barH - 0.4;
                    t.text = v;
                    t.font = e.font;
                    t.align = Align::Center;
                    page.items.push_back(std::move(t));
                }
                continue;
            }
            case ElementKind::Line:
                it.kind = PageItem::Kind::Line;
                // The template holds a line's end point in w and h, in the same coordinates as x
                // and y; the page item wants offsets from the start.
                it.w = e.w - e.x;  // x2, y2 as offsets
                it.h = e.h - e.y;
                it.pen = e.penWidth;
                break;
            case ElementKind::Box:
                it.kind = PageItem::Kind::Frame;
                it.pen = e.penWidth;
                break;
            }
            page.items.push_back(std::move(it));
        }
    }

    const Template& t_;
    RecordCursor& rec_;
    const LayoutContext& ctx_;
    Document doc_;
    double top_ = 0, bottom_ = 0, y_ = 0;
    bool movedOnce_ = false;
};

}  // namespace

Document layout(const Template& t, RecordCursor& records, const LayoutContext& ctx) {
    return Builder(t, records, ctx).run();
}

}  // namespace pe
