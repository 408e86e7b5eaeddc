// A reader of the BIFF2 worksheets this kit writes, for the project's own
// tests and checks: cells with their values and attributes, fonts, formats,
// column widths, formulas (as tokens and in A1 notation), page breaks, page
// setup and display. Every record length is checked against the file; a
// damaged file is an xb::Error naming the file and the offset.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/xls/workbook.h"

namespace xls {

struct CellRead {
    enum class Kind { Blank, Integer, Number, Label, Boolean, Error, Formula };
    int row = 0;     // 1-based
    int column = 0;  // 1-based
    Kind kind = Kind::Blank;
    double number = 0;     // Integer, Number, Formula (its stored number result)
    std::string text;      // Label (the file's bytes)
    bool boolean = false;  // Boolean
    int errorCode = 0;     // Error
    // Attributes.
    int font = 0;    // FONT record index (0..3)
    int format = 0;  // FORMAT record index (0 = "General")
    int border = 0;  // 8 | 16 | 32 | 64
    int align = 0;   // 0..3
    bool shaded = false;
    bool locked = false;
    int xf = -1;  // the XF record the cell names (through IXFE for 63 and more)
    // Formula cells: the stored result, a Number (in `number`), a Label (in
    // `text`, from the STRING record after the cell), a Boolean or an Error.
    Kind result = Kind::Number;
    std::uint8_t formulaFlags = 0;
    std::vector<std::uint8_t> tokens;
    std::string formula;  // A1 notation, e.g. "SUM(E5:E9)"
};

// An XF record: the attributes a cell gets from it in readers that use XF
// records rather than the cell's own attribute bytes.
struct XfRead {
    int font = 0;
    int format = 0;
    int border = 0;
    int align = 0;
    bool shaded = false;
    bool locked = false;
};

struct WorkbookRead {
    int codepage = 0;
    std::vector<XfRead> xfs;            // XF records in order
    std::vector<Font> fonts;            // FONT records in order ([0] = the default font)
    std::vector<std::string> formats;   // FORMAT records in order ([0] = "General")
    std::map<int, double> columnWidths; // 1-based column -> width in characters
    std::vector<CellRead> cells;        // in file order
    std::vector<int> pageBreaks;        // 1-based rows that begin a new page
    std::optional<std::string> header, footer;
    std::optional<double> leftMargin, rightMargin, topMargin, bottomMargin;
    std::optional<bool> printHeaders, printGridlines, protect;
    std::optional<Display> display;
    int dimFirstRow = 0, dimLastRowPlus1 = 0, dimFirstCol = 0, dimLastColPlus1 = 0;  // 0-based, as stored
    bool sawEof = false;

    // Whether every cell's XF record says what its attribute bytes say.
    bool xfsAgree() const;
    // The last cell written at (row, column), or nullptr.
    const CellRead* cell(int row, int column) const;
};

// Reads a whole file; throws xb::Error naming the file on a damaged one.
WorkbookRead readWorkbook(const std::string& path);

}  // namespace xls
