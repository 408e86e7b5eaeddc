// A recorded print job (internal to platform/kit): the pages of Say items on
// the kit's virtual device, and what both back ends do with them (render
// with Qt, write a PDF, write the text dump).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit/kit.h"

namespace xb {
class WholeFile;
}

class QFont;
class QPainter;
class QPageSize;
class QPrinter;

namespace kit {

struct Printer::Job {
    struct Item {
        double x = 0, y = 0;  // device pixels from the printable area's top-left
        std::string text;     // CP1252
        Font font;
    };
    struct Page {
        std::vector<Item> items;
    };

    // The job's pages. Only the page being recorded is held in memory: a
    // page is written to the job's own temporary file (unlinked, so that it
    // goes with the job whatever happens) when the next one begins or the
    // job ends, and read back when it is painted or dumped. A listing of
    // thousands of pages takes no more of the program's memory than one
    // page and an offset a page.
    class Pages {
    public:
        Pages() = default;
        ~Pages();
        Pages(Pages&& o) noexcept;
        Pages& operator=(Pages&& o) noexcept;
        Pages(const Pages&) = delete;
        Pages& operator=(const Pages&) = delete;

        // Pages recorded, the open one included.
        std::size_t size() const { return at_.size() + (open_ ? 1 : 0); }
        bool empty() const { return size() == 0; }
        // Whether a page is being recorded.
        bool isOpen() const { return open_; }
        // Starts a page (the open one, if any, is put away first).
        void begin();
        // Adds to the open page, starting one when none is open.
        void add(Item item);
        // Puts the open page away (nothing when none is open).
        void close();
        // Appends a whole page.
        void push_back(Page page);
        // Page i (0-based), read back. Throws KitError when the temporary
        // file cannot be read.
        Page operator[](std::size_t i) const;

    private:
        void spool(const Page& page);
        void drop();

        struct Place {
            unsigned long long offset = 0;
            unsigned bytes = 0;
        };
        std::vector<Place> at_;    // the pages put away
        std::vector<Font> fonts_;  // the job's fonts, a page's items refer to them by number
        Page current_;
        bool open_ = false;
        int fd_ = -1;              // the temporary file, made at the first page put away
        unsigned long long end_ = 0;
    };

    std::string title;  // CP1252 document name
    bool landscape = false;
    int paper = kPaperLetter;
    int lines = 66, cols = 80;  // text-dump grid
    Pages pages;

    // Paper size in inches as oriented.
    double paperWidthIn() const;
    double paperHeightIn() const;
    static constexpr double kMarginIn = 0.25;
    int horzRes() const;  // printable width in device pixels
    int vertRes() const;
};

using PrintJob = Printer::Job;

namespace detail {

// The pages on the character grid: each page headed by "--- page N ---",
// then its rows (trailing blanks cut, trailing empty rows dropped). UTF-8.
std::string textDump(const PrintJob& job);
// The same for page p (0-based) alone.
std::string textDumpPage(const PrintJob& job, std::size_t p);

// Face name used for a report's face ("MS MINCHO" -> "Liberation Mono" ...).
std::string mapFace(const std::string& face);

// The job's horizontal pitch as a fraction of its own (at most 1): what
// its widest line needs to end inside the printable width, as a printer's
// condensed pitch narrows a line that would pass the paper's edge. Every
// page of the job is printed at that pitch: the characters and their
// positions alike, so that the columns keep their places to one another;
// rows and the text dump are not touched. 1 when every line fits.
double horizontalFit(const PrintJob& job);

// The Qt font an item of `font` is painted in on a device of `dotsPerInch`
// dots per inch.
QFont printFont(const Font& font, double dotsPerInch);

// Paints one page (0-based) of the job with the painter's device in
// `dotsPerInch` dots per inch, at the horizontal pitch `fit` (above);
// `paperOrigin`: whether the device's origin is the paper's corner (true:
// the printable margin is added) or the printable area's.
void renderPage(QPainter& p, const PrintJob& job, int page, double dotsPerInch, bool paperOrigin,
                double fit = 1.0);

// Writes the whole job as a PDF (Qt's PDF writer), beside the file, every
// byte checked and synced, then put in place; false with `err` set when the
// file cannot be written: a sentence for the person (CP1252) that names the
// file and the cause ("no queda espacio en el disco"). The earlier file of
// that name is then as it was, and no temporary file is left.
bool writePdf(const PrintJob& job, const std::string& path, std::string* err);

// The same for any pages (the preview's export); `title` in CP1252, and the
// file named in `err` as `shownPath` (CP1252) when one is given.
bool writePdf(const PageSource& pages, const std::string& title, const std::string& path, std::string* err,
              const std::string& shownPath = {});

// The same into `out`, which is finished (every byte checked and synced)
// but not put in place: the caller commits it, with the files that go in
// place together with it (a listing's PDF and its text dump). False, with
// `err` set as above and `out` discarded, when it cannot be written.
bool writePdf(const PrintJob& job, xb::WholeFile& out, std::string* err);
bool writePdf(const PageSource& pages, const std::string& title, xb::WholeFile& out, std::string* err,
              const std::string& shownPath = {});

// Qt's PDF writer compresses each page through buffers of several MiB that
// it allocates and frees page after page, and the text dump builds and drops
// a grid a page. Left to the allocator's defaults that memory is given back
// to the system at each free and faulted in anew for the next page, which
// costs more than drawing the page. While one of these lives (a job being
// written), freed memory stays in the heap for the next page instead; only
// the bytes a page fills are ever touched, so the program's memory does not
// grow by the buffers' size. Nested ones do nothing more.
class KeepPageBuffers {
public:
    KeepPageBuffers();
    ~KeepPageBuffers();
    KeepPageBuffers(const KeepPageBuffers&) = delete;
    KeepPageBuffers& operator=(const KeepPageBuffers&) = delete;

private:
    static int depth_;  // the GUI thread's guards alive
};

// A recorded job seen as pages to show (the modal preview), each at the
// job's horizontal pitch.
class JobPages final : public PageSource {
public:
    explicit JobPages(const PrintJob& job) : job_(job), fit_(horizontalFit(job)) {}
    int pageCount() const override { return static_cast<int>(job_.pages.size()); }
    double pageWidthIn() const override { return job_.paperWidthIn(); }
    double pageHeightIn() const override { return job_.paperHeightIn(); }
    void paint(QPainter& p, int page, double dotsPerInch) const override {
        renderPage(p, job_, page, dotsPerInch, true, fit_);
    }

private:
    const PrintJob& job_;
    double fit_;
};

// ---------------------------------------------------------------------------
// Printing on the system's printers (printout.cpp)

// What became of pages sent to a printer.
struct PrintOutcome {
    enum Kind {
        Printed,       // handed to the printer (or written to the file chosen)
        NoPrinter,     // no printer installed, or no print system answering
        Unknown,       // the print system does not know the printer chosen
        NotAccepting,  // the printer is set to reject jobs
        Refused,       // the print system refused the job
        NoPages,       // the pages chosen are not in the job
        Failed,        // the job could not be started
        NotWritten,    // printing to a file: the file could not be written whole (cause: the Spanish why)
    };
    Kind kind = Printed;
    std::string printer;  // the printer's name (the file's, printing to a file)
    std::string cause;    // the print system's own words, "" when it gave none; NoPages: the job's page count
    int error = 0;        // NotWritten: the errno of the failure
};

// The kit's paper code of a page size (Letter when it is none of the
// kit's), and the page size of a code.
int paperCode(const QPageSize& size);
QPageSize pageSizeOf(int paperCode);
// The default printer's default paper as a kit code (Letter without one).
int defaultPrinterPaper();

// Sets `printer` up for `pages` before its print dialog opens: their paper
// and orientation, the whole job, one copy.
void preparePrinter(QPrinter& printer, const PageSource& pages, const std::string& title);

// Prints `pages` (`title` in CP1252) on `printer` as its print dialog left
// it: the range, the current page (`currentPage`, 1-based) or all; the
// copies; the paper, the pages fitted whole into it when it is not the one
// they were laid out for. Asks the print system before and after, so that a
// printer that does not take the job is told apart from one that did.
PrintOutcome printPages(QPrinter& printer, const PageSource& pages, const std::string& title, int currentPage);

// What a person is told (UTF-8, Spanish); "" when the job was printed.
// `notPrinted` (CP1252) says what was not printed when there is no printer.
std::string printOutcomeText(const PrintOutcome& outcome, const std::string& notPrinted = PreviewOptions{}.notPrinted);

// What a person who asks for the printer set-up (a button "&Impresora") is
// told when there is no printer: nothing was printing, so only that there is
// none (UTF-8, Spanish).
std::string noPrinterForSetupText();

// The pages of a list typed in the print dialog's "Páginas": pages and
// stretches of pages separated by commas ("2,4-6", blanks anywhere), each a
// (first, last) pair, 1-based, in the order typed; empty when the text is no
// such list (a page 0, a stretch that runs backwards, anything else).
std::vector<std::pair<int, int>> pageList(const std::string& text);
// What a person is told (UTF-8, Spanish) when `text` is no list of pages.
std::string pageListRefusal(const std::string& text);

// "Listado de Ventas" -> "Listado_de_Ventas" (letters, digits, '-' kept, other
// runs become one '_', accents folded, "job" when nothing is left).
std::string sanitizeName(const std::string& cp1252);
// The name of the files made from a job titled `cp1252`, without extension:
// the title's own name, or, for a job titled with the system's path of its
// template ("\VURUZORE\EXE\BARRA1.RPT"), that file's name without its
// extension ("BARRA1").
std::string jobFileName(const std::string& cp1252);

}  // namespace detail
}  // namespace kit
