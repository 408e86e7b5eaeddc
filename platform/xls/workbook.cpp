#include "platform/xls/workbook.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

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
    // The file as written so far (flushed), positioned at its start for
    // reading back; nullptr when that fails (failed() says why).
    std::FILE* readBack() {
        flush();
        if (failed_) return nullptr;
        if (std::fseek(f_, 0, SEEK_SET) != 0) {
            failed_ = errno ? errno : EIO;
            return nullptr;
        }
        return f_;
    }
    // Appends everything written to `from` (flushed) to this file.
    void append(Sink& from) {
        if (!from.readBack()) {
            failed_ = from.failed_;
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

// The records of a file read back in large blocks, one by one.
class RecordScan {
public:
    explicit RecordScan(std::FILE* f) : f_(f), buf_(kBlock) {}
    // The next record into id, data and len, and where it begins in the
    // file; false at the end of the file, or when the file cannot be read
    // or ends inside a record (error() then says why).
    bool next() {
        if (end_ - at_ < 4 && !fill(4)) return false;
        const std::uint8_t* h = buf_.data() + at_;
        const std::size_t whole = 4 + static_cast<std::size_t>(h[2] | (h[3] << 8));
        if (end_ - at_ < whole && !fill(whole)) {
            if (!error_) error_ = EILSEQ;
            return false;
        }
        h = buf_.data() + at_;
        id = static_cast<std::uint16_t>(h[0] | (h[1] << 8));
        data = h + 4;
        len = whole - 4;
        offset = base_ + at_;
        at_ += whole;
        return true;
    }
    int error() const { return error_; }

    std::uint16_t id = 0;
    const std::uint8_t* data = nullptr;
    std::size_t len = 0;
    std::uint64_t offset = 0;

private:
    static constexpr std::size_t kBlock = 1 << 18;  // more than the longest record (4 + 65,535)

    // At least `need` bytes from at_ on in the buffer; false at the end of
    // the file before that (a read error sets error_).
    bool fill(std::size_t need) {
        std::memmove(buf_.data(), buf_.data() + at_, end_ - at_);
        base_ += at_;
        end_ -= at_;
        at_ = 0;
        while (end_ < need) {
            const std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, f_);
            if (n == 0) {
                if (std::ferror(f_)) error_ = EIO;
                else if (end_ > 0) error_ = EILSEQ;  // cut inside a record
                return false;
            }
            end_ += n;
        }
        return true;
    }

    std::FILE* f_;
    std::vector<std::uint8_t> buf_;
    std::size_t at_ = 0, end_ = 0;  // the unread bytes of buf_
    std::uint64_t base_ = 0;        // file offset of buf_[0]
    int error_ = 0;
};

// A FORMULA record's data that holds its whole token array.
bool wholeFormula(const std::uint8_t* d, std::size_t len) { return len >= 17 && len >= 17u + d[16]; }

// Where a FORMULA record's result begins: after the record's header (4),
// the cell (4) and its attributes (3).
constexpr std::uint64_t kResultAt = 4 + 7;

// What a formula that reads itself, directly or through other formulas,
// gives: #VALUE!, the error that the spreadsheet program (LibreOffice's
// "Err:522") stores for a circular reference in this format.
constexpr std::uint8_t kCircleError = biff2::kErrorValue;

// What the formulas of a sheet give. Fed the cell records in file order
// (the later of two records for one cell is the one the sheet holds), it
// keeps the cells inside the blocks the formulas refer to and the formulas
// themselves; then works every formula out after the formulas it reads,
// wherever in the sheet they were written.
//
// A formula reads the formula cells inside its blocks. Those reads form a
// graph whose strongly connected components Tarjan's method finds, walked
// with a stack of its own rather than by recursion, so that a chain as long
// as the sheet cannot overflow the machine's stack. The method finishes a
// component only after every component that it reads, and that is when its
// formulas are worked out. Each formula is entered once and each formula
// cell of each of its blocks looked at once: the work grows with the
// formulas and the cells their blocks hold (as working out a SUM does), not
// faster. A component of more than one formula, or a formula that reads its
// own cell, is a circle: each of its formulas gives the error of a circular
// reference (kCircleError), and a formula that reads one of them is worked
// out by the rules, so that it passes the error on.
class SheetResults : public CellSource {
public:
    explicit SheetResults(const std::vector<CellBlock>& refs) : wanted_(biff2::kMaxCols) {
        for (const CellBlock& b : refs)
            for (int c = b.firstCol; c <= b.lastCol; ++c) wanted_[static_cast<std::size_t>(c)].push_back({b.firstRow, b.lastRow});
        for (auto& rows : wanted_) {
            std::sort(rows.begin(), rows.end());
            std::size_t k = 0;
            for (const auto& r : rows) {
                if (k > 0 && r.first <= rows[k - 1].second + 1) rows[k - 1].second = std::max(rows[k - 1].second, r.second);
                else rows[k++] = r;
            }
            rows.resize(k);
        }
        cells_.resize(biff2::kMaxCols);
    }

    // One record of the cells, in file order; `at`: where it begins in the
    // file.
    void take(std::uint16_t id, const std::uint8_t* d, std::size_t len, std::uint64_t at) {
        if (len < 7) return;
        const int row = d[0] | (d[1] << 8), col = d[2] | (d[3] << 8);
        Slot s{};
        switch (id) {
        case biff2::kFormula: {
            if (!wholeFormula(d, len)) return;
            Formula f{};
            f.at = at;
            f.tokenAt = static_cast<std::uint32_t>(pool_.size());
            f.tokenLen = d[16];
            pool_.insert(pool_.end(), d + 17, d + 17 + d[16]);
            formulas_.push_back(std::move(f));
            s.kind = SlotKind::Formula;
            s.index = static_cast<std::uint32_t>(formulas_.size() - 1);
            break;
        }
        case biff2::kBlank: s.kind = SlotKind::Empty; break;
        case biff2::kInteger:
            if (len < 9) return;
            s.kind = SlotKind::Number;
            s.number = d[7] | (d[8] << 8);
            break;
        case biff2::kNumber:
            if (len < 15) return;
            s.kind = SlotKind::Number;
            s.number = biff2::readDouble(&d[7]);
            break;
        case biff2::kLabel:
            if (len < 8 || len < 8u + d[7]) return;
            // A label of no characters is no cell to the spreadsheet program.
            s.kind = d[7] == 0 ? SlotKind::Empty : SlotKind::Text;
            if (d[7] != 0) {
                s.index = static_cast<std::uint32_t>(texts_.size());
                texts_.push_back(CellValue::ofText(std::string(reinterpret_cast<const char*>(d + 8), d[7])));
            }
            break;
        case biff2::kBoolErr:
            if (len < 9) return;
            // A logical is the number 1 or 0.
            s.kind = d[8] ? SlotKind::Error : SlotKind::Number;
            s.error = d[7];
            s.number = d[8] ? 0 : (d[7] ? 1 : 0);
            break;
        default: return;
        }
        if (col >= biff2::kMaxCols || !wanted(row, col)) return;
        s.row = static_cast<std::uint16_t>(row);
        s.order = order_++;
        cells_[static_cast<std::size_t>(col)].push_back(s);
    }

    // Works every formula out. Throws FormulaError on a token array it
    // cannot read.
    void resolve() {
        // Each column by row; of two records for one cell, the later.
        for (auto& col : cells_) {
            std::sort(col.begin(), col.end(), [](const Slot& a, const Slot& b) {
                return a.row != b.row ? a.row < b.row : a.order < b.order;
            });
            std::size_t k = 0;
            for (std::size_t i = 0; i < col.size(); ++i) {
                if (k > 0 && col[k - 1].row == col[i].row) col[k - 1] = col[i];
                else col[k++] = col[i];
            }
            col.resize(k);
        }
        // The formula cells of each column by row, and the blocks of each
        // formula.
        formulaCells_.resize(biff2::kMaxCols);
        for (std::size_t c = 0; c < cells_.size(); ++c)
            for (const Slot& s : cells_[c])
                if (s.kind == SlotKind::Formula) formulaCells_[c].push_back({s.row, s.index});
        for (std::uint32_t f = 0; f < formulas_.size(); ++f) {
            const std::vector<CellBlock> b = formulaReferences(tokens(f));
            formulas_[f].blockAt = static_cast<std::uint32_t>(blocks_.size());
            formulas_[f].blockCount = static_cast<std::uint32_t>(b.size());
            blocks_.insert(blocks_.end(), b.begin(), b.end());
        }

        const auto n = static_cast<std::uint32_t>(formulas_.size());
        std::vector<std::uint32_t> index(n, kUnseen);  // order of entry
        std::vector<std::uint32_t> low(n);             // lowest entry reached that is still open
        std::vector<std::uint32_t> open;               // entered, component not yet finished
        std::vector<Walk> walks;                       // the path from the root, each where it got to
        std::uint32_t entered = 0;
        auto enter = [&](std::uint32_t f) {
            index[f] = low[f] = entered++;
            open.push_back(f);
            Walk w{};
            w.formula = f;
            w.block = formulas_[f].blockAt;
            w.blockEnd = w.block + formulas_[f].blockCount;
            walks.push_back(w);
        };
        for (std::uint32_t root = 0; root < n; ++root) {
            if (index[root] != kUnseen) continue;
            enter(root);
            while (!walks.empty()) {
                const std::uint32_t f = walks.back().formula;
                const std::uint32_t g = nextRead(walks.back());
                if (g != kNone) {
                    if (g == f) formulas_[f].readsItself = true;
                    if (index[g] == kUnseen) enter(g);
                    else if (index[g] != kFinished && index[g] < low[f]) low[f] = index[g];
                    continue;
                }
                walks.pop_back();
                if (low[f] == index[f]) {
                    // f heads a component: itself and the formulas entered
                    // after it that are still open.
                    std::size_t first = open.size();
                    while (open[first - 1] != f) --first;
                    --first;
                    const bool circle = open.size() - first > 1 || formulas_[f].readsItself;
                    for (std::size_t k = first; k < open.size(); ++k) {
                        Formula& h = formulas_[open[k]];
                        h.result = circle ? CellValue::ofError(kCircleError) : evaluateFormula(tokens(open[k]), *this);
                        index[open[k]] = kFinished;
                    }
                    open.resize(first);
                }
                if (!walks.empty()) {
                    std::uint32_t& up = low[walks.back().formula];
                    if (low[f] < up && index[f] != kFinished) up = low[f];
                }
            }
        }
    }

    // What the n-th formula record of the file gives, and where the record
    // begins in the file.
    const CellValue& result(std::size_t n) const { return formulas_[n].result; }
    std::uint64_t where(std::size_t n) const { return formulas_[n].at; }
    std::size_t formulas() const { return formulas_.size(); }

    CellValue cell(int row, int column) const override {
        if (column < 0 || column >= biff2::kMaxCols) return {};
        const auto& col = cells_[static_cast<std::size_t>(column)];
        auto it = std::lower_bound(col.begin(), col.end(), row, [](const Slot& s, int r) { return s.row < r; });
        if (it == col.end() || it->row != row) return {};
        CellValue scratch;
        return value(*it, scratch);
    }

    void block(const CellBlock& b, const std::function<void(const CellValue&)>& visit) const override {
        CellValue scratch;
        eachSlot(b, [&](const Slot& s) {
            if (s.kind != SlotKind::Empty) visit(value(s, scratch));
        });
    }

private:
    enum class SlotKind : std::uint8_t { Empty, Number, Text, Error, Formula };
    struct Slot {
        std::uint16_t row;
        SlotKind kind;
        std::uint8_t error;   // Error: its code
        std::uint32_t index;  // Text: in texts_; Formula: in formulas_
        std::uint32_t order;  // place among the records kept
        double number;        // Number
    };
    struct Formula {
        std::uint64_t at;  // where its record begins in the file
        std::uint32_t tokenAt;
        std::uint16_t tokenLen;
        bool readsItself = false;  // one of its blocks holds its own cell
        std::uint32_t blockAt = 0, blockCount = 0;  // its blocks in blocks_
        CellValue result = CellValue::ofNumber(0);
    };
    // A formula cell of a column.
    struct FormulaCell {
        std::uint16_t row;
        std::uint32_t formula;  // in formulas_
    };
    // Where the walk through one formula's reads has got to: its blocks
    // still to look through, the columns of the current block still to
    // look through, the formula cells of the current column still to look
    // at.
    struct Walk {
        std::uint32_t formula;
        std::uint32_t block, blockEnd;  // in blocks_
        int col, lastCol;
        int firstRow, lastRow;
        std::uint32_t at, end;  // in formulaCells_[col]
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::uint32_t kUnseen = 0xFFFFFFFF;     // index: not entered yet
    static constexpr std::uint32_t kFinished = 0xFFFFFFFE;   // index: its component is worked out

    // The next formula that the walk's formula reads (once for each cell
    // of each block that holds it), or kNone when it has read them all.
    std::uint32_t nextRead(Walk& w) const {
        for (;;) {
            if (w.at < w.end) return formulaCells_[static_cast<std::size_t>(w.col)][w.at++].formula;
            if (w.col < w.lastCol) {
                ++w.col;
                const auto& cells = formulaCells_[static_cast<std::size_t>(w.col)];
                const auto from = std::lower_bound(cells.begin(), cells.end(), w.firstRow,
                                                   [](const FormulaCell& c, int r) { return c.row < r; });
                const auto to = std::upper_bound(from, cells.end(), w.lastRow,
                                                 [](int r, const FormulaCell& c) { return r < c.row; });
                w.at = static_cast<std::uint32_t>(from - cells.begin());
                w.end = static_cast<std::uint32_t>(to - cells.begin());
                continue;
            }
            if (w.block == w.blockEnd) return kNone;
            const CellBlock& b = blocks_[w.block++];
            w.col = b.firstCol - 1;
            w.lastCol = std::min(b.lastCol, biff2::kMaxCols - 1);
            w.firstRow = b.firstRow;
            w.lastRow = b.lastRow;
            w.at = w.end = 0;
        }
    }

    bool wanted(int row, int col) const {
        const auto& rows = wanted_[static_cast<std::size_t>(col)];
        auto it = std::upper_bound(rows.begin(), rows.end(), row, [](int r, const std::pair<int, int>& iv) { return r < iv.first; });
        return it != rows.begin() && std::prev(it)->second >= row;
    }

    template <typename F>
    void eachSlot(const CellBlock& b, F&& f) const {
        for (int c = b.firstCol; c <= b.lastCol && c < biff2::kMaxCols; ++c) {
            const auto& col = cells_[static_cast<std::size_t>(c)];
            auto it = std::lower_bound(col.begin(), col.end(), b.firstRow, [](const Slot& s, int r) { return s.row < r; });
            for (; it != col.end() && it->row <= b.lastRow; ++it) f(*it);
        }
    }

    std::span<const std::uint8_t> tokens(std::uint32_t n) const {
        return {pool_.data() + formulas_[n].tokenAt, formulas_[n].tokenLen};
    }

    // The value of a slot: the value kept, or `scratch` set to it.
    const CellValue& value(const Slot& s, CellValue& scratch) const {
        switch (s.kind) {
        case SlotKind::Text: return texts_[s.index];
        case SlotKind::Formula: return formulas_[s.index].result;
        case SlotKind::Number:
            scratch.kind = CellValue::Kind::Number;
            scratch.number = s.number;
            scratch.error = 0;
            return scratch;
        case SlotKind::Error:
            scratch.kind = CellValue::Kind::Error;
            scratch.number = 0;
            scratch.error = s.error;
            return scratch;
        case SlotKind::Empty: break;
        }
        scratch = CellValue{};
        return scratch;
    }

    std::vector<std::vector<std::pair<int, int>>> wanted_;  // per column: row ranges formulas read, merged
    std::vector<std::vector<Slot>> cells_;                  // per column: the cells kept
    std::vector<std::vector<FormulaCell>> formulaCells_;    // per column: the formula cells kept, by row
    std::vector<CellValue> texts_;
    std::vector<Formula> formulas_;                         // every formula record, in file order
    std::vector<std::uint8_t> pool_;                        // their token arrays
    std::vector<CellBlock> blocks_;                         // their blocks, formula by formula
    std::uint32_t order_ = 0;
};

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
    // A folder that cannot be written yet may be mended while the handler
    // asks: "&Retry" tries again.
    out_ = xb::retrying([this] {
        auto f = std::make_unique<xb::WholeFile>(fileName_);
        if (!f->ok())
            throw xb::Error("Workbook", {xb::Value::text(fileName_)}, notWritten(f->cause(), f->error()),
                            xb::ErrorCode::External, "XLS")
                .allowRetry();
        return f;
    });
    errno = 0;
    std::FILE* tmp = std::tmpfile();
    if (!tmp) {
        int e = errno;
        out_.reset();
        throw xb::Error("Workbook", {xb::Value::text(fileName_)}, cellsNotWritten(e), xb::ErrorCode::External,
                        "XLS")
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

std::string Workbook::shownName() const {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(fileName_, ec);
    if (ec) return fileName_;
    return whole.filename().string() + " en la carpeta " + whole.parent_path().string();
}

std::string Workbook::kept() const {
    // Written beside the file and put in place only when whole: a file of
    // that name is as it was before the run.
    std::error_code ec;
    return std::filesystem::exists(fileName_, ec) ? "el libro que ya hab\xED" "a con ese nombre qued\xF3 como estaba"
                                                  : "no qued\xF3 ning\xFAn libro con ese nombre";
}

std::string Workbook::notWritten(const std::string& cause, int err) const {
    // In the words every output of the system uses (the folder's free room
    // when the disk is full among them).
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(fileName_, ec);
    return xb::outputNotWritten("Excel", fileName_, err, cause, kept(), "ejecute el reporte de nuevo",
                                ec ? fileName_ : whole.string());
}

std::string Workbook::cellsNotWritten(int err) const {
    return xb::notWritten(shownName(), xb::writeCause(err), "temporal de las celdas del libro") + "; " + kept() +
           ": " + whatToDo(err);
}

std::string Workbook::whatToDo(int err) { return xb::wayOnAfterWrite(err); }

void Workbook::failWrite(std::string_view operation, const std::string& sentence) const {
    throw xb::Error(std::string(operation), {xb::Value::text(fileName_)}, sentence, xb::ErrorCode::External, "XLS");
}

void Workbook::checkOpen(std::string_view operation) const {
    if (ended_) fail(operation, "the workbook has already been ended");
    if (body_->failed()) failWrite(operation, cellsNotWritten(body_->failed()));
}

namespace {
// 16384 as "16.384".
std::string grouped(int n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ".");
    return s;
}
}  // namespace

void Workbook::checkCell(std::string_view operation, int row, int column) const {
    if (row > biff2::kMaxRows && column >= 1 && column <= biff2::kMaxCols)
        failWrite(operation, "la hoja del libro Excel " + shownName() + " tendr\xED" "a m\xE1s de " +
                                 grouped(biff2::kMaxRows) +
                                 " filas, lo m\xE1ximo que admite este formato de libro (celda de la fila " +
                                 grouped(row) + ", columna " + std::to_string(column) + "); " + kept() +
                                 ": acorte el rango del reporte (un periodo m\xE1s corto, o un cliente o un "
                                 "vendedor a la vez) y ejec\xFAtelo de nuevo");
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
    if (!std::isfinite(d)) {
        // No number record holds a NaN or an infinity for the spreadsheet
        // program: the cell holds #NUM!, as a formula that gives one does.
        cellHeader(biff2::kBoolErr, 9, row, column, a);
        body_->u8(biff2::kErrorNum);
        body_->u8(1);  // an error, not a boolean
        return;
    }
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
        if (v.day() == xb::kEmptyDate) {
            cellHeader(biff2::kBlank, 7, row, column, a);
            break;
        }
        // Day arithmetic can carry a date out of the calendar (the empty
        // date less two thousand million days); such a day is no date the
        // sheet can hold.
        if (v.day() < xb::kFirstDay || v.day() > xb::kLastDay)
            fail("Say", "the date at row " + std::to_string(row) + ", column " + std::to_string(column) +
                            " (day number " + std::to_string(v.day()) +
                            ") lies outside the calendar of 01/01/0001 to 31/12/9999");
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
    std::vector<CellBlock> refs = formulaReferences(tokens);
    refs_.insert(refs_.end(), refs.begin(), refs.end());
    ++formulaCount_;
    cellHeader(biff2::kFormula, static_cast<std::uint16_t>(17 + tokens.size()), row, column, a);
    body_->f64(0.0);  // the result: End writes what the formula gives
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
    if (formulaCount_ == 0) o.append(*body_);
    else copyWithResults(o);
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
    if (int err = o.close()) failWrite("End", notWritten(xb::writeCause(err), err));
    // Whole: now it replaces a file of that name.
    if (int err = out_->commit()) failWrite("End", notWritten(xb::writeCause(err), err));
    out_.reset();
}

// The cells as written, each formula cell with the result its formula
// gives over the whole sheet (a text result in a STRING record after it).
void Workbook::copyWithResults(Sink& o) {
    auto readFail = [&](int err) {
        fail("End", std::string("read error on the temporary file of the cells: ") +
                        (err == EILSEQ ? "it ends inside a record" : std::strerror(err ? err : EIO)));
    };
    SheetResults sheet(refs_);
    std::FILE* f = body_->readBack();
    if (!f) readFail(body_->failed());
    {
        RecordScan in(f);
        while (in.next()) sheet.take(in.id, in.data, in.len, in.offset);
        if (in.error()) readFail(in.error());
    }
    try {
        sheet.resolve();
    } catch (const FormulaError& e) {
        fail("End", std::string("formula: ") + e.what());
    }

    // The file again, copied in blocks; at each formula cell its result.
    f = body_->readBack();
    if (!f) readFail(body_->failed());
    std::vector<std::uint8_t> block(Sink::kBufferSize);
    std::uint64_t done = 0;  // bytes of the file copied (or passed over)
    auto copy = [&](std::uint64_t upTo) {
        while (done < upTo) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), upTo - done));
            const std::size_t n = std::fread(block.data(), 1, want, f);
            if (n != want) readFail(std::ferror(f) ? EIO : EILSEQ);
            o.bytes(block.data(), n);
            done += n;
        }
    };
    for (std::size_t k = 0; k < sheet.formulas(); ++k) {
        const CellValue& r = sheet.result(k);
        copy(sheet.where(k) + kResultAt);
        std::uint8_t result[8] = {};
        if (r.kind == CellValue::Kind::Number) {
            std::uint64_t bits;
            std::memcpy(&bits, &r.number, 8);
            for (int i = 0; i < 8; ++i) result[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        } else {
            result[0] = r.kind == CellValue::Kind::Text ? biff2::kResultText : biff2::kResultError;
            result[2] = r.kind == CellValue::Kind::Text ? 0 : r.error;
            le16(result + 6, biff2::kResultNotNumber);
        }
        o.bytes(result, 8);
        if (std::fread(block.data(), 1, 8, f) != 8) readFail(std::ferror(f) ? EIO : EILSEQ);
        done += 8;
        if (r.kind != CellValue::Kind::Text) continue;
        // The rest of the cell (flags, size, tokens), then the text.
        std::uint8_t tail[2];
        if (std::fread(tail, 1, 2, f) != 2) readFail(std::ferror(f) ? EIO : EILSEQ);
        done += 2;
        o.bytes(tail, 2);
        copy(done + tail[1]);
        const std::size_t len = std::min<std::size_t>(r.text.size(), 255);
        o.record(biff2::kString, static_cast<std::uint16_t>(1 + len));
        o.u8(static_cast<std::uint8_t>(len));
        o.bytes(r.text.data(), len);
    }
    // The rest of the file.
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) o.bytes(block.data(), n);
    if (std::ferror(f)) readFail(EIO);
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
