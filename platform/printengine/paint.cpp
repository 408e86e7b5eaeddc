/*
 * Paints laid-out pages with Qt, and sends a Document to a PDF file or the default printer. Both
 * outputs set a margin-free page layout of the paper's size and go through paintAll, which keeps
 * one painter open, starts a new page between pages and paints each with paintPage at the device's
 * pixels per millimetre. ensureGuiApp must succeed first. The PDF goes through an xb::WholeFile,
 * discarded on failure and committed only by the path overload; printing asks printsys before and
 * after the job is handed over.
 */
#include "platform/printengine/paint.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cerrno>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>
#include <cstring>

#include "platform/printsys/printsys.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/wholefile.h"
#include "platform/xbase/wholefile_qt.h"

namespace pe {

// A running core-only application cannot paint, so the answer is false. Otherwise an offscreen
// QGuiApplication is made and never deleted; its argc and argv are static because Qt needs them
// valid for the application's whole life.
bool ensureGuiApp() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(app) != nullptr;
    // The engine's own application: offscreen, for files and printers only.
    static char name[] = "crpe32";
    static char platformArg[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argvOff[] = {name, platformArg, offscreen, nullptr};
    static int argcOff = 3;
    new QGuiApplication(argcOff, argvOff);
    return true;
}

// True only with a widgets application; the engine's own offscreen QGuiApplication counts as
// unattended.
bool attended() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool canShowWindows() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return false;
    QString p = QGuiApplication::platformName();
    return p != "offscreen" && p != "minimal";
}

namespace {

QString toQt(const std::string& cp1252) { return QString::fromUtf8(xb::cp::cp1252ToUtf8(cp1252)); }

QFont fontOf(const FontSpec& f) {
    QFont q(QString::fromStdString(f.family));
    q.setPointSizeF(f.size);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    return q;
}

}  // namespace

// k is device pixels per millimetre; every coordinate is multiplied by it. Fonts are scaled by k ×
// 25.4 / dpi: on a 600 dpi device with k = 600 / 25.4 the factor is 1, so 10 points stay 10. A
// painter without a device is taken as 72 dpi.
void paintPage(QPainter& p, const Page& page, double k) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Fonts are sized in points of the painter's device; a device of any
    // resolution: scale them from the device's logical dpi.
    const double dpi = p.device() ? p.device()->logicalDpiY() : 72;
    for (const PageItem& it : page.items) {
        switch (it.kind) {
        case PageItem::Kind::Text: {
            QFont f = fontOf(it.font);
            // Point size on the device: k px per mm, 25.4/72 mm per point.
            f.setPointSizeF(it.font.size * (k * 25.4 / dpi));
            p.setFont(f);
            p.setPen(Qt::black);
            QRectF r(it.x * k, it.y * k, it.w * k, it.h * k);
            int flags = Qt::AlignTop;
            flags |= it.align == Align::Right ? Qt::AlignRight
                     : it.align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft;
            flags |= it.lines > 1 ? Qt::TextWordWrap : Qt::TextSingleLine;
            // Trailing spaces are dropped so right and centred texts align on their last visible
            // character. The clip reaches 0.5 mm below the box and cuts what goes further; save
            // and restore keep it off the next items.
            std::string t = it.text;
            while (!t.empty() && t.back() == ' ') t.pop_back();
            p.save();
            p.setClipRect(r.adjusted(0, 0, 0, k * 0.5));
            p.drawText(r, flags, toQt(t));
            p.restore();
            break;
        }
        case PageItem::Kind::Bars:
            for (const auto& [off, w] : it.bars)
                p.fillRect(QRectF((it.x + off) * k, it.y * k, w * k, it.h * k), Qt::black);
            break;
        case PageItem::Kind::Line:
            p.setPen(QPen(Qt::black, it.pen * k));
            p.drawLine(QPointF(it.x * k, it.y * k), QPointF((it.x + it.w) * k, (it.y + it.h) * k));
            break;
        case PageItem::Kind::Frame:
            p.setPen(QPen(Qt::black, it.pen * k));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(it.x * k, it.y * k, it.w * k, it.h * k));
            break;
        }
    }
    p.restore();
}

namespace {

// The document's width and height are the paper as oriented; for landscape the size is given the
// other way round and the Landscape orientation turns it back, so a 279.4 × 215.9 landscape job
// paints 279.4 mm wide.
QPageLayout layoutOf(const Document& doc) {
    double w = doc.landscape ? doc.height : doc.width;
    double h = doc.landscape ? doc.width : doc.height;
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter),
                       doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Paints every page on a paged device already set up.
bool paintAll(QPagedPaintDevice& dev, const Document& doc, double pxPerMm, std::string& error) {
    // New pages start only between pages, so neither end gets a blank page; on failure the painter
    // is ended first, and a failing end() also counts.
    QPainter p;
    if (!p.begin(&dev)) {
        error = "cannot start painting";
        return false;
    }
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        if (i > 0 && !dev.newPage()) {
            error = "cannot start a new page";
            p.end();
            return false;
        }
        paintPage(p, doc.pages[i], pxPerMm);
    }
    return p.end();
}

}  // namespace

// cause takes an errno-style code, 0 on success. When the file never opened, the message is the
// file's own cause text. A painting failure reports the file's error if the file failed, otherwise
// EIO with paintAll's message.
bool writePdf(const Document& doc, xb::WholeFile& out, std::string& error, const std::string& creator, int* cause) {
    if (cause) *cause = 0;
    const auto failed = [&](int e) {
        if (cause) *cause = e;
        error = xb::writeCause(e);
        out.discard();
        return false;
    };
    if (!out.ok()) {
        failed(out.error());
        error = out.cause();  // what stands in the file's place, when it is no file
        return false;
    }
    if (!ensureGuiApp()) {
        error = "no Qt application that can paint";
        out.discard();
        return false;
    }
    {
        xb::WholeFileDevice device(out);
        QPdfWriter w(&device);
        // Must agree with the 600 / 25.4 pixels per millimetre given to paintAll.
        w.setResolution(600);
        w.setTitle(toQt(doc.title));
        w.setCreator(toQt(creator));
        w.setPageLayout(layoutOf(doc));
        if (!paintAll(w, doc, 600 / 25.4, error)) {
            if (!out.ok()) return failed(out.error());
            if (cause) *cause = EIO;
            out.discard();
            return false;
        }
    }
    if (int e = out.finish()) return failed(e);
    return true;
}

// The finished file is committed only here; a commit failure is reported like a write failure.
bool writePdf(const Document& doc, const std::string& hostPath, std::string& error, const std::string& creator,
              int* cause) {
    // Written beside the file, every byte checked, and put in place whole.
    xb::WholeFile out(hostPath);
    if (!writePdf(doc, out, error, creator, cause)) return false;
    if (int e = out.commit()) {
        if (cause) *cause = e;
        error = xb::writeCause(e);
        return false;
    }
    return true;
}

// noPrinter is set only when there is no default printer, with no error text. Fewer than one copy
// prints one. A refusal found after painting is reported instead of the painting result.
bool printDocument(const Document& doc, int copies, bool& noPrinter, std::string& error) {
    noPrinter = false;
    if (!ensureGuiApp()) {
        error = "no Qt application that can paint";
        return false;
    }
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        noPrinter = true;
        return false;
    }
    // The print system is asked before and after the job is handed over:
    // Qt does not look at its answer.
    const std::string name = info.printerName().toStdString();
    // In the person's words, as the runner's kit says it (the scheduler's
    // and the printer's names come in UTF-8).
    auto refused = [&](const printsys::Refusal& r) {
        std::string cause = r.kind == printsys::Refusal::Unknown        ? "el sistema de impresi\xF3n no la conoce"
                            : r.kind == printsys::Refusal::NotAccepting ? "no est\xE1 aceptando trabajos"
                                                                        : "el sistema de impresi\xF3n lo rechaz\xF3";
        if (!r.detail.empty()) cause += " (" + xb::cp::utf8To1252(r.detail) + ")";
        error = "La impresora \"" + xb::cp::utf8To1252(name) + "\" no acept\xF3 el trabajo: " + cause;
        return false;
    };
    if (const printsys::Refusal r = printsys::refusalOf(name)) return refused(r);
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(toQt(doc.title));
    printer.setCopyCount(copies < 1 ? 1 : copies);
    // Full page puts the origin at the paper's corner, where page coordinates start.
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(doc));
    double pxPerMm = printer.resolution() / 25.4;
    printsys::beginHandOver();
    const bool painted = paintAll(printer, doc, pxPerMm, error);
    if (const printsys::Refusal r = printsys::lastRefusal()) return refused(r);
    if (!painted) {
        if (error.empty()) error = "No se pudo imprimir en la impresora \"" + xb::cp::utf8To1252(name) + "\"";
        return false;
    }
    return true;
}

}  // namespace pe
