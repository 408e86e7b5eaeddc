// Printing pages on a printer of the system, as the person chose in the print
// dialog: the pages of the range, the current page or all; the copies; the
// paper, the pages fitted to it when it is not the one they were laid out
// for. The print scheduler's refusal and a missing printer come back as the
// outcome, worded for a person by printOutcomeText.
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/kit/printjob.h"
#include "platform/kit/qt_common.h"
#include "platform/printsys/printsys.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/wholefile.h"
#include "platform/xbase/wholefile_qt.h"

namespace kit::detail {

namespace {

// The paper of pages `wide` x `high` inches, as a size of its own (Letter,
// Legal, A4 ... when it is one of them).
QPageSize pageSizeOfInches(double wide, double high) {
    return QPageSize(QSizeF(std::min(wide, high), std::max(wide, high)), QPageSize::Inch, QString(),
                     QPageSize::FuzzyMatch);
}

}  // namespace

int paperCode(const QPageSize& size) {
    switch (size.id()) {
    case QPageSize::A4: return kPaperA4;
    case QPageSize::Legal: return kPaperLegal;
    default: return kPaperLetter;
    }
}

QPageSize pageSizeOf(int code) {
    return QPageSize(code == kPaperA4 ? QPageSize::A4 : code == kPaperLegal ? QPageSize::Legal : QPageSize::Letter);
}

int defaultPrinterPaper() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? kPaperLetter : paperCode(info.defaultPageSize());
}

void preparePrinter(QPrinter& printer, const PageSource& pages, const std::string& title) {
    printer.setDocName(q(title));
    const double wide = pages.pageWidthIn(), high = pages.pageHeightIn();
    printer.setPageSize(pageSizeOfInches(wide, high));
    printer.setPageOrientation(wide > high ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    // A dialog opens on the whole job, one copy.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageRanges(QPageRanges());
    printer.setCopyCount(1);
}

PrintOutcome printPages(QPrinter& printer, const PageSource& pages, const std::string& title, int currentPage) {
    PrintOutcome out;
    // Without any printer Qt's printer writes a PDF, to no file.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        out.kind = PrintOutcome::NoPrinter;
        return out;
    }
    const bool toQueue = printer.outputFormat() == QPrinter::NativeFormat;
    out.printer = toQueue ? printer.printerName().toStdString() : printer.outputFileName().toStdString();
    if (toQueue) {
        if (out.printer.empty() || !printer.isValid()) {
            out.kind = PrintOutcome::NoPrinter;
            return out;
        }
        if (const printsys::Refusal r = printsys::refusalOf(out.printer)) {
            out.kind = r.kind == printsys::Refusal::Unknown ? PrintOutcome::Unknown : PrintOutcome::NotAccepting;
            out.cause = r.detail;
            return out;
        }
    }

    // The pages chosen (1-based in the dialog).
    const int n = pages.pageCount();
    std::vector<int> chosen;
    switch (printer.printRange()) {
    case QPrinter::CurrentPage:
        if (currentPage >= 1 && currentPage <= n) chosen.push_back(currentPage - 1);
        break;
    case QPrinter::PageRange: {
        const QPageRanges ranges = printer.pageRanges();
        for (int i = 1; i <= n; ++i)
            if (ranges.isEmpty() || ranges.contains(i)) chosen.push_back(i - 1);
        break;
    }
    default:
        for (int i = 0; i < n; ++i) chosen.push_back(i);
    }
    if (chosen.empty()) {
        out.kind = PrintOutcome::NoPages;
        out.cause = std::to_string(n);
        return out;
    }
    // The pages go out as chosen: the scheduler is not asked to pick again.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageRanges(QPageRanges());

    // The paper chosen, as oriented: the pages are laid out for theirs; on
    // another their printable area is fitted whole into its printable area
    // (the same quarter-inch margin), never cut.
    printer.setDocName(q(title));
    printer.setFullPage(true);
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Inch);
    const double m = PrintJob::kMarginIn;
    double fit = std::min({1.0, (paper.width() - 2 * m) / (pages.pageWidthIn() - 2 * m),
                           (paper.height() - 2 * m) / (pages.pageHeightIn() - 2 * m)});
    if (fit > 0.999 || fit <= 0) fit = 1.0;
    const double dpi = printer.resolution() * fit;

    // Copies the printer does not make itself are painted.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    // A PDF file chosen in the dialog is written as every PDF of the system
    // is: beside its place, every byte checked, put in place whole. (Qt's
    // printer would write the file itself and drop a failed write.)
    std::optional<xb::WholeFile> file;
    std::optional<xb::WholeFileDevice> device;
    std::optional<QPdfWriter> writer;
    if (!toQueue) {
        file.emplace(out.printer);
        if (!file->ok()) {
            out.kind = PrintOutcome::NotWritten;
            out.error = file->error();
            out.cause = xb::cp::cp1252ToUtf8(file->cause());
            return out;
        }
        device.emplace(*file);
        writer.emplace(&*device);
        writer->setTitle(q(title));
        writer->setCreator("reportes");
        writer->setResolution(printer.resolution());
        writer->setPageLayout(printer.pageLayout());
    }
    QPagedPaintDevice& target = toQueue ? static_cast<QPagedPaintDevice&>(printer) : *writer;
    const int copiesHere = toQueue ? copies : std::max(1, printer.copyCount());
    if (toQueue) printsys::beginHandOver();
    QPainter p;
    if (!p.begin(&target)) {
        out.kind = file && !file->ok() ? PrintOutcome::NotWritten : PrintOutcome::Failed;
        if (file && !file->ok()) {
            out.error = file->error();
            out.cause = xb::cp::cp1252ToUtf8(file->cause());
        }
        return out;
    }
    // The margin stays a quarter inch when the pages are fitted.
    if (fit < 1.0) p.translate(m * (1.0 - fit) * printer.resolution(), m * (1.0 - fit) * printer.resolution());
    bool first = true;
    for (int c = 0; c < copiesHere; ++c)
        for (int i : chosen) {
            if (!first) target.newPage();
            first = false;
            pages.paint(p, i, dpi);
        }
    const bool ended = p.end();
    if (file) {
        writer.reset();
        device.reset();
        if (const int e = ended ? file->commit() : (file->ok() ? EIO : file->error())) {
            file->discard();
            out.kind = PrintOutcome::NotWritten;
            out.error = e;
            out.cause = xb::cp::cp1252ToUtf8(xb::writeCause(e));
        }
        return out;
    }
    if (toQueue) {
        if (const printsys::Refusal r = printsys::lastRefusal()) {
            out.kind = PrintOutcome::Refused;
            out.cause = r.detail;
            return out;
        }
    }
    if (!ended) out.kind = PrintOutcome::Failed;
    return out;
}

namespace {
// No printer at all, and what to do about it (UTF-8): the words that the
// launcher's print engine says too.
std::string noPrinter() { return xb::cp::cp1252ToUtf8(printsys::noPrinterWords()); }
std::string installPrinter() { return xb::cp::cp1252ToUtf8(printsys::installPrinterWords()); }
}  // namespace

std::string noPrinterForSetupText() { return noPrinter() + ": " + installPrinter() + " y vuelva a elegirla."; }

std::string printOutcomeText(const PrintOutcome& o, const std::string& notPrinted) {
    auto cause = [&](const std::string& words) { return o.cause.empty() ? words : words + ": " + o.cause; };
    switch (o.kind) {
    case PrintOutcome::Printed: return "";
    case PrintOutcome::NoPrinter: {
        std::string todo = installPrinter();
        todo[0] = 'I';
        return noPrinter() + ": " + xb::cp::cp1252ToUtf8(notPrinted) + ". " + todo +
               " y vuelva a imprimir; la vista previa graba las páginas en un PDF con su botón PDF.";
    }
    case PrintOutcome::Unknown:
        return "La impresora \"" + o.printer + "\" no aceptó el trabajo: " +
               cause("el sistema de impresión no la conoce") + ".";
    case PrintOutcome::NotAccepting:
        return "La impresora \"" + o.printer + "\" no aceptó el trabajo: " + cause("no está aceptando trabajos") +
               ".";
    case PrintOutcome::Refused:
        return "La impresora \"" + o.printer + "\" no aceptó el trabajo: " +
               cause("el sistema de impresión lo rechazó") + ".";
    case PrintOutcome::NoPages:
        return "Las páginas indicadas no están en el listado, que tiene " + o.cause +
               " página(s): no se imprimió nada.";
    case PrintOutcome::Failed:
        return "No se pudo imprimir en \"" + o.printer + "\".";
    case PrintOutcome::NotWritten:
        // In the words of every output: the folder, the room left, what
        // stays of an earlier file, what to do.
        return xb::cp::cp1252ToUtf8(xb::outputNotWritten("PDF", o.printer, o.error, xb::cp::utf8To1252(o.cause),
                                                         xb::earlierKept(o.printer, "archivo"),
                                                         "vuelva a imprimirlo")) +
               ".";
    }
    return "";
}

std::vector<std::pair<int, int>> pageList(const std::string& text) {
    std::string t;
    for (char ch : text)
        if (ch != ' ' && ch != '\t') t += ch;
    std::vector<std::pair<int, int>> out;
    std::size_t at = 0;
    // A page number: 1 to 99999.
    auto number = [&](int& n) {
        const std::size_t from = at;
        n = 0;
        while (at < t.size() && at - from < 5 && t[at] >= '0' && t[at] <= '9') n = n * 10 + (t[at++] - '0');
        return at > from && n > 0 && !(at < t.size() && t[at] >= '0' && t[at] <= '9');
    };
    for (;;) {
        int first = 0, last = 0;
        if (!number(first)) return {};
        last = first;
        if (at < t.size() && t[at] == '-') {
            ++at;
            if (!number(last) || last < first) return {};
        }
        out.emplace_back(first, last);
        if (at == t.size()) return out;
        if (t[at++] != ',') return {};
    }
}

std::string pageListRefusal(const std::string& text) {
    return "\"" + text +
           "\" no es una lista de páginas: escriba los números de página separados por comas, y la primera y la "
           "última de un tramo unidas por un guion (por ejemplo 1,3,5-7).";
}

}  // namespace kit::detail
