// The workbook writer kit: one-sheet Excel 2.x (BIFF2) workbooks written cell
// by cell, then opened with the desktop's "Open" action.
//
// A workbook step calls, in this order:
//   XLSFORMAT / XLSFONT          register pictures and fonts (for the run)
//   Workbook wb("VENCIM23.XLS")  create the file (fonts and formats written)
//   wb.Col(...)                  column widths
//   wb.Say(...) / wb.Formula(...) cells
//   wb.AddBreak("HORIZONTAL", {rows})
//   wb.SetDisplay(...) / wb.SetPrinter(...)
//   wb.End()                     page breaks, protection off, end of file,
//                                close, shell open (minimised)
//
// Cells are streamed through a buffer to a temporary file; End writes the
// workbook: its beginning (fonts, formats and the XF records of the cell
// attributes used, which must precede the cells), the cells, and its end.
// The object keeps only what those records need (the distinct attribute
// sets, the used range, the page breaks and the page setup) and the blocks
// of cells the formulas refer to, so memory stays flat whatever the number
// of cells; End reads the cells back twice when there are formulas: once
// for the cells inside those blocks, to work out what each formula gives,
// and once to write them with those results. The workbook is written beside
// its file under a temporary name and put in place by End only when whole:
// a run that fails before End (a cell past the sheet's 16,384 rows, a full
// disk) leaves a file of that name as it was.
//
// Rows and columns count from 1. Every refusal (a cell beyond the sheet's
// 16,384 rows or 256 columns, a font or format that was not registered when
// the file was created, a formula that does not fit a formula record, a file
// that cannot be written) is an xb::Error that names the workbook's file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"
#include "platform/xbase/wholefile.h"
#include "platform/xls/formula.h"

namespace xls {

// ---- registrations ---------------------------------------------------------

// A font as XLSFONT registers it.
struct Font {
    std::string face;      // "Arial", "Times New Roman", "CENTURY"
    double points = 10;    // size in points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool operator==(const Font&) const = default;
};

// The number formats and fonts registered in a run. Numbers count from 1 in
// the order of first registration; an identical registration returns the old
// number; nothing is ever removed.
class Registry {
public:
    int format(std::string_view picture);
    int font(const Font& f);

    const std::vector<std::string>& formats() const { return formats_; }  // [0] is number 1
    const std::vector<Font>& fonts() const { return fonts_; }              // [0] is number 1

private:
    std::vector<std::string> formats_;
    std::vector<Font> fonts_;
};

// The run's registrations (what XLSFORMAT and XLSFONT fill).
Registry& registry();

// XLSFORMAT: registers a number picture ("#,##0.00"); returns its number.
int XLSFORMAT(std::string_view picture);
// XLSFONT: registers a font (face, points, bold and the three style flags
// that reports leave off); returns its number.
int XLSFONT(std::string_view face, double points, bool bold = false, bool italic = false,
            bool underline = false, bool strikeout = false);

// ---- cell attributes -------------------------------------------------------

// Border edges, combined with |: kAllEdges (120) frames a cell.
enum Border : int {
    kLeft = 8,
    kRight = 16,
    kTop = 32,
    kBottom = 64,
    kAllEdges = kLeft | kRight | kTop | kBottom,
};

// Alignment codes; kDefault = the format's default.
enum Align : int { kDefault = 0, kAlignLeft = 1, kCentre = 2, kAlignRight = 3 };

// The attributes passed with every value.
struct Style {
    int font = 0;          // registered font number; 0 = the default font; 3 or more shows font 3
    int format = 0;        // registered format number; 0 = the general format
    bool shaded = false;   // never used by the reports
    int border = 0;        // Border bits
    int align = kDefault;  // Align code
};

// ---- display and page setup ------------------------------------------------

// SetDisplay: what the spreadsheet program shows.
struct Display {
    bool formulas = false;  // formulas shown instead of their values
    bool gridlines = true;
    bool headers = true;    // row and column headers
    bool zeros = true;      // zero values shown
};

// SetPrinter: page header and footer (with the spreadsheet's &C ... codes),
// margins in inches, and what is printed besides the cells.
struct PageSetup {
    std::string header;
    std::string footer;
    double left = 0;
    double right = 0;
    double top = 0.6;
    double bottom = 0.8;
    bool printHeaders = false;
    bool printGridlines = false;
};

// ---- shell open ------------------------------------------------------------

// The desktop's "Open" action on a finished file, in a minimised window. The
// GUI kit sets it; by default nothing is opened. Its failures are not
// reported.
using ShellOpen = std::function<void(const std::string& path)>;
void setShellOpen(ShellOpen open);
const ShellOpen& shellOpen();

// ---- the file --------------------------------------------------------------

class Workbook {
public:
    // Starts the file `fileName` — a bare name is written in the current
    // folder; End replaces a file of that name — with the fonts and formats
    // registered in `reg` now
    // (registrations made later are not in this file). `openWhenDone`: End
    // opens the finished file through the shell.
    explicit Workbook(std::string fileName, bool openWhenDone = true,
                      const Registry& reg = registry());
    // A workbook that was not ended is dropped; a file of its name stays as
    // it was.
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // _Col: width of a column in characters; no width gives 10.71. (Spelled
    // Col: a name that begins with "_" and a capital is reserved in C++.)
    void Col(int column, std::optional<double> width = std::nullopt);

    // Say: one cell. Numbers that are whole and 0..65535 become integer
    // cells, other numbers floating-point cells (a NaN or an infinity the
    // #NUM! error); texts label cells (the run's Windows-1252 bytes, at most
    // 255); dates integer cells of days since 30/12/1899 (the empty date a
    // blank cell; a day number outside years 1 to 9999 is refused);
    // logicals boolean cells; nil a blank cell with the attributes; a code
    // block is evaluated first.
    void Say(int row, int column, const xb::Value& value, const Style& style = {});

    // Formula: a formula cell from the kit's formula text, e.g.
    // "_SUM(5,5,nrow+NC13-1,5)" or "_CELL(NC13+NCONTA-1,5)+_CELL(nc13+NCONTA,3)".
    // The arguments are evaluated now; the cell holds the recalculate flag,
    // the parsed formula with cell-relative references and, for the programs
    // that read the file without recomputing it, the result the formula
    // gives over the finished sheet (worked out by End, so the formula may
    // name cells written after it; the rules are in formula.h).
    void Formula(int row, int column, std::string_view text, const Style& style = {});

    // AddBreak("HORIZONTAL", rows): page breaks before those rows. A break
    // before row 1 (or row 0) is dropped.
    void AddBreak(std::string_view direction, const std::vector<int>& rows);
    void AddBreak(std::string_view direction, std::initializer_list<int> rows) {
        AddBreak(direction, std::vector<int>(rows));
    }

    void SetDisplay(const Display& d);
    void SetPrinter(const PageSetup& p);

    // End: writes the page breaks, the page setup, the sheet protection off
    // and the end of file, closes the file and (when asked at creation) opens
    // it through the shell. Further calls on the object are refused.
    void End();

    const std::string& fileName() const { return fileName_; }
    bool ended() const { return ended_; }

    // Replaces the evaluator of formula arguments (tests).
    void setArgumentEvaluator(ArgumentEvaluator eval) { eval_ = std::move(eval); }

private:
    class Sink;
    struct Attr {
        std::uint8_t bytes[3];  // the cell record's attribute bytes
        std::uint16_t xf;       // the XF record that says the same
    };

    [[noreturn]] void fail(std::string_view operation, const std::string& what) const;
    // A write that failed: `sentence` says which file and why, in the
    // person's words (notWritten), with the engine's code for support.
    [[noreturn]] void failWrite(std::string_view operation, const std::string& sentence) const;
    // "No se pudo grabar el archivo Excel <name> en la carpeta <folder>:
    // <cause>; <what was kept>: <what to do>" (`err` the errno, which chooses
    // what to do); the same for the temporary file of the cells.
    std::string notWritten(const std::string& cause, int err) const;
    std::string cellsNotWritten(int err) const;
    // The workbook as a person finds it: "<name> en la carpeta <folder>".
    std::string shownName() const;
    // What a refused run left under the workbook's name, in words.
    std::string kept() const;
    static std::string whatToDo(int err);
    void checkOpen(std::string_view operation) const;
    void checkCell(std::string_view operation, int row, int column) const;
    Attr attributes(std::string_view operation, int row, int column, const Style& s);
    void cellHeader(std::uint16_t id, std::uint16_t dataLen, int row, int column, const Attr& a);
    void writeValue(int row, int column, const xb::Value& v, const Attr& a, int depth);
    void writeNumber(int row, int column, double d, const Attr& a);
    void writeFile();
    void copyWithResults(Sink& out);

    std::string fileName_;
    bool openWhenDone_;
    bool ended_ = false;
    std::vector<Font> fonts_;            // FONT records: the default font, then up to 3 registered
    std::vector<std::string> formats_;   // FORMAT records: "General", then the registered pictures
    std::unique_ptr<xb::WholeFile> out_; // the workbook beside its file, put in place at End
    std::unique_ptr<Sink> body_;         // the cell records, streamed to a temporary file
    std::vector<std::uint16_t> xfOf_;    // (attribute byte 1 << 8 | byte 2) -> XF index, or kNoXf
    std::vector<std::uint16_t> xfKeys_;  // XF records in index order, by the same key
    int firstRow_ = -1, lastRow_ = -1, firstCol_ = -1, lastCol_ = -1;  // 0-based used range
    std::vector<std::uint16_t> breaks_;  // 0-based first rows below a break
    std::vector<CellBlock> refs_;        // the blocks the formulas refer to
    std::size_t formulaCount_ = 0;       // formula cells written
    Display display_;
    std::optional<PageSetup> printer_;
    ArgumentEvaluator eval_;
};

}  // namespace xls
