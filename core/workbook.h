// The workbook every workbook step writes, on the workbook writer kit
// (platform/xls): the usual format sequence and font sets, the row-counter
// globals that formulas name, the header rows, one- and two-row column heads
// with their borders, detail and total cells, paging with "Pag: " and
// repeated heads, the page setup with the "&C" title and the credit line, the
// end, and the closing APPRUN call.
//
// A workbook step reads like this:
//
//   core::RowCounter NC13("NC13", 5), NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0);
//   auto fmt = core::registerUsualFormats();            // 1, 2, 3
//   auto font = core::registerFontSet(core::FontSet::B);
//   core::WorkbookSheet wb("VENCIM23.XLS");
//   wb.widths({{1, 4}, {2, 12}, {3, 11}});
//   wb.header({.title = "Documentos Vencidos", .dateColumn = 10, .params = {...}},
//             font[0], font[1], font[2]);
//   core::SheetPager pager(wb, 50, 11, [&](int row) { wb.heads2(row, 1, up, low, font[1]); return 2; });
//   int row = pager.start(5);
//   ... per record: row = pager.next(row); wb.cell(row, 1, ..., {.font = font[2], .border = xls::kAllEdges}); ++row;
//   wb.formula(row, 7, "_SUM(5,7,NC13-1,7)", {...});
//   wb.finish("Documentos Vencidos en  Excel", "Realizado por KVR", true);
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/runtime.h"
#include "platform/xbase/value.h"
#include "platform/xls/workbook.h"

namespace core {

// ---- registrations ------------------------------------------------------------

// The usual sequence "#,##0", "#,##0.00", "0.00" (numbers 1, 2, 3 in a run
// that registers nothing before).
struct UsualFormats {
    int count = 0;   // "#,##0"
    int money = 0;   // "#,##0.00"
    int plain = 0;   // "0.00"
};
UsualFormats registerUsualFormats();

// The usual font sets, registered in their order; the numbers returned, one
// per registration (so sets A and D give {1, 1, 2, 3}).
//   A "Arial" 10 bold, "Arial" 10 bold, "Times New Roman" 10, "Times New Roman" 10 bold
//   B "Arial" 11 bold, "Arial" 8 bold, "Arial" 8
//   C "Arial" 14 bold, "Arial" 12 bold, "Arial" 8, "CENTURY" 8, "CENTURY" 8 bold
//   C8 as C with "Arial" 8 bold added
//   D "Arial" 8 bold, "Arial" 8 bold, "Times New Roman" 8, "Times New Roman" 8 bold
//   E "Arial" 16 bold, "Arial" 12 bold, "Times New Roman" 12, "Times New Roman" 12 bold
enum class FontSet { A, B, C, C8, D, E };
std::vector<int> registerFontSet(FontSet s);

// A report's own font list, registered in its order; the numbers returned,
// one per registration.
struct FontSpec {
    std::string face;
    int points = 10;
    bool bold = false;
    bool underline = false;
};
std::vector<int> registerFonts(const std::vector<FontSpec>& fonts);

// Border of the upper and lower row of a two-row column head (NOR(8,16,32)
// and NOR(8,16,64)).
inline constexpr int kHeadUpper = xls::kLeft | xls::kRight | xls::kTop;
inline constexpr int kHeadLower = xls::kLeft | xls::kRight | xls::kBottom;

// ---- row counters ------------------------------------------------------------

// A row counter the formulas name (NC13, NROW, NROW1, NFILAP, NPAG ...): a
// global variable of the run, declared with its start value, read and
// written from C++ through the same variable, so that a formula argument
// evaluated when its cell is written sees the value C++ gave it.
class RowCounter {
public:
    RowCounter(std::string_view name, int start);

    int get() const;
    void set(int v) const;
    operator int() const { return get(); }
    RowCounter(const RowCounter&) = default;
    // Assigning one counter to another copies its value (NFILAP := NROW1),
    // never the variable it names.
    RowCounter& operator=(const RowCounter& o) { set(o.get()); return *this; }
    RowCounter& operator=(int v) { set(v); return *this; }
    RowCounter& operator+=(int n) { set(get() + n); return *this; }
    RowCounter& operator++() { return *this += 1; }
    const std::string& name() const { return var_.name(); }

private:
    xb::Var var_;
};

// ---- the sheet -------------------------------------------------------------------

// Header rows 1 to 3 (and more parameter rows after them): the company in
// the first font at `companyColumn` and "Fecha:" + date at `dateColumn`;
// the title in the second font and "Hora :" + time; the parameter lines in
// the third font from row 3. Header cells have no border.
struct SheetHeader {
    std::string company;             // "" = EMPRESA
    int companyColumn = 2;
    std::string title;
    int dateColumn = 9;
    xb::Value date;                  // after "Fecha:" (FECHASYS or today's)
    std::vector<std::string> params; // rows 3, 4 ...
    int paramsColumn = 1;
    // Fonts of the "Fecha:" and "Hora :" cells and of the parameter lines
    // when they differ from the third font (0: the third font).
    int dateFont = 0;
    int paramsFont = 0;
    // Alignment of the "Fecha:" and "Hora :" cells (0: the format's).
    int dateAlign = 0;
};

class WorkbookSheet {
public:
    // Starts the file (a bare name lands in the current folder); finish puts
    // it in place whole, replacing a file of that name, and opens it. A run
    // that fails first leaves a file of that name as it was.
    explicit WorkbookSheet(std::string fileName);
    // The same for a file that is completed but not opened at the end
    // (`open` false: finish writes it in place and starts nothing).
    WorkbookSheet(std::string fileName, bool open);
    ~WorkbookSheet();
    WorkbookSheet(const WorkbookSheet&) = delete;
    WorkbookSheet& operator=(const WorkbookSheet&) = delete;

    xls::Workbook& wb() { return *wb_; }
    const std::string& fileName() const { return file_; }

    // _Col for each (column, width in characters).
    void widths(std::initializer_list<std::pair<int, double>> w);

    void header(const SheetHeader& h, int companyFont, int titleFont, int detailFont);

    // One-row heads from `firstColumn`: border 120, centred.
    void heads1(int row, int firstColumn, const std::vector<std::string>& heads, int font);
    // Two-row heads: upper row bordered left, right and top; lower row left,
    // right and bottom; both centred.
    void heads2(int row, int firstColumn, const std::vector<std::string>& upper,
                const std::vector<std::string>& lower, int font);

    void cell(int row, int column, const xb::Value& v, const xls::Style& s = {});
    void text(int row, int column, std::string_view t, const xls::Style& s = {});
    void number(int row, int column, double n, const xls::Style& s = {});
    void formula(int row, int column, std::string_view text, const xls::Style& s = {});
    void pageBreak(int row);

    // SetDisplay (gridlines as given), SetPrinter with "&C" + title + "&" and
    // the credit line (margins 0, 0, `top`, 0.8; an empty title gives no
    // header text), End (the file is opened),
    // then APPRUN(UBIEX + " " + file name). Returns APPRUN's result.
    bool finish(std::string_view headerTitle, std::string_view credit, bool gridlines,
                double top = 0.6);
    // The same with the page header given whole (it may be empty).
    bool finishPage(std::string_view pageHeader, std::string_view credit, bool gridlines,
                    double top = 0.6);
    // The same, then UBIEX + " " + file name handed to the program start
    // (WinExec) instead of APPRUN: a blank UBIEX starts nothing. Returns
    // whether a program started.
    bool finishStart(std::string_view pageHeader, std::string_view credit, bool gridlines,
                     double top = 0.6);

private:
    // Page setup and end; returns UBIEX + " " + file name.
    std::string close(std::string_view pageHeader, std::string_view credit, bool gridlines,
                      double top);
    std::string file_;
    std::unique_ptr<xls::Workbook> wb_;
    bool open_ = true;
};

// Paging of a long sheet: when the rows written on the current page reach
// the limit (47 or 50), a horizontal page break goes before the next row,
// "Pag: " + STR(page) is written there in `pageColumn`, and the heads are
// written again below it.
class SheetPager {
public:
    // `heads(row)` writes the column heads at `row` and returns the number
    // of rows they take.
    SheetPager(WorkbookSheet& wb, int limit, int pageColumn, std::function<int(int row)> heads,
               int pageFont = 0);

    // The first page: "Pag: 1" at `row` and the heads below; returns the
    // first detail row.
    int start(int row);
    // Before a detail row at `row`: starts a new page when the limit is
    // reached and returns the row the detail goes to; counts the row.
    int next(int row);
    int page() const { return page_; }
    int rowsOnPage() const { return rows_; }

private:
    int writePageHead(int row);
    WorkbookSheet& wb_;
    int limit_, column_, font_;
    std::function<int(int)> heads_;
    int page_ = 0, rows_ = 0;
};

}  // namespace core
