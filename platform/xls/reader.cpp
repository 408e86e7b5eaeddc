/*
 * Reads a BIFF2 worksheet written by the kit back into a WorkbookRead, for tests and checks.
 * readWorkbook loads the whole file, up to the size cap, and walks its records in order. Each
 * record is a 4-byte header (id, then data length, both little-endian) and its data, and each
 * length is checked against the file before the data is used. The first record must be BOF and
 * nothing may follow EOF. Cell records share a 7-byte prefix of row, column and three attribute
 * bytes, decoded by one lambda. WorkbookRead::cell and xfsAgree then query what was read.
 */
#include "platform/xls/reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"
#include "platform/xls/biff2.h"
#include "platform/xls/formula.h"

namespace xls {
namespace {

// Longest workbook read back: a BIFF2 sheet holds at most 16384 rows of 256
// cells, each a record of some 15 to 270 bytes; 256 MB takes a full sheet of
// numbers and refuses what no sheet written by the system reaches.
constexpr std::size_t kMaxWorkbookBytes = 256u << 20;

// Every damaged-file check ends here; the offset is where the faulty record's header begins, or
// the file size when the end is missing.
[[noreturn]] void bad(const std::string& path, std::size_t offset, const std::string& what) {
    throw xb::Error("readWorkbook", {xb::Value::text(path)},
                    path + ": " + what + " (at byte " + std::to_string(offset) + ")",
                    xb::ErrorCode::External, "XLS");
}

// Little-endian: the bytes 0x34 0x12 give 0x1234.
std::uint16_t rd16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Searching from the back makes the later of two records for one cell the one returned; the search
// is linear over all cells.
const CellRead* WorkbookRead::cell(int row, int column) const {
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        if (it->row == row && it->column == column) return &*it;
    return nullptr;
}

bool WorkbookRead::xfsAgree() const {
    for (const CellRead& c : cells) {
        // An XF index with no XF record behind it counts as disagreement.
        if (c.xf < 0 || c.xf >= static_cast<int>(xfs.size())) return false;
        const XfRead& x = xfs[static_cast<std::size_t>(c.xf)];
        if (x.font != c.font || x.format != c.format || x.border != c.border || x.align != c.align ||
            x.shaded != c.shaded || x.locked != c.locked)
            return false;
    }
    // With no cells at all, the answer is true.
    return true;
}

WorkbookRead readWorkbook(const std::string& path) {
    std::string bytes;
    if (const xb::ReadStatus read = xb::readWholeFile(path, kMaxWorkbookBytes, bytes); !read.ok())
        throw xb::Error("readWorkbook", {xb::Value::text(path)}, path + ": " + read.problem,
                        xb::ErrorCode::External, "XLS");
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());

    WorkbookRead wb;
    std::size_t pos = 0;
    bool first = true;
    int ixfe = -1;  // XF index of the last IXFE record
    // The XF index from the last IXFE record applies to every later cell that names XF 63, until
    // another IXFE replaces it.
    while (pos < data.size()) {
        std::size_t at = pos;
        // The loop runs only while pos < data.size(), so this subtraction cannot wrap.
        if (data.size() - pos < 4) bad(path, at, "record header cut short");
        std::uint16_t id = rd16(&data[pos]);
        std::uint16_t len = rd16(&data[pos + 2]);
        pos += 4;
        if (first && id != biff2::kBof) bad(path, at, "not a BIFF2 worksheet (no BOF record)");
        // Checked before `p` is taken, so every read inside the record stays inside the file.
        if (data.size() - pos < len) bad(path, at, "record " + std::to_string(id) + " runs past the end of the file");
        const std::uint8_t* p = &data[pos];
        pos += len;
        // Checks only against the record's own length; the file bound was settled above.
        auto need = [&](std::size_t n) {
            if (len < n) bad(path, at, "record " + std::to_string(id) + " too short");
        };
        if (first) {
            // BOF only has to be long enough; its version and type are not checked.
            need(4);
            first = false;
            continue;
        }
        // Any record after EOF is damage, a second EOF included.
        if (wb.sawEof) bad(path, at, "records after the end-of-file record");
        CellRead c;
        auto cellStart = [&](CellRead::Kind k) {
            need(7);
            c.kind = k;
            // The file stores rows and columns 0-based; CellRead holds them 1-based, so a stored
            // row 0 becomes row 1.
            c.row = rd16(p) + 1;
            c.column = rd16(p + 2) + 1;
            c.locked = (p[4] & biff2::kAttrLocked) != 0;
            c.format = p[5] & biff2::kMaxFormatIndex;
            // The font sits in the top two bits, so p[5] = 0xC2 gives font 3.
            c.font = p[5] >> 6;
            c.align = p[6] & biff2::kAlignMask;
            c.border = p[6] & biff2::kBorderMask;
            c.shaded = (p[6] & biff2::kShaded) != 0;
            c.xf = p[4] & biff2::kXfIndexMask;
            // The writer puts an IXFE record before any cell whose XF index does not fit in the
            // attribute byte.
            if (c.xf == biff2::kXfInIxfe) {
                if (ixfe < 0) bad(path, at, "cell names XF 63 without an IXFE record before it");
                c.xf = ixfe;
            }
        };
        switch (id) {
        case biff2::kEof: wb.sawEof = true; break;
        case biff2::kCodepage: need(2); wb.codepage = rd16(p); break;
        case biff2::kFont: {
            need(5);
            Font f;
            // Heights are stored in twentieths of a point: 200 gives 10.0.
            f.points = rd16(p) / 20.0;
            std::uint16_t fl = rd16(p + 2);
            f.bold = fl & biff2::kFontBold;
            f.italic = fl & biff2::kFontItalic;
            f.underline = fl & biff2::kFontUnderline;
            f.strikeout = fl & biff2::kFontStrikeout;
            // Two steps: the length byte has to exist before it can size the face.
            need(5 + p[4]);
            f.face.assign(reinterpret_cast<const char*>(p + 5), p[4]);
            wb.fonts.push_back(f);
            break;
        }
        case biff2::kFormat:
            need(1);
            need(1 + p[0]);
            wb.formats.emplace_back(reinterpret_cast<const char*>(p + 1), p[0]);
            break;
        case biff2::kXf: {
            need(4);
            XfRead x;
            x.font = p[0];
            // The same layout the writer uses: byte 2 holds the format and the locked bit, byte 3
            // holds alignment, borders and shading.
            x.format = p[2] & biff2::kMaxFormatIndex;
            x.locked = (p[2] & biff2::kAttrLocked) != 0;
            x.align = p[3] & biff2::kAlignMask;
            x.border = p[3] & biff2::kBorderMask;
            x.shaded = (p[3] & biff2::kShaded) != 0;
            wb.xfs.push_back(x);
            break;
        }
        case biff2::kIxfe: need(2); ixfe = rd16(p); break;
        case biff2::kDimensions:
            need(8);
            // Stored exactly as in the file: 0-based, and each last value plus 1.
            wb.dimFirstRow = rd16(p);
            wb.dimLastRowPlus1 = rd16(p + 2);
            wb.dimFirstCol = rd16(p + 4);
            wb.dimLastColPlus1 = rd16(p + 6);
            break;
        case biff2::kColWidth:
            need(4);
            if (p[0] > p[1]) bad(path, at, "column widths with first column after last");
            // The width applies to each column from p[0] to p[1]. It is stored in 1/256 of a
            // character, so 2816 gives 11.0. A later record for the same column overwrites the
            // earlier width.
            for (int col = p[0]; col <= p[1]; ++col) wb.columnWidths[col + 1] = rd16(p + 2) / 256.0;
            break;
        case biff2::kBlank: cellStart(CellRead::Kind::Blank); wb.cells.push_back(c); break;
        case biff2::kInteger:
            cellStart(CellRead::Kind::Integer);
            need(9);
            // An INTEGER record holds an unsigned 16-bit value.
            c.number = rd16(p + 7);
            wb.cells.push_back(c);
            break;
        case biff2::kNumber:
            cellStart(CellRead::Kind::Number);
            need(15);
            c.number = biff2::readDouble(p + 7);
            wb.cells.push_back(c);
            break;
        case biff2::kLabel:
            cellStart(CellRead::Kind::Label);
            need(8);
            need(8 + p[7]);
            c.text.assign(reinterpret_cast<const char*>(p + 8), p[7]);
            wb.cells.push_back(c);
            break;
        case biff2::kBoolErr:
            cellStart(CellRead::Kind::Boolean);
            need(9);
            // A nonzero p[8] marks an error with its code in p[7]; otherwise p[7] is the logical
            // value.
            if (p[8]) {
                c.kind = CellRead::Kind::Error;
                c.errorCode = p[7];
            } else {
                c.boolean = p[7] != 0;
            }
            wb.cells.push_back(c);
            break;
        case biff2::kFormula:
            cellStart(CellRead::Kind::Formula);
            need(17);
            // The 8 result bytes begin at p+7. When their last two equal kResultNotNumber, byte 7
            // names the result's kind and byte 9 holds a boolean or error code. Otherwise they are
            // a double, and `result` keeps its default, Number.
            if (rd16(p + 13) == biff2::kResultNotNumber) {
                switch (p[7]) {
                case biff2::kResultText: c.result = CellRead::Kind::Label; break;
                case biff2::kResultBoolean: c.result = CellRead::Kind::Boolean; c.boolean = p[9] != 0; break;
                case biff2::kResultError: c.result = CellRead::Kind::Error; c.errorCode = p[9]; break;
                default: bad(path, at, "formula result of unknown kind " + std::to_string(p[7]));
                }
            } else {
                c.number = biff2::readDouble(p + 7);
            }
            // Flags at byte 15, token count at byte 16, then the tokens.
            c.formulaFlags = p[15];
            need(17 + p[16]);
            c.tokens.assign(p + 17, p + 17 + p[16]);
            try {
                // A token array that cannot be decoded is reported as file damage at this record.
                c.formula = decodeFormula(c.tokens);
            } catch (const FormulaError& e) {
                bad(path, at, std::string("formula: ") + e.what());
            }
            wb.cells.push_back(c);
            break;
        case biff2::kString: {
            // The text result of the formula cell just before.
            CellRead* f = wb.cells.empty() ? nullptr : &wb.cells.back();
            // Only the cell just before can own the text. A non-empty text means a STRING record
            // has already been taken, so a second one is rejected.
            if (!f || f->kind != CellRead::Kind::Formula || f->result != CellRead::Kind::Label || !f->text.empty())
                bad(path, at, "STRING record without a formula cell with a text result before it");
            need(1);
            need(1 + p[0]);
            f->text.assign(reinterpret_cast<const char*>(p + 1), p[0]);
            break;
        }
        case biff2::kHPageBreaks: {
            need(2);
            std::size_t n = rd16(p);
            // The length must be exactly 2 bytes per break plus the count.
            if (len != 2 + 2 * n) bad(path, at, "page break count does not match the record");
            // The row is stored 0-based, so a stored 9 gives row 10.
            for (std::size_t i = 0; i < n; ++i) wb.pageBreaks.push_back(rd16(p + 2 + 2 * i) + 1);
            break;
        }
        case biff2::kHeader:
        case biff2::kFooter: {
            std::string s;
            // A record with no data gives an empty text, which is still set and so differs from a
            // missing header or footer.
            if (len > 0) {
                need(1 + p[0]);
                s.assign(reinterpret_cast<const char*>(p + 1), p[0]);
            }
            (id == biff2::kHeader ? wb.header : wb.footer) = s;
            break;
        }
        case biff2::kLeftMargin: need(8); wb.leftMargin = biff2::readDouble(p); break;
        case biff2::kRightMargin: need(8); wb.rightMargin = biff2::readDouble(p); break;
        case biff2::kTopMargin: need(8); wb.topMargin = biff2::readDouble(p); break;
        case biff2::kBottomMargin: need(8); wb.bottomMargin = biff2::readDouble(p); break;
        case biff2::kPrintHeaders: need(2); wb.printHeaders = rd16(p) != 0; break;
        case biff2::kPrintGridlines: need(2); wb.printGridlines = rd16(p) != 0; break;
        case biff2::kProtect: need(2); wb.protect = rd16(p) != 0; break;
        case biff2::kWindow2: {
            // Bytes 0, 1, 2 and 4 are read; byte 3 (frozen panes, in the writer) is passed over.
            need(5);
            Display d;
            d.formulas = p[0] != 0;
            d.gridlines = p[1] != 0;
            d.headers = p[2] != 0;
            d.zeros = p[4] != 0;
            wb.display = d;
            break;
        }
        default: break;  // records this kit does not write are passed over
        }
    }
    // Only a file of zero bytes reaches this point; a shorter partial header already failed above.
    if (first) bad(path, 0, "empty file");
    if (!wb.sawEof) bad(path, data.size(), "no end-of-file record (file cut short)");
    return wb;
}

}  // namespace xls
