/*
 * Builds a spreadsheet report on the xls writer. Formats and fonts are registered first, and their
 * returned numbers are passed into cell styles. RowCounter ties a C++ object to a runtime global,
 * so formulas evaluated as their cells are written read the value C++ last set. WorkbookSheet owns
 * the writer and writes the header, column heads and cells. One of its finish calls then sets up
 * the page, ends the workbook and may launch the file. SheetPager sits between the detail loop and
 * the sheet: it counts rows per page and inserts breaks, page numbers and repeated heads.
 */
#include "core/workbook.h"

#include "platform/kit/kit.h"

#include <algorithm>

#include "core/globals.h"
#include "core/helpers.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"

namespace core {

UsualFormats registerUsualFormats() {
    UsualFormats f;
    f.count = xls::XLSFORMAT("#,##0");
    f.money = xls::XLSFORMAT("#,##0.00");
    f.plain = xls::XLSFORMAT("0.00");
    return f;
}

std::vector<int> registerFonts(const std::vector<FontSpec>& fonts) {
    std::vector<int> numbers;
    numbers.reserve(fonts.size());
    // The fourth XLSFONT argument is false for every spec; numbers come back in registration
    // order.
    for (const auto& f : fonts) numbers.push_back(xls::XLSFONT(f.face, f.points, f.bold, false, f.underline));
    return numbers;
}

std::vector<int> registerFontSet(FontSet s) {
    switch (s) {
    case FontSet::A:
        return registerFonts({{"Arial", 10, true}, {"Arial", 10, true}, {"Times New Roman", 10, false},
                              {"Times New Roman", 10, true}});
    case FontSet::B:
        return registerFonts({{"Arial", 11, true}, {"Arial", 8, true}, {"Arial", 8, false}});
    case FontSet::C:
        return registerFonts({{"Arial", 14, true}, {"Arial", 12, true}, {"Arial", 8, false},
                              {"CENTURY", 8, false}, {"CENTURY", 8, true}});
    case FontSet::C8:
        return registerFonts({{"Arial", 14, true}, {"Arial", 12, true}, {"Arial", 8, false},
                              {"CENTURY", 8, false}, {"CENTURY", 8, true}, {"Arial", 8, true}});
    case FontSet::D:
        return registerFonts({{"Arial", 8, true}, {"Arial", 8, true}, {"Times New Roman", 8, false},
                              {"Times New Roman", 8, true}});
    case FontSet::E:
        return registerFonts({{"Arial", 16, true}, {"Arial", 12, true}, {"Times New Roman", 12, false},
                              {"Times New Roman", 12, true}});
    }
    // Reached only for a value outside the enumerators; nothing is registered then.
    return {};
}

// ---- row counters ------------------------------------------------------------

RowCounter::RowCounter(std::string_view name, int start) : var_(xb::rt().var(name)) {
    // var_ is bound in the initializer before the global is declared with its start value; get and
    // set both go through var_.
    xb::rt().declareGlobal(name, xb::Value::number(start));
}

// The runtime number is truncated toward zero, so 4.7 reads as 4.
int RowCounter::get() const { return static_cast<int>(var_.get().num()); }

void RowCounter::set(int v) const { var_.set(xb::Value::number(v)); }

// ---- the sheet -------------------------------------------------------------------

WorkbookSheet::WorkbookSheet(std::string fileName)
    : file_(std::move(fileName)) {
    registerReportHelpers();  // the shell open of finished workbooks
    // The writer's open flag is true here, matching open_'s default, so finish launches the file.
    wb_ = std::make_unique<xls::Workbook>(file_, true);
}

WorkbookSheet::WorkbookSheet(std::string fileName, bool open)
    : file_(std::move(fileName)), open_(open) {
    registerReportHelpers();
    // The same flag goes to the writer and to open_, which decides whether finishPage and
    // finishStart launch anything.
    wb_ = std::make_unique<xls::Workbook>(file_, open_);
}

WorkbookSheet::~WorkbookSheet() = default;

void WorkbookSheet::widths(std::initializer_list<std::pair<int, double>> w) {
    for (auto [col, width] : w) wb_->Col(col, width);
}

void WorkbookSheet::header(const SheetHeader& h, int companyFont, int titleFont, int detailFont) {
    // An empty company falls back to EMPRESA(). A date value is shown through DTOC; any other
    // value is shown by its text.
    const std::string company = h.company.empty() ? EMPRESA() : h.company;
    const std::string date = h.date.isDate() ? xb::date::dtoc(h.date.day()) : h.date.str();
    // Zero means unset: a dateFont of 0 takes detailFont, while dateAlign is passed through as
    // given.
    const xls::Style dateStyle{.font = h.dateFont ? h.dateFont : detailFont, .align = h.dateAlign};
    const int paramsFont = h.paramsFont ? h.paramsFont : detailFont;
    text(1, h.companyColumn, company, {.font = companyFont});
    text(1, h.dateColumn, "Fecha:" + date, dateStyle);
    text(2, h.companyColumn, h.title, {.font = titleFont});
    text(2, h.dateColumn, "Hora :" + xb::time(), dateStyle);
    // Parameter lines start at row 3, one per row, so three lines fill rows 3 to 5 and detail must
    // start below them.
    int row = 3;
    for (const auto& p : h.params) text(row++, h.paramsColumn, p, {.font = paramsFont});
}

void WorkbookSheet::heads1(int row, int firstColumn, const std::vector<std::string>& heads,
                           int font) {
    int col = firstColumn;
    // Columns advance one per head: four heads from column 2 fill columns 2 to 5.
    for (const auto& h : heads)
        text(row, col++, h, {.font = font, .border = xls::kAllEdges, .align = xls::kCentre});
}

void WorkbookSheet::heads2(int row, int firstColumn, const std::vector<std::string>& upper,
                           const std::vector<std::string>& lower, int font) {
    // The longer list sets the width, and a missing entry is written as an empty bordered cell.
    // For example, 3 upper and 2 lower heads still give 3 closed columns.
    const std::size_t n = std::max(upper.size(), lower.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int col = firstColumn + static_cast<int>(i);
        text(row, col, i < upper.size() ? upper[i] : std::string(),
             {.font = font, .border = kHeadUpper, .align = xls::kCentre});
        text(row + 1, col, i < lower.size() ? lower[i] : std::string(),
             {.font = font, .border = kHeadLower, .align = xls::kCentre});
    }
}

void WorkbookSheet::cell(int row, int column, const xb::Value& v, const xls::Style& s) {
    wb_->Say(row, column, v, s);
}

void WorkbookSheet::text(int row, int column, std::string_view t, const xls::Style& s) {
    wb_->Say(row, column, xb::Value::text(t), s);
}

void WorkbookSheet::number(int row, int column, double n, const xls::Style& s) {
    wb_->Say(row, column, xb::Value::number(n), s);
}

void WorkbookSheet::formula(int row, int column, std::string_view t, const xls::Style& s) {
    wb_->Formula(row, column, t, s);
}

void WorkbookSheet::pageBreak(int row) { wb_->AddBreak("HORIZONTAL", {row}); }

// An empty title must give an empty header; otherwise "Ventas" becomes "&CVentas&", the centred
// header section.
bool WorkbookSheet::finish(std::string_view headerTitle, std::string_view credit, bool gridlines,
                           double top) {
    // An empty title writes no header text.
    return finishPage(headerTitle.empty() ? std::string() : "&C" + std::string(headerTitle) + "&",
                      credit, gridlines, top);
}

bool WorkbookSheet::finishPage(std::string_view pageHeader, std::string_view credit,
                               bool gridlines, double top) {
    const std::string start = close(pageHeader, credit, gridlines, top);
    // With open_ false, APPRUN is skipped and false is returned, though close has already written
    // and ended the file.
    return open_ && APPRUN(start, true);
}

bool WorkbookSheet::finishStart(std::string_view pageHeader, std::string_view credit,
                                bool gridlines, double top) {
    const std::string start = close(pageHeader, credit, gridlines, top);
    // As in finishPage, but the command goes to startProgram, and its result is returned.
    return open_ && kit::startProgram(start);
}

std::string WorkbookSheet::close(std::string_view pageHeader, std::string_view credit,
                                 bool gridlines, double top) {
    // Formulas are hidden, row and column headers and zeros are shown, and gridlines follow the
    // caller.
    wb_->SetDisplay({.formulas = false, .gridlines = gridlines, .headers = true, .zeros = true});
    xls::PageSetup p;
    p.header = std::string(pageHeader);
    p.footer = std::string(credit);
    // The left and right margins are 0, the bottom is fixed at 0.8, and the top comes from the
    // caller.
    p.left = 0;
    p.right = 0;
    p.top = top;
    p.bottom = 0.8;
    wb_->SetPrinter(p);
    wb_->End();
    // Without a UBIEX variable the command is two spaces then the file name; with UBIEX "X" it is
    // "X " plus the file name.
    std::string ubiex = " ";
    if (xb::rt().exists("UBIEX")) ubiex = xb::rt().get("UBIEX").str();
    return ubiex + " " + file_;
}

// ---- paging ---------------------------------------------------------------------------

SheetPager::SheetPager(WorkbookSheet& wb, int limit, int pageColumn,
                       std::function<int(int row)> heads, int pageFont)
    : wb_(wb), limit_(limit), column_(pageColumn), font_(pageFont), heads_(std::move(heads)) {}

// Each page head moves to the next page, resets the row count and writes "Pag: " plus STR(page,
// 10, 0) at row. It returns the first row below the heads: at row 5, with heads taking 2 rows,
// detail starts at 8.
int SheetPager::writePageHead(int row) {
    ++page_;
    rows_ = 0;
    wb_.text(row, column_, "Pag: " + xb::str(page_, 10, 0), {.font = font_});
    return row + 1 + (heads_ ? heads_(row + 1) : 0);
}

int SheetPager::start(int row) {
    // Resets numbering so the first head reads page 1; writePageHead resets the row count.
    page_ = 0;
    return writePageHead(row);
}

int SheetPager::next(int row) {
    // With a limit of 50, the 51st call puts the break, page number and heads at row and returns
    // the row below them.
    if (rows_ >= limit_) {
        wb_.pageBreak(row);
        row = writePageHead(row);
    }
    // The returned row is counted on the current page, including the first row after a break.
    ++rows_;
    return row;
}

}  // namespace core
