// The printed listing every print step writes: a print job with preview, the
// usual font pair, a character grid (line height = vertical resolution / 66
// or / 50, column width = horizontal resolution / 80), the page header, the
// page loop bounded at 58 line heights with the cumulative totals at the
// foot of every page, and the end of the job.
//
// A print step reads like this:
//
//   core::Listing lst({.job = "Listado de Documentos CxC Vencidos"});
//   core::ListingHeader head{.title = "Documentos (Cuenta por Cobrar) Vencidos",
//                            .date = core::monthBase(core::MonthOf::Today),
//                            .dateColumn = 55,
//                            .params = {"Desde: " + ...},
//                            .rule = LINEAS, .heads = {h1, h2}};
//   lst.paged([&] { return fac.eof(); },
//             [&] { head.params = ...; lst.header(head); },
//             [&] { if (passes(filter)) { lst.line(detail); total += neto; } fac.skip(); },
//             [&] { lst.line(LINEAS); lst.line("    Totales:" + STR(total,14,2)); });
//   lst.end();   // the preview; returns when it is closed
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/xbase/value.h"

namespace core {

struct ListingOptions {
    std::string job;                 // document name (CP1252)
    bool landscape = false;
    bool legal = false;              // paper code 5
    int lines = 66;                  // the grid: 66 or 50 lines a page
    kit::Font normal{"MS MINCHO", -9, false};
    kit::Font bold{"MS MINCHO", -9, true};
    // The third font of the trio some listings use for heads and rules.
    kit::Font underline{"MS MINCHO", -9, false, true};
    // Single-page form: rows that reach the body's bound go on a further
    // page headed like the first (instead of falling below the printable
    // area); the foot is printed once, after the last row.
    bool carry = false;

    // The pair in another face or height ("MS MINCHO" -10, -8, -11;
    // "COURIER NEW" -9, -8).
    ListingOptions& fonts(std::string face, int height) {
        normal = {face, height, false};
        underline = {face, height, false, true};
        bold = {std::move(face), height, true};
        return *this;
    }
};

// The page header of the paged and single-page forms.
struct ListingHeader {
    std::string company;             // "" = EMPRESA
    std::string title;               // printed bold under the company
    xb::Value date;                  // after "Fecha:" (FECHASYS or today's)
    int dateColumn = 55;             // 85, 55, 50 or 45
    std::vector<std::string> params; // parameter lines ("Desde: ... Hasta: ...")
    std::string rule;                // the rule above and below the heads ("" none)
    std::vector<std::string> heads;  // column-head lines
    std::string closingRule;         // "" = rule again
};

// Grid columns of the grid (every listing has 80).
inline constexpr int kListingColumns = 80;
// Lines kept free at the foot of a page: the body ends at (lines - 8).
inline constexpr int kFootLines = 8;

// Where "Fecha:" and "Hora :" go: the report's column, or, when the text
// would pass column 80 (the reports that name column 85), as far right as it
// fits: column 80 - 16 = 64, so that "Fecha:dd/mm/yyyy" ends at column 80.
int headerDateColumn(int dateColumn);

class Listing {
public:
    // PRINTBEGIN (no printer dialog, preview on), landscape and legal paper
    // when asked, the fonts, the line height and the column width.
    explicit Listing(ListingOptions o);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    kit::Printer& printer() { return *prn_; }
    const kit::Font& normal() const { return opt_.normal; }
    const kit::Font& bold() const { return opt_.bold; }
    const kit::Font& underline() const { return opt_.underline; }
    double lineHeight() const { return lineHeight_; }
    double columnWidth() const { return colWidth_; }
    int page() const;                 // nPage: 1 on the first page of the job

    // The running row, in device pixels (0 at the top of each page).
    double row() const { return row_; }
    int lineNo() const;               // row / line height
    // The body's bound: the running row has reached (lines - 8) line heights.
    bool full() const;

    void pageBegin();
    void pageEnd();
    // PRINTEND: the preview opens and this returns when it is closed.
    void end();

    // Text at the running row, at a grid column (a fraction is allowed);
    // does not move to the next line.
    void sayAt(double column, std::string_view text, bool bold = false);
    void sayAt(double column, std::string_view text, const kit::Font& font);
    // Text at a pixel column of the running row (a few head lines do so).
    void sayAtPixel(double x, std::string_view text, const kit::Font& font);
    // Text at column 0, then the next line.
    void line(std::string_view text, bool bold = false);
    void advance(int lines = 1);
    // Moves the running row by device pixels (a line printed "one pixel
    // lower" than the next line would be).
    void nudge(double pixels) { row_ += pixels; }

    // The header: company (bold) and "Fecha:" + date; title (bold) and
    // "Hora :" + time; "Pagina " + the page number in ten places; the
    // parameter lines; rule, heads, closing rule.
    void header(const ListingHeader& h);

    // Paged form: while !eof(): a page is started, `head` prints the header,
    // `step` runs while !eof() and the body is not full (it reads the
    // current record, prints it when it passes and moves on), `foot` prints
    // the rule and the cumulative totals, the page ends. An empty driving
    // table (eof() at once) starts no page.
    void paged(const std::function<bool()>& eof, const std::function<void()>& head,
               const std::function<void()>& step, const std::function<void()>& foot);
    // Single-page form: one page, the header once, every step on it whatever
    // their number, then the foot. No page when eof() holds at once. With
    // the carry option, a full page ends and the next starts with the
    // header again; the foot follows the last step only.
    void singlePage(const std::function<bool()>& eof, const std::function<void()>& head,
                    const std::function<void()>& step, const std::function<void()>& foot);

private:
    ListingOptions opt_;
    std::unique_ptr<kit::Printer> prn_;
    double lineHeight_ = 0, colWidth_ = 0, row_ = 0;
    bool inPage_ = false, ended_ = false;
};

// "Pagina " + the page number right-aligned in ten places.
std::string pageLine(int page);

}  // namespace core
