// Print jobs: recording the pages on the virtual device, the text dump on
// the character grid, and rendering with Qt (preview, printer, PDF).
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QString>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/kit/backend.h"
#include "platform/kit/printjob.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/textgrid.h"
#include "platform/xbase/wholefile.h"
#include "platform/xbase/wholefile_qt.h"

namespace kit {

// ---------------------------------------------------------------------------
// Geometry

double PrintJob::paperWidthIn() const {
    double w = paper == kPaperA4 ? 8.27 : 8.5;
    double h = paper == kPaperLegal ? 14.0 : paper == kPaperA4 ? 11.69 : 11.0;
    return landscape ? h : w;
}
double PrintJob::paperHeightIn() const {
    double w = paper == kPaperA4 ? 8.27 : 8.5;
    double h = paper == kPaperLegal ? 14.0 : paper == kPaperA4 ? 11.69 : 11.0;
    return landscape ? w : h;
}
int PrintJob::horzRes() const {
    return static_cast<int>(std::lround((paperWidthIn() - 2 * kMarginIn) * Printer::kDpi));
}
int PrintJob::vertRes() const {
    return static_cast<int>(std::lround((paperHeightIn() - 2 * kMarginIn) * Printer::kDpi));
}

// ---------------------------------------------------------------------------
// The recorded pages

namespace {

// A page on file: the number of items, then each item's x and y, its
// font's number, its text's length and its text.
void put(std::string& out, const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }

template <typename T>
T take(const std::string& in, std::size_t& at) {
    T v{};
    if (at + sizeof v > in.size()) throw KitError("the print job's page file is damaged");
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

std::string spoolFolder() {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    return ec || dir.empty() ? "/tmp" : dir;
}

}  // namespace

PrintJob::Pages::~Pages() { drop(); }

PrintJob::Pages::Pages(Pages&& o) noexcept
    : at_(std::move(o.at_)),
      fonts_(std::move(o.fonts_)),
      current_(std::move(o.current_)),
      open_(o.open_),
      fd_(std::exchange(o.fd_, -1)),
      end_(std::exchange(o.end_, 0)) {
    o.at_.clear();
    o.open_ = false;
}

PrintJob::Pages& PrintJob::Pages::operator=(Pages&& o) noexcept {
    if (this != &o) {
        drop();
        at_ = std::move(o.at_);
        fonts_ = std::move(o.fonts_);
        current_ = std::move(o.current_);
        open_ = std::exchange(o.open_, false);
        fd_ = std::exchange(o.fd_, -1);
        end_ = std::exchange(o.end_, 0);
        o.at_.clear();
    }
    return *this;
}

void PrintJob::Pages::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PrintJob::Pages::begin() {
    close();
    current_.items.clear();
    open_ = true;
}

void PrintJob::Pages::add(Item item) {
    if (!open_) begin();
    current_.items.push_back(std::move(item));
}

void PrintJob::Pages::close() {
    if (!open_) return;
    spool(current_);
    open_ = false;
    current_.items.clear();
    current_.items.shrink_to_fit();
}

void PrintJob::Pages::push_back(Page page) {
    close();
    spool(page);
}

void PrintJob::Pages::spool(const Page& page) {
    std::string blob;
    const auto count = static_cast<std::uint32_t>(page.items.size());
    put(blob, &count, sizeof count);
    for (const auto& it : page.items) {
        const auto font = static_cast<std::uint32_t>(std::find(fonts_.begin(), fonts_.end(), it.font) - fonts_.begin());
        if (font == fonts_.size()) fonts_.push_back(it.font);
        const auto length = static_cast<std::uint32_t>(it.text.size());
        put(blob, &it.x, sizeof it.x);
        put(blob, &it.y, sizeof it.y);
        put(blob, &font, sizeof font);
        put(blob, &length, sizeof length);
        blob += it.text;
    }
    if (blob.size() > UINT32_MAX) throw KitError("a page of the print job is too large to keep");
    if (fd_ < 0) {
        const std::string dir = spoolFolder();
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            // A file system without unnamed files: a named one, unlinked at once.
            std::string name = dir + "/reportes_pages_XXXXXX";
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ >= 0) ::unlink(name.c_str());
        }
        if (fd_ < 0)
            throw KitError("cannot keep the pages of the print job in the temporary folder " + xb::cp::hostTo1252(dir) + ": " +
                           std::strerror(errno));
    }
    std::size_t done = 0;
    while (done < blob.size()) {
        const ssize_t n = ::pwrite(fd_, blob.data() + done, blob.size() - done, static_cast<off_t>(end_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw KitError(std::string("cannot keep the pages of the print job in its temporary file: ") +
                           std::strerror(n < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    at_.push_back({end_, static_cast<unsigned>(blob.size())});
    end_ += blob.size();
}

PrintJob::Page PrintJob::Pages::operator[](std::size_t i) const {
    if (i == at_.size() && open_) return current_;
    if (i >= at_.size()) throw KitError("the print job has no page " + std::to_string(i + 1));
    std::string blob(at_[i].bytes, '\0');
    std::size_t done = 0;
    while (done < blob.size()) {
        const ssize_t n =
            ::pread(fd_, blob.data() + done, blob.size() - done, static_cast<off_t>(at_[i].offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw KitError("cannot read back page " + std::to_string(i + 1) + " of the print job: " +
                           (n < 0 ? std::strerror(errno) : "the page file is short"));
        done += static_cast<std::size_t>(n);
    }
    Page page;
    std::size_t at = 0;
    const auto count = take<std::uint32_t>(blob, at);
    // Each item takes its place, font and length at least.
    constexpr std::size_t kLeast = 2 * sizeof(double) + 2 * sizeof(std::uint32_t);
    if (count > (blob.size() - at) / kLeast) throw KitError("the print job's page file is damaged");
    page.items.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        Item it;
        it.x = take<double>(blob, at);
        it.y = take<double>(blob, at);
        const auto font = take<std::uint32_t>(blob, at);
        const auto length = take<std::uint32_t>(blob, at);
        if (font >= fonts_.size() || at + length > blob.size())
            throw KitError("the print job's page file is damaged");
        it.font = fonts_[font];
        it.text.assign(blob, at, length);
        at += length;
        page.items.push_back(std::move(it));
    }
    if (at != blob.size()) throw KitError("the print job's page file is damaged");
    return page;
}

// ---------------------------------------------------------------------------
// Printer

Printer::Printer(std::string docName, bool userDialog, bool preview)
    : job_(std::make_unique<Job>()), userDialog_(userDialog), preview_(preview) {
    job_->title = std::move(docName);
    if (detail::haveBackend()) job_->paper = detail::backend().defaultPaper();
    if (userDialog_ && !detail::backend().printDialog(*job_)) {
        // Cancelled: the job still records (as the original's did) but
        // prints nothing at the end.
        preview_ = false;
        userDialog_ = false;
        ended_ = true;
    }
}

Printer::~Printer() = default;

void Printer::setLandscape() { job_->landscape = true; }
void Printer::setPortrait() { job_->landscape = false; }
void Printer::setPage(int paperCode) {
    if (paperCode == kPaperLetter || paperCode == kPaperLegal || paperCode == kPaperA4) job_->paper = paperCode;
}
int Printer::nVertRes() const { return job_->vertRes(); }
int Printer::nHorzRes() const { return job_->horzRes(); }
int Printer::nPage() const { return static_cast<int>(job_->pages.size()); }

void Printer::setTextGrid(int lines, int columns) {
    if (lines > 0) job_->lines = lines;
    if (columns > 0) job_->cols = columns;
}

void Printer::pageBegin() { job_->pages.begin(); }

void Printer::say(double row, double col, std::string_view text, const Font& font) {
    // A Say outside a page starts one. The text as the page shows it: the
    // painting, the pitch and the text dump all see the same characters.
    job_->pages.add(Job::Item{col, row, xb::shownOnPage(text), font});
}

void Printer::pageEnd() { job_->pages.close(); }

void Printer::end() {
    if (ended_) return;
    ended_ = true;
    job_->pages.close();
    detail::backend().finishJob(*job_, preview_);
}

const std::string& Printer::docName() const { return job_->title; }

void printerSetup() { detail::backend().printerSetup(); }

// ---------------------------------------------------------------------------
// PreviewWindow

PreviewWindow::PreviewWindow(std::string title, std::shared_ptr<const PageSource> pages, PreviewOptions options,
                             std::vector<std::string> savedAs)
    : title_(std::move(title)), pages_(std::move(pages)), options_(options), savedAs_(std::move(savedAs)) {
    if (!pages_) throw KitError("the preview \"" + title_ + "\" has no pages to show");
    peer_ = detail::backend().openPreview(*this);
}

PreviewWindow::~PreviewWindow() {
    close();
    peer_.reset();
}

void PreviewWindow::close() {
    if (!open_) return;
    open_ = false;
    if (peer_) peer_->close();
}

namespace detail {

namespace {

// Whether a say's place can be on its page at all: both coordinates finite
// and within a hundred papers of the printable area's corner. A place past
// that comes from a damaged page or a fault: the say prints nothing, is not
// in the text dump and does not narrow the job's pitch.
bool placeable(const PrintJob& job, const PrintJob::Item& it) {
    constexpr double kFar = 100;
    return std::isfinite(it.x) && std::isfinite(it.y) &&
           std::abs(it.x) <= kFar * job.paperWidthIn() * Printer::kDpi &&
           std::abs(it.y) <= kFar * job.paperHeightIn() * Printer::kDpi;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text dump

std::string textDumpPage(const PrintJob& job, std::size_t p) {
    const double lh = static_cast<double>(job.vertRes()) / job.lines;
    const double cw = static_cast<double>(job.horzRes()) / job.cols;
    std::string out = "--- page " + std::to_string(p + 1) + " ---\n";
    // Each cell one CP1252 byte.
    std::vector<std::string> grid;
    const PrintJob::Page page = job.pages[p];
    for (const auto& it : page.items) {
        if (!placeable(job, it)) continue;
        const double r = std::max(0.0, std::floor(it.y / lh + 1e-6));
        const double c = std::max(0.0, std::floor(it.x / cw + 1e-6));
        if (grid.size() <= static_cast<size_t>(r)) grid.resize(static_cast<size_t>(r) + 1);
        xb::layOnRow(grid[static_cast<size_t>(r)], static_cast<size_t>(c), it.text);
    }
    for (auto& line : grid) {
        const std::size_t end = line.find_last_not_of(' ');
        if (end != std::string::npos) out += xb::cp::cp1252ToUtf8(std::string_view(line).substr(0, end + 1));
        out += '\n';
    }
    return out;
}

std::string textDump(const PrintJob& job) {
    std::string out;
    for (size_t p = 0; p < job.pages.size(); ++p) out += textDumpPage(job, p);
    return out;
}

std::string mapFace(const std::string& face) {
    std::string u;
    for (char c : face) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u.find("MINCHO") != std::string::npos || u.find("COURIER") != std::string::npos ||
        u.find("MONO") != std::string::npos || u.find("CONSOL") != std::string::npos ||
        u.find("LUCIDA CONSOLE") != std::string::npos || u.find("FIXED") != std::string::npos)
        return "Liberation Mono";
    if (u.find("TIMES") != std::string::npos || u.find("CENTURY") != std::string::npos ||
        u.find("ROMAN") != std::string::npos || u.find("SERIF") != std::string::npos)
        return "Liberation Serif";
    return "Liberation Sans";
}

std::string sanitizeName(const std::string& cp1252) {
    std::string out;
    bool gap = false;
    for (unsigned char c : cp1252) {
        char a = 0;
        if (std::isalnum(c) || c == '-') {
            a = static_cast<char>(c);
        } else if (c >= 0xC0) {
            // Fold the accented letters of CP1252 to their base letter.
            static const char* fold =
                "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"   // C0..DF
                "aaaaaaaceeeeiiiidnooooo-ouuuuyty";  // E0..FF
            a = fold[c - 0xC0];
            if (a == 'x' || a == '-') a = 0;
        }
        if (a) {
            if (gap && !out.empty()) out += '_';
            out += a;
            gap = false;
        } else {
            gap = true;
        }
    }
    if (out.empty()) out = "job";
    if (out.size() > 60) out.resize(60);
    return out;
}

std::string jobFileName(const std::string& cp1252) {
    const std::size_t slash = cp1252.find_last_of('\\');
    if (slash == std::string::npos) return sanitizeName(cp1252);
    std::string name = cp1252.substr(slash + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return sanitizeName(name);
}

// ---------------------------------------------------------------------------
// Rendering

QFont printFont(const Font& f, double dotsPerInch) {
    QFont q(QString::fromStdString(mapFace(f.face)));
    double points = std::abs(f.height);
    if (points <= 0) points = 10;
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(points * dotsPerInch / 72.0))));
    q.setBold(f.bold);
    q.setUnderline(f.underline);
    q.setKerning(false);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleHint(mapFace(f.face) == "Liberation Mono" ? QFont::TypeWriter : QFont::AnyStyle);
    // "MS MINCHO" prints its Latin letters half an em wide; Liberation Mono's
    // are 0.6 em, so it is condensed to the same advance and a listing line
    // of the mincho reports keeps the width it was laid out for.
    std::string u;
    for (char c : f.face) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u.find("MINCHO") != std::string::npos) q.setStretch(83);
    return q;
}

namespace {

// The faces of a job's items on one device, each made and measured once.
class Faces {
public:
    struct Face {
        Font font;
        QFont qfont;
        QFontMetricsF metrics;
        double pitch;  // the advance of every character of a fixed-pitch face (the listings'); 0 otherwise
        QRawFont raw;  // a fixed-pitch face's glyphs
    };
    // `device`: the device painted on; none for the job's own (kDpi).
    Faces(double dotsPerInch, QPaintDevice* device) : dpi_(dotsPerInch), device_(device) {}

    const Face& of(const Font& f) {
        for (const auto& x : faces_)
            if (x.font == f) return x;
        const QFont q = printFont(f, dpi_);
        const QFontMetricsF m = device_ ? QFontMetricsF(q, device_) : QFontMetricsF(q);
        const bool fixed = QFontInfo(q).fixedPitch();
        faces_.push_back({f, q, m, fixed ? m.horizontalAdvance(QLatin1Char(' ')) : 0.0,
                          fixed ? QRawFont::fromFont(q) : QRawFont()});
        return faces_.back();
    }

private:
    double dpi_;
    QPaintDevice* device_;
    std::deque<Face> faces_;  // few: a deque keeps them in place
};

}  // namespace

double horizontalFit(const PrintJob& job) {
    // The right end of every line on the device, each font measured as it
    // is painted at the device's own resolution.
    Faces faces(Printer::kDpi, nullptr);
    double widest = 0;
    for (std::size_t p = 0; p < job.pages.size(); ++p) {
        const PrintJob::Page page = job.pages[p];
        for (const auto& it : page.items) {
            if (!placeable(job, it)) continue;
            // Trailing blanks print nothing (unless underlined).
            const std::size_t end = it.font.underline ? it.text.size() : it.text.find_last_not_of(' ') + 1;
            if (end == 0) continue;
            const Faces::Face& m = faces.of(it.font);
            const std::string_view text = std::string_view(it.text).substr(0, end);
            // One CP1252 byte is one character.
            const double width = m.pitch > 0 ? m.pitch * static_cast<double>(text.size())
                                             : m.metrics.horizontalAdvance(
                                                   QString::fromStdString(xb::cp::cp1252ToUtf8(text)));
            widest = std::max(widest, it.x + width);
        }
    }
    const double room = job.horzRes();
    return widest > room ? room / widest : 1.0;
}

void renderPage(QPainter& p, const PrintJob& job, int page, double dpi, bool paperOrigin, double fit) {
    if (page < 0 || page >= static_cast<int>(job.pages.size())) return;
    // Read back before the painter is touched: a damaged page leaves it as it was.
    const PrintJob::Page recorded = job.pages[static_cast<size_t>(page)];
    const double s = dpi / Printer::kDpi;
    const double off = paperOrigin ? PrintJob::kMarginIn * dpi : 0.0;
    p.save();
    p.setPen(Qt::black);
    // The job's pitch narrows the characters and their columns alike from
    // the printable area's left edge.
    p.translate(off, off);
    if (fit > 0 && fit < 1) p.scale(fit, 1.0);
    // Every device is painted in the job's own units and faces: each
    // character lands where it does on the job's device (the preview, its
    // PDF), whatever the resolution of the printer and the rounding of its
    // font sizes.
    p.scale(s, s);
    Faces faces(Printer::kDpi, nullptr);
    // A listing's row is said field by field, and the PDF writer sets up
    // every piece of text it is given anew and places each of its
    // characters, blanks included: in a fixed-pitch face, the pieces of one
    // row that lie on its character grid, left to right, are drawn as one
    // run of glyphs, each character where its own piece puts it and the
    // blanks (which leave no mark) left out.
    using Face = Faces::Face;
    const Face* current = nullptr;
    const Face* runFace = nullptr;
    double runX = 0, runY = 0;
    std::string run;  // CP1252
    std::vector<std::pair<std::size_t, double>> pieces;  // each piece's first character in the run, and its x
    auto drawText = [&](const Face& face, double x, double y, const QString& text) {
        if (&face != current) p.setFont(face.qfont);
        current = &face;
        p.drawText(QPointF(x, y + face.metrics.ascent()), text);
    };
    auto flush = [&] {
        if (!runFace) return;
        const Face& face = *runFace;
        runFace = nullptr;
        const QString text = QString::fromStdString(xb::cp::cp1252ToUtf8(run));
        if (face.pitch <= 0 || !face.raw.isValid() || face.font.underline) {
            drawText(face, runX, runY, text);
            return;
        }
        const QList<quint32> all = face.raw.glyphIndexesForString(text);
        QList<quint32> glyphs;
        QList<QPointF> at;
        bool whole = all.size() == text.size();
        std::size_t k = 0;  // the piece of character i
        for (std::size_t i = 0; whole && i < run.size(); ++i) {
            if (run[i] == ' ') continue;
            const auto q = static_cast<qsizetype>(i);  // one CP1252 byte is one character
            if (all[q] == 0) whole = false;           // not in the face: drawn with a fallback
            while (k + 1 < pieces.size() && pieces[k + 1].first <= i) ++k;
            // From the x of the character's own piece.
            glyphs.push_back(all[q]);
            at.push_back(QPointF(pieces[k].second - runX + face.pitch * static_cast<double>(i - pieces[k].first), 0));
        }
        if (!whole) {
            drawText(face, runX, runY, text);
            return;
        }
        if (glyphs.isEmpty()) return;
        QGlyphRun g;
        g.setRawFont(face.raw);
        g.setGlyphIndexes(glyphs);
        g.setPositions(at);
        p.drawGlyphRun(QPointF(runX, runY + face.metrics.ascent()), g);
    };
    for (const auto& it : recorded.items) {
        if (!placeable(job, it)) continue;
        const Face& face = faces.of(it.font);
        const double x = it.x, y = it.y;
        if (runFace == &face && y == runY && face.pitch > 0 && !it.font.underline) {
            const double at = (x - runX) / face.pitch;
            const double column = std::round(at);
            if (std::abs(at - column) < 1e-3 && column >= static_cast<double>(run.size())) {
                run.append(static_cast<std::size_t>(column) - run.size(), ' ');
                pieces.emplace_back(run.size(), x);
                run += it.text;
                continue;
            }
        }
        flush();
        runFace = &face;
        runX = x;
        runY = y;
        run = it.text;
        pieces.assign(1, {0, x});
    }
    flush();
    p.restore();
}

bool writePdf(const PrintJob& job, const std::string& path, std::string* err) {
    return writePdf(JobPages(job), job.title, path, err);
}

bool writePdf(const PrintJob& job, xb::WholeFile& out, std::string* err) {
    return writePdf(JobPages(job), job.title, out, err);
}

int KeepPageBuffers::depth_ = 0;

KeepPageBuffers::KeepPageBuffers() {
    if (depth_++ > 0) return;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the allocator's largest
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

KeepPageBuffers::~KeepPageBuffers() {
    if (--depth_ > 0) return;
    // The allocator's starting values.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

namespace {

// In the words of every output (the folder, the room left, what stays of an
// earlier file, what to do); `shown` the name as the person gave it.
std::string pdfNotWritten(const std::string& shown, const xb::WholeFile& out, int err, const std::string& cause) {
    const int e = err ? err : EIO;
    return xb::outputNotWritten("PDF", out.target(), e, cause, xb::earlierKept(out.target(), "archivo"),
                                "vuelva a grabarlo", shown) +
           ".";
}

}  // namespace

bool writePdf(const PageSource& pages, const std::string& title, xb::WholeFile& out, std::string* err,
              const std::string& shownPath) {
    const std::string named = shownPath.empty() ? xb::cp::hostTo1252(out.target()) : shownPath;  // UTF-8 path
    // Qt's writer writes the file as it goes, page by page, every byte
    // checked; a file that could not even be begun (a pipe or a device
    // under the file's name) is told as what stands there.
    if (!out.ok()) {
        if (err) *err = pdfNotWritten(named, out, out.error(), out.cause());
        return false;
    }
    {
        xb::WholeFileDevice device(out);
        QPdfWriter w(&device);
        w.setTitle(QString::fromStdString(xb::cp::cp1252ToUtf8(title)));
        w.setCreator("reportes");
        w.setResolution(Printer::kDpi);
        const double wide = pages.pageWidthIn(), high = pages.pageHeightIn();
        const bool landscape = wide > high;
        QPageSize size(QSizeF(std::min(wide, high), std::max(wide, high)), QPageSize::Inch);
        w.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
        const KeepPageBuffers keep;
        QPainter p;
        if (!p.begin(&w)) {
            if (err) *err = pdfNotWritten(named, out, out.error(), out.cause());
            return false;
        }
        const int n = std::max(1, pages.pageCount());
        for (int i = 0; i < n; ++i) {
            if (i > 0) w.newPage();
            if (i < pages.pageCount()) pages.paint(p, i, Printer::kDpi);
        }
        if (!p.end()) {
            if (err) *err = pdfNotWritten(named, out, out.error(), out.cause());
            return false;
        }
    }
    if (int e = out.finish()) {
        if (err) *err = pdfNotWritten(named, out, e, xb::writeCause(e));
        return false;
    }
    return true;
}

bool writePdf(const PageSource& pages, const std::string& title, const std::string& path, std::string* err,
              const std::string& shownPath) {
    const std::string named = shownPath.empty() ? xb::cp::hostTo1252(path) : shownPath;  // path: UTF-8
    // Written beside the file and put in place whole: a job that cannot be
    // finished leaves a file of that name as it was.
    xb::WholeFile out(path);
    if (!writePdf(pages, title, out, err, named)) return false;
    if (int e = out.commit()) {
        if (err) *err = pdfNotWritten(named, out, e, xb::writeCause(e));
        return false;
    }
    return true;
}

}  // namespace detail
}  // namespace kit
