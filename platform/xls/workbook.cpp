#include "platform/xls/workbook.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"
#include "platform/xls/biff2.h"

namespace xls {

// ---- registrations ---------------------------------------------------------

namespace {

[[noreturn]] void registryFail(std::string_view op, const std::string& what) {
    throw xb::Error(std::string(op), {}, what, xb::ErrorCode::External, "XLS");
}

}  // namespace

int Registry::format(std::string_view picture) {
    for (std::size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i] == picture) return static_cast<int>(i + 1);
    if (formats_.size() >= biff2::kMaxFormatIndex)
        registryFail("XLSFORMAT", "more than " + std::to_string(biff2::kMaxFormatIndex) +
                                      " number formats registered (\"" + std::string(picture) + "\")");
    if (picture.size() > 255)
        registryFail("XLSFORMAT", "number format longer than 255 characters");
    formats_.emplace_back(picture);
    return static_cast<int>(formats_.size());
}

int Registry::font(const Font& f) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return static_cast<int>(i + 1);
    if (f.face.empty() || f.face.size() > 255)
        registryFail("XLSFONT", "font face must have 1 to 255 characters");
    if (!(f.points > 0 && f.points <= 409))
        registryFail("XLSFONT", "font size " + std::to_string(f.points) + " out of range (\"" + f.face + "\")");
    fonts_.push_back(f);
    return static_cast<int>(fonts_.size());
}

Registry& registry() {
    static Registry r;
    return r;
}

int XLSFORMAT(std::string_view picture) { return registry().format(picture); }

int XLSFONT(std::string_view face, double points, bool bold, bool italic, bool underline,
            bool strikeout) {
    return registry().font(Font{std::string(face), points, bold, italic, underline, strikeout});
}

// ---- shell open ------------------------------------------------------------

namespace {
ShellOpen& shellOpenSlot() {
    static ShellOpen open;
    return open;
}
}  // namespace

void setShellOpen(ShellOpen open) { shellOpenSlot() = std::move(open); }
const ShellOpen& shellOpen() { return shellOpenSlot(); }

// ---- buffered output -------------------------------------------------------

// A file written through one buffer; only whole buffers reach the system.
class Workbook::Sink {
public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    // `owned`: the sink closes the file; otherwise its owner does.
    explicit Sink(std::FILE* f, bool owned = true) : f_(f), owned_(owned), buf_(new std::uint8_t[kBufferSize]) {}
    ~Sink() {
        if (f_ && owned_) std::fclose(f_);
    }

    // Room for n more bytes (n <= kBufferSize); returns where to write them.
    std::uint8_t* reserve(std::size_t n) {
        if (used_ + n > kBufferSize) flush();
        return buf_.get() + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    void bytes(const void* p, std::size_t n) {
        std::memcpy(reserve(n), p, n);
        commit(n);
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v) {
        std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        bytes(b, 2);
    }
    void f64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        bytes(b, 8);
    }
    void record(std::uint16_t id, std::uint16_t len) {
        u16(id);
        u16(len);
    }

    void flush() {
        if (used_ && !failed_ && std::fwrite(buf_.get(), 1, used_, f_) != used_) failed_ = errno ? errno : EIO;
        used_ = 0;
    }
    // Appends everything written to `from` (flushed) to this file.
    void append(Sink& from) {
        from.flush();
        if (from.failed_) {
            failed_ = from.failed_;
            return;
        }
        if (std::fseek(from.f_, 0, SEEK_SET) != 0) {
            failed_ = errno ? errno : EIO;
            return;
        }
        flush();
        std::size_t n;
        while ((n = std::fread(buf_.get(), 1, kBufferSize, from.f_)) > 0) {
            used_ = n;
            flush();
        }
        if (std::ferror(from.f_) && !failed_) failed_ = EIO;
    }
    // Closes the file (an owned one; else flushes it to its owner); the
    // error number of the first failure, or 0.
    int close() {
        flush();
        if (f_ && owned_ && std::fclose(f_) != 0 && !failed_) failed_ = errno ? errno : EIO;
        if (f_ && !owned_ && std::fflush(f_) != 0 && !failed_) failed_ = errno ? errno : EIO;
        f_ = nullptr;
        return failed_;
    }
    int failed() const { return failed_; }

private:
    std::FILE* f_;
    bool owned_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t used_ = 0;
    int failed_ = 0;
};

namespace {

inline void le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::string upperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

constexpr std::uint16_t kNoXf = 0xFFFF;

}  // namespace

// ---- the file --------------------------------------------------------------

Workbook::Workbook(std::string fileName, bool openWhenDone, const Registry& reg)
    : fileName_(std::move(fileName)), openWhenDone_(openWhenDone),
      eval_([](std::string_view text) { return xb::evaluate(text); }) {
    // Font 0 is the default font; a cell can name fonts 1 to 3 besides.
    fonts_.push_back(Font{"Arial", 10});
    for (const Font& f : reg.fonts()) {
        if (static_cast<int>(fonts_.size()) > biff2::kMaxFontIndex) break;
        fonts_.push_back(f);
    }
    formats_.push_back("General");
    formats_.insert(formats_.end(), reg.formats().begin(), reg.formats().end());

    // Written beside the target and put in place by End: until then (and
    // for good when the run fails) a file of that name keeps its content.
    out_ = std::make_unique<xb::WholeFile>(fileName_);
    if (!out_->ok()) {
        int e = out_->error();
        out_.reset();
        throw xb::Error("Workbook", {xb::Value::text(fileName_)},
                        "create error: " + fileName_ + ": " + std::strerror(e),
                        xb::ErrorCode::External, "XLS")
            .allowRetry();
    }
    errno = 0;
    std::FILE* tmp = std::tmpfile();
    if (!tmp) {
        int e = errno;
        out_.reset();
        throw xb::Error("Workbook", {xb::Value::text(fileName_)},
                        "create error: " + fileName_ + ": no temporary file for the cells: " +
                            std::strerror(e),
                        xb::ErrorCode::External, "XLS")
            .allowRetry();
    }
    body_ = std::make_unique<Sink>(tmp);
    xfOf_.assign(1 << 16, kNoXf);
    // XF 0: the default font, the general format, no border.
    xfOf_[0] = 0;
    xfKeys_.push_back(0);
}

// Not ended: the temporary file goes, a file of that name stays as it was.
Workbook::~Workbook() = default;

void Workbook::fail(std::string_view operation, const std::string& what) const {
    throw xb::Error(std::string(operation), {xb::Value::text(fileName_)}, fileName_ + ": " + what,
                    xb::ErrorCode::External, "XLS");
}

void Workbook::checkOpen(std::string_view operation) const {
    if (ended_) fail(operation, "the workbook has already been ended");
    if (body_->failed())
        fail(operation, std::string("write error: ") + std::strerror(body_->failed()));
}

namespace {
// 16384 as "16,384".
std::string grouped(int n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
    return s;
}
}  // namespace

void Workbook::checkCell(std::string_view operation, int row, int column) const {
    if (row > biff2::kMaxRows && column >= 1 && column <= biff2::kMaxCols) {
        std::error_code ec;
        const bool earlier = std::filesystem::exists(fileName_, ec);
        fail(operation, "the sheet would hold more than " + grouped(biff2::kMaxRows) +
                            " rows, the most this workbook format allows (cell at row " +
                            std::to_string(row) + ", column " + std::to_string(column) + "); " +
                            (earlier ? "the file keeps its earlier content" : "the file was not written"));
    }
    if (row < 1 || row > biff2::kMaxRows || column < 1 || column > biff2::kMaxCols)
        fail(operation, "cell at row " + std::to_string(row) + ", column " + std::to_string(column) +
                            " is beyond the sheet's limits (rows 1 to " +
                            std::to_string(biff2::kMaxRows) + ", columns 1 to " +
                            std::to_string(biff2::kMaxCols) + ")");
}

Workbook::Attr Workbook::attributes(std::string_view operation, int row, int column, const Style& s) {
    auto where = [&] { return " (row " + std::to_string(row) + ", column " + std::to_string(column) + ")"; };
    // A cell can name fonts 0 to 3 only: font 3 or higher shows font 3.
    int font = std::min(s.font, biff2::kMaxFontIndex);
    if (font < 0 || font >= static_cast<int>(fonts_.size()))
        fail(operation, "font " + std::to_string(s.font) +
                            " was not registered before the file was created" + where());
    if (s.format < 0 || s.format >= static_cast<int>(formats_.size()))
        fail(operation, "number format " + std::to_string(s.format) +
                            " was not registered before the file was created" + where());
    if (s.border & ~biff2::kBorderMask)
        fail(operation, "border " + std::to_string(s.border) +
                            " is not a combination of 8, 16, 32 and 64" + where());
    if (s.align < 0 || s.align > kAlignRight)
        fail(operation, "alignment " + std::to_string(s.align) + " is not 0 to 3" + where());
    Attr a;
    a.bytes[1] = static_cast<std::uint8_t>(s.format | (font << 6));
    a.bytes[2] = static_cast<std::uint8_t>(s.align | s.border | (s.shaded ? biff2::kShaded : 0));
    std::uint16_t key = static_cast<std::uint16_t>(a.bytes[1] << 8 | a.bytes[2]);
    std::uint16_t& xf = xfOf_[key];
    if (xf == kNoXf) {
        xf = static_cast<std::uint16_t>(xfKeys_.size());
        xfKeys_.push_back(key);
    }
    a.xf = xf;
    a.bytes[0] = static_cast<std::uint8_t>(biff2::kAttrLocked |
                                           (xf < biff2::kXfInIxfe ? xf : biff2::kXfInIxfe));
    return a;
}

void Workbook::cellHeader(std::uint16_t id, std::uint16_t dataLen, int row, int column, const Attr& a) {
    if (a.xf >= biff2::kXfInIxfe) {
        body_->record(biff2::kIxfe, 2);
        body_->u16(a.xf);
    }
    std::uint8_t* p = body_->reserve(4 + 7);
    le16(p, id);
    le16(p + 2, dataLen);
    le16(p + 4, static_cast<std::uint16_t>(row - 1));
    le16(p + 6, static_cast<std::uint16_t>(column - 1));
    p[8] = a.bytes[0];
    p[9] = a.bytes[1];
    p[10] = a.bytes[2];
    body_->commit(11);
    int r0 = row - 1, c0 = column - 1;
    if (firstRow_ < 0) {
        firstRow_ = lastRow_ = r0;
        firstCol_ = lastCol_ = c0;
    } else {
        firstRow_ = std::min(firstRow_, r0);
        lastRow_ = std::max(lastRow_, r0);
        firstCol_ = std::min(firstCol_, c0);
        lastCol_ = std::max(lastCol_, c0);
    }
}

void Workbook::Col(int column, std::optional<double> width) {
    checkOpen("_Col");
    if (column < 1 || column > biff2::kMaxCols)
        fail("_Col", "column " + std::to_string(column) + " is beyond the sheet's " +
                         std::to_string(biff2::kMaxCols) + " columns");
    double w = width.value_or(10.71);
    if (!(w >= 0 && w <= 255)) fail("_Col", "column width " + std::to_string(w) + " is not 0 to 255");
    body_->record(biff2::kColWidth, 4);
    body_->u8(static_cast<std::uint8_t>(column - 1));
    body_->u8(static_cast<std::uint8_t>(column - 1));
    body_->u16(static_cast<std::uint16_t>(std::lround(w * 256)));
}

void Workbook::writeNumber(int row, int column, double d, const Attr& a) {
    if (d >= 0 && d <= 65535 && std::trunc(d) == d) {
        cellHeader(biff2::kInteger, 9, row, column, a);
        body_->u16(static_cast<std::uint16_t>(d));
    } else {
        cellHeader(biff2::kNumber, 15, row, column, a);
        body_->f64(d);
    }
}

void Workbook::writeValue(int row, int column, const xb::Value& v, const Attr& a, int depth) {
    switch (v.type()) {
    case xb::Type::Nil:
        cellHeader(biff2::kBlank, 7, row, column, a);
        break;
    case xb::Type::Number:
        writeNumber(row, column, v.num(), a);
        break;
    case xb::Type::Text: {
        const std::string& s = v.str();
        std::size_t n = std::min<std::size_t>(s.size(), 255);
        cellHeader(biff2::kLabel, static_cast<std::uint16_t>(8 + n), row, column, a);
        std::uint8_t* p = body_->reserve(1 + n);
        p[0] = static_cast<std::uint8_t>(n);
        std::memcpy(p + 1, s.data(), n);
        body_->commit(1 + n);
        break;
    }
    case xb::Type::Date:
        if (v.day() == xb::kEmptyDate)
            cellHeader(biff2::kBlank, 7, row, column, a);
        else
            writeNumber(row, column, static_cast<double>(v.day() - biff2::kSerialEpochJdn), a);
        break;
    case xb::Type::Logical:
        cellHeader(biff2::kBoolErr, 9, row, column, a);
        body_->u8(v.log() ? 1 : 0);
        body_->u8(0);  // a boolean, not an error
        break;
    case xb::Type::Block: {
        if (depth > 8) fail("Say", "code block returns code blocks too deeply");
        xb::Value r = xb::EVAL(v.blk());
        writeValue(row, column, r, a, depth + 1);
        break;
    }
    }
}

void Workbook::Say(int row, int column, const xb::Value& value, const Style& style) {
    checkOpen("Say");
    checkCell("Say", row, column);
    Attr a = attributes("Say", row, column, style);
    writeValue(row, column, value, a, 0);
}

void Workbook::Formula(int row, int column, std::string_view text, const Style& style) {
    checkOpen("Formula");
    checkCell("Formula", row, column);
    std::vector<std::uint8_t> tokens;
    std::string where = " in formula \"" + std::string(text) + "\" at row " + std::to_string(row) +
                        ", column " + std::to_string(column);
    try {
        tokens = compileFormula(text, eval_);
    } catch (const FormulaError& e) {
        fail("Formula", e.what() + where);
    } catch (const xb::Error& e) {
        fail("Formula", e.description() + where);
    }
    if (tokens.size() > biff2::kMaxFormulaTokens)
        fail("Formula", "formula too long for a formula record (" + std::to_string(tokens.size()) +
                            " bytes of tokens, at most " + std::to_string(biff2::kMaxFormulaTokens) +
                            ")" + where);
    Attr a = attributes("Formula", row, column, style);
    cellHeader(biff2::kFormula, static_cast<std::uint16_t>(17 + tokens.size()), row, column, a);
    body_->f64(0.0);  // result until the spreadsheet recomputes it
    body_->u8(biff2::kFormulaRecalc);
    body_->u8(static_cast<std::uint8_t>(tokens.size()));
    body_->bytes(tokens.data(), tokens.size());
}

void Workbook::AddBreak(std::string_view direction, const std::vector<int>& rows) {
    checkOpen("AddBreak");
    if (upperAscii(direction) != "HORIZONTAL")
        fail("AddBreak", "page breaks \"" + std::string(direction) + "\": only HORIZONTAL breaks are written");
    for (int r : rows)
        if (r > biff2::kMaxRows)
            fail("AddBreak", "page break before row " + std::to_string(r) + " is beyond the sheet's " +
                                 std::to_string(biff2::kMaxRows) + " rows");
    for (int r : rows)
        if (r > 1) breaks_.push_back(static_cast<std::uint16_t>(r - 1));  // before row 1: nothing to break
}

void Workbook::SetDisplay(const Display& d) {
    checkOpen("SetDisplay");
    display_ = d;
}

void Workbook::SetPrinter(const PageSetup& p) {
    checkOpen("SetPrinter");
    printer_ = p;
}

void Workbook::writeFile() {
    std::sort(breaks_.begin(), breaks_.end());
    breaks_.erase(std::unique(breaks_.begin(), breaks_.end()), breaks_.end());
    if (2 + 2 * breaks_.size() > biff2::kMaxRecordData)
        fail("End", std::to_string(breaks_.size()) + " page breaks, more than one record holds (" +
                        std::to_string((biff2::kMaxRecordData - 2) / 2) + ")");

    Sink o(out_->stream(), false);

    // ---- beginning: what must precede the cells
    o.record(biff2::kBof, 4);
    o.u16(biff2::kBofVersion);
    o.u16(biff2::kBofWorksheet);
    o.record(biff2::kCodepage, 2);
    o.u16(biff2::kCodepage1252);
    for (const Font& f : fonts_) {
        auto n = static_cast<std::uint16_t>(f.face.size());
        o.record(biff2::kFont, static_cast<std::uint16_t>(5 + n));
        o.u16(static_cast<std::uint16_t>(std::lround(f.points * 20)));
        o.u16(static_cast<std::uint16_t>((f.bold ? biff2::kFontBold : 0) |
                                         (f.italic ? biff2::kFontItalic : 0) |
                                         (f.underline ? biff2::kFontUnderline : 0) |
                                         (f.strikeout ? biff2::kFontStrikeout : 0)));
        o.u8(static_cast<std::uint8_t>(n));
        o.bytes(f.face.data(), n);
    }
    for (const std::string& pic : formats_) {
        o.record(biff2::kFormat, static_cast<std::uint16_t>(1 + pic.size()));
        o.u8(static_cast<std::uint8_t>(pic.size()));
        o.bytes(pic.data(), pic.size());
    }
    for (std::uint16_t key : xfKeys_) {
        std::uint8_t b1 = static_cast<std::uint8_t>(key >> 8), b2 = static_cast<std::uint8_t>(key);
        o.record(biff2::kXf, 4);
        o.u8(static_cast<std::uint8_t>(b1 >> 6));  // font
        o.u8(0);
        o.u8(static_cast<std::uint8_t>((b1 & biff2::kMaxFormatIndex) | biff2::kAttrLocked));
        o.u8(b2);  // alignment, edges, shading
    }
    o.record(biff2::kDimensions, 8);
    if (firstRow_ >= 0) {
        o.u16(static_cast<std::uint16_t>(firstRow_));
        o.u16(static_cast<std::uint16_t>(lastRow_ + 1));
        o.u16(static_cast<std::uint16_t>(firstCol_));
        o.u16(static_cast<std::uint16_t>(lastCol_ + 1));
    } else {
        for (int i = 0; i < 4; ++i) o.u16(0);
    }

    // ---- the column widths and cells
    o.append(*body_);
    body_.reset();  // the temporary file goes with it

    // ---- end: page breaks, page setup, protection off, display, end of file
    if (!breaks_.empty()) {
        o.record(biff2::kHPageBreaks, static_cast<std::uint16_t>(2 + 2 * breaks_.size()));
        o.u16(static_cast<std::uint16_t>(breaks_.size()));
        for (std::uint16_t r : breaks_) o.u16(r);
    }
    if (printer_) {
        auto text = [&](std::uint16_t id, const std::string& s) {
            std::size_t n = std::min<std::size_t>(s.size(), 255);
            o.record(id, static_cast<std::uint16_t>(1 + n));
            o.u8(static_cast<std::uint8_t>(n));
            o.bytes(s.data(), n);
        };
        text(biff2::kHeader, printer_->header);
        text(biff2::kFooter, printer_->footer);
        const std::pair<std::uint16_t, double> margins[] = {
            {biff2::kLeftMargin, printer_->left},
            {biff2::kRightMargin, printer_->right},
            {biff2::kTopMargin, printer_->top},
            {biff2::kBottomMargin, printer_->bottom}};
        for (auto [id, inches] : margins) {
            o.record(id, 8);
            o.f64(inches);
        }
        o.record(biff2::kPrintHeaders, 2);
        o.u16(printer_->printHeaders ? 1 : 0);
        o.record(biff2::kPrintGridlines, 2);
        o.u16(printer_->printGridlines ? 1 : 0);
    }
    o.record(biff2::kProtect, 2);
    o.u16(0);  // sheet protection off

    o.record(biff2::kWindow2, biff2::kWindow2Size);
    o.u8(display_.formulas ? 1 : 0);
    o.u8(display_.gridlines ? 1 : 0);
    o.u8(display_.headers ? 1 : 0);
    o.u8(0);  // no frozen panes
    o.u8(display_.zeros ? 1 : 0);
    o.u16(0);  // first visible row
    o.u16(0);  // first visible column
    o.u8(1);   // automatic gridline colour
    for (int i = 0; i < 4; ++i) o.u8(0);

    o.record(biff2::kEof, 0);
    if (int err = o.close()) fail("End", std::string("write error: ") + std::strerror(err));
    // Whole: now it replaces a file of that name.
    if (int err = out_->commit()) fail("End", std::string("write error: ") + std::strerror(err));
    out_.reset();
}

void Workbook::End() {
    checkOpen("End");
    ended_ = true;
    writeFile();
    if (openWhenDone_ && shellOpen()) {
        std::error_code ec;
        auto abs = std::filesystem::absolute(fileName_, ec);
        try {
            shellOpen()(ec ? fileName_ : abs.string());
        } catch (const std::exception&) {
            // A failed "Open" action is not reported.
        }
    }
}

}  // namespace xls
