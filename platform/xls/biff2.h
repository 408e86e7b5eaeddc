// The Excel 2.x worksheet file (BIFF2), as far as the workbook writer and its
// reader use it.
//
// A BIFF2 file is one stream of records, little-endian:
//   record   = id (2 bytes) + length of the data (2 bytes) + data
// and a worksheet is, in the order this writer emits it:
//   BOF, CODEPAGE, FONT (default font, then the registered fonts),
//   FORMAT ("General", then the registered pictures), XF (one per distinct
//   set of cell attributes), DIMENSIONS, COLWIDTH*, cell records* (each
//   with an IXFE record before it when its XF index is 63 or more, and a
//   formula cell whose result is a text with a STRING record after it),
//   HORIZONTALPAGEBREAKS, HEADER, FOOTER, LEFTMARGIN..BOTTOMMARGIN,
//   PRINTHEADERS, PRINTGRIDLINES, PROTECT, WINDOW2, EOF.
//
// Every cell record begins with row (2), column (2) and the three bytes of
// cell attributes:
//   byte 0  bit 6 = cell locked, bit 7 = formula hidden
//   byte 1  bits 0-5 = index of the FORMAT record, bits 6-7 = index of the
//           FONT record (so a cell can name fonts 0 to 3 only)
//   byte 2  bits 0-2 = horizontal alignment (0 general, 1 left, 2 centred,
//           3 right), bit 3 left edge, bit 4 right edge, bit 5 top edge,
//           bit 6 bottom edge, bit 7 shaded
// which is why the kit's border codes are 8, 16, 32 and 64 and its
// alignment codes 1, 2 and 3: they are the bits of byte 2.
//   byte 0  bits 0-5 = index of the XF record that says the same (63: the
//           index is in the IXFE record just before the cell)
// Excel 2.0 readers use bytes 1 and 2; Excel 2.1 and later readers (and
// LibreOffice) use the XF record, so both are written and always agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xls::biff2 {

// ---- record ids ------------------------------------------------------------
inline constexpr std::uint16_t kDimensions = 0x0000;  // first row, last row + 1, first col, last col + 1
inline constexpr std::uint16_t kBlank = 0x0001;       // cell, attributes
inline constexpr std::uint16_t kInteger = 0x0002;     // cell, attributes, uint16 value
inline constexpr std::uint16_t kNumber = 0x0003;      // cell, attributes, IEEE double
inline constexpr std::uint16_t kLabel = 0x0004;       // cell, attributes, length (1), bytes
inline constexpr std::uint16_t kBoolErr = 0x0005;     // cell, attributes, value (1), is-error (1)
inline constexpr std::uint16_t kFormula = 0x0006;     // cell, attributes, result (8), flags (1), size (1), tokens
inline constexpr std::uint16_t kString = 0x0007;      // length (1), text: the text result of the formula before it
inline constexpr std::uint16_t kBof = 0x0009;         // version (2), stream type (2)
inline constexpr std::uint16_t kEof = 0x000A;         // no data
inline constexpr std::uint16_t kProtect = 0x0012;     // 1 = sheet protected
inline constexpr std::uint16_t kHeader = 0x0014;      // length (1), text
inline constexpr std::uint16_t kFooter = 0x0015;      // length (1), text
inline constexpr std::uint16_t kHPageBreaks = 0x001B; // count (2), rows (2 each, 0-based first row below)
inline constexpr std::uint16_t kFormat = 0x001E;      // length (1), picture
inline constexpr std::uint16_t kColWidth = 0x0024;    // first col (1), last col (1), width (2, 1/256 char)
inline constexpr std::uint16_t kLeftMargin = 0x0026;  // inches, IEEE double
inline constexpr std::uint16_t kRightMargin = 0x0027;
inline constexpr std::uint16_t kTopMargin = 0x0028;
inline constexpr std::uint16_t kBottomMargin = 0x0029;
inline constexpr std::uint16_t kPrintHeaders = 0x002A;    // 1 = print row and column headers
inline constexpr std::uint16_t kPrintGridlines = 0x002B;  // 1 = print gridlines
inline constexpr std::uint16_t kFont = 0x0031;        // height (2, twips), flags (2), name length (1), name
inline constexpr std::uint16_t kWindow2 = 0x003E;     // display settings, 14 bytes (see below)
inline constexpr std::uint16_t kCodepage = 0x0042;    // code page (2)
inline constexpr std::uint16_t kXf = 0x0043;          // font (1), 0 (1), format + locked/hidden (1), align/border/shade (1)
inline constexpr std::uint16_t kIxfe = 0x0044;        // XF index (2) of the next cell whose attributes say 63

// ---- record contents -------------------------------------------------------
inline constexpr std::uint16_t kBofVersion = 0x0002;    // Excel 2.x
inline constexpr std::uint16_t kBofWorksheet = 0x0010;  // stream type: worksheet
inline constexpr std::uint16_t kCodepage1252 = 1252;    // texts are Windows-1252

// Largest data part of one record (Excel 2.x refuses longer records).
inline constexpr std::size_t kMaxRecordData = 2080;

// Sheet limits: rows 0..16383, columns 0..255 (0-based).
inline constexpr int kMaxRows = 16384;
inline constexpr int kMaxCols = 256;

// FONT option flags.
inline constexpr std::uint16_t kFontBold = 0x0001;
inline constexpr std::uint16_t kFontItalic = 0x0002;
inline constexpr std::uint16_t kFontUnderline = 0x0004;
inline constexpr std::uint16_t kFontStrikeout = 0x0008;

// Cell attribute byte 0: the cell is locked (Excel's default for every cell;
// it matters only when the sheet is protected, which it never is here).
inline constexpr std::uint8_t kAttrLocked = 0x40;
// Cell attribute byte 1 and 2 fields.
inline constexpr int kMaxFormatIndex = 63;  // 6 bits
inline constexpr int kMaxFontIndex = 3;     // 2 bits
inline constexpr std::uint8_t kXfIndexMask = 0x3F;
inline constexpr std::uint8_t kXfInIxfe = 0x3F;  // byte 0 value: see the IXFE record
inline constexpr std::uint8_t kAlignMask = 0x07;
inline constexpr std::uint8_t kBorderMask = 0x78;  // left 8, right 16, top 32, bottom 64
inline constexpr std::uint8_t kShaded = 0x80;

// FORMULA: option flags (bit 0 recalculate always, bit 1 calculate on
// open) and the one-byte size of the token array.
inline constexpr std::uint8_t kFormulaRecalc = 0x03;
inline constexpr std::size_t kMaxFormulaTokens = 255;
// FORMULA result: an IEEE double, or, when its bytes 6 and 7 are 0xFFFF, a
// result of the kind in byte 0 with its value in byte 2 (a text result's
// characters are in the STRING record that follows the cell).
inline constexpr std::uint16_t kResultNotNumber = 0xFFFF;
inline constexpr std::uint8_t kResultText = 0;
inline constexpr std::uint8_t kResultBoolean = 1;
inline constexpr std::uint8_t kResultError = 2;

// Error codes (BOOLERR cells and FORMULA results).
inline constexpr std::uint8_t kErrorDiv0 = 0x07;   // #DIV/0!
inline constexpr std::uint8_t kErrorValue = 0x0F;  // #VALUE!
inline constexpr std::uint8_t kErrorNum = 0x24;    // #NUM!

// WINDOW2 (BIFF2): show formulas (1), show gridlines (1), show row and column
// headers (1), panes frozen (1), show zero values (1), first visible row (2),
// first visible column (2), automatic gridline colour (1), gridline colour
// RGB + 0 (4).
inline constexpr std::size_t kWindow2Size = 14;

// ---- formula tokens (BIFF2 sizes) -----------------------------------------
inline constexpr std::uint8_t tAdd = 0x03;
inline constexpr std::uint8_t tSub = 0x04;
inline constexpr std::uint8_t tMul = 0x05;
inline constexpr std::uint8_t tDiv = 0x06;
inline constexpr std::uint8_t tUplus = 0x12;
inline constexpr std::uint8_t tUminus = 0x13;
inline constexpr std::uint8_t tParen = 0x15;
inline constexpr std::uint8_t tInt = 0x1E;       // uint16
inline constexpr std::uint8_t tNum = 0x1F;       // IEEE double
inline constexpr std::uint8_t tRefV = 0x44;      // row (2, with relative flags), column (1); value class
inline constexpr std::uint8_t tAreaR = 0x25;     // rows (2+2, with flags), columns (1+1); reference class
inline constexpr std::uint8_t tFuncVarV = 0x42;  // argument count (1), function index (1); value class
inline constexpr std::uint8_t kFuncSum = 4;      // SUM in Excel's function table
// Relative flags of a row word in tRef / tArea: bits 0-13 are the row.
inline constexpr std::uint16_t kRowRelative = 0x8000;
inline constexpr std::uint16_t kColRelative = 0x4000;
inline constexpr std::uint16_t kRowMask = 0x3FFF;

// Day number of 30/12/1899 (the spreadsheet's day 0) as a Julian day number.
inline constexpr std::int32_t kSerialEpochJdn = 2415019;

// A little-endian IEEE double as the NUMBER, FORMULA and margin records
// store it.
inline double readDouble(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

}  // namespace xls::biff2
