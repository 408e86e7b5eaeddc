// A recorded print job (internal to platform/kit): the pages of Say items on
// the kit's virtual device, and what both back ends do with them (render
// with Qt, write a PDF, write the text dump).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/kit/kit.h"

class QPainter;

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

    std::string title;  // CP1252 document name
    bool landscape = false;
    int paper = kPaperLetter;
    int lines = 66, cols = 80;  // text-dump grid
    std::vector<Page> pages;
    bool pageOpen = false;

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

// Paints one page (0-based) of the job with the painter's device in
// `dotsPerInch` dots per inch, at the horizontal pitch `fit` (above);
// `paperOrigin`: whether the device's origin is the paper's corner (true:
// the printable margin is added) or the printable area's.
void renderPage(QPainter& p, const PrintJob& job, int page, double dotsPerInch, bool paperOrigin,
                double fit = 1.0);

// Writes the whole job as a PDF (Qt's PDF writer); false with `err` set when
// the file cannot be written.
bool writePdf(const PrintJob& job, const std::string& path, std::string* err);

// The same for any pages (the preview's export); `title` in CP1252.
bool writePdf(const PageSource& pages, const std::string& title, const std::string& path, std::string* err);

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

// "Listado de Ventas" -> "Listado_de_Ventas" (letters, digits, '-' kept, other
// runs become one '_', accents folded, "job" when nothing is left).
std::string sanitizeName(const std::string& cp1252);

}  // namespace detail
}  // namespace kit
