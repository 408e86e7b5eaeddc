/*
 * Shows a job's pages in a Qt window of the engine's own. A PreviewWindow puts a bar of the
 * buttons that the job's WindowOptions turn on above a scroll area. The scroll area holds a
 * PageView, which paints one page at a time with paintPage at the zoom chosen. The window, the
 * view and the button handlers share one Document through a shared pointer and only read it.
 * openQtPreview builds and shows the window and returns a QtPreview that watches it through a
 * QPointer, because the window deletes itself when closed.
 */
#include "platform/printengine/preview.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>

#include "platform/printengine/paint.h"
#include "platform/printsys/printsys.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/wholefile.h"

namespace pe {
namespace {

// A text of the engine's (code page 1252) for a box.
QString words(const std::string& cp1252) { return QString::fromUtf8(xb::cp::cp1252ToUtf8(cp1252)); }

// A sentence's words with their first letter capital.
std::string capitalized(std::string s) {
    // Only an ASCII letter a to z at the start changes, so "instale" becomes "Instale" and a first
    // byte outside that range is left as it is.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// One page drawn at a zoom factor.
class PageView : public QWidget {
public:
    // The widget takes its size at once, so the scroll area knows the page's extent before the
    // first paint.
    explicit PageView(std::shared_ptr<const Document> doc) : doc_(std::move(doc)) { resizeToZoom(); }

    void setPage(int i) {
        page_ = i;
        update();
    }
    void setZoom(double z) {
        zoom_ = z;
        resizeToZoom();
        update();
    }
    // Device pixels per millimetre follow both the screen and the zoom: at 96 dpi and zoom 1 this
    // is 96 / 25.4, about 3.78, so a 215.9 mm wide page is about 816 pixels wide.
    double pxPerMm() const { return logicalDpiX() / 25.4 * zoom_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // A page number outside the document leaves a plain white page, as happens when the
        // document has no pages.
        if (page_ >= 0 && page_ < static_cast<int>(doc_->pages.size()))
            paintPage(p, doc_->pages[static_cast<std::size_t>(page_)], pxPerMm());
    }

private:
    void resizeToZoom() {
        // The size is truncated to whole pixels and is computed again on each zoom change, so the
        // scroll area's scroll bars follow the zoom.
        setFixedSize(static_cast<int>(doc_->width * pxPerMm()), static_cast<int>(doc_->height * pxPerMm()));
    }
    std::shared_ptr<const Document> doc_;
    int page_ = 0;
    double zoom_ = 1.0;
};

class PreviewWindow : public QWidget {
public:
    PreviewWindow(std::shared_ptr<const Document> doc, const WindowPlacement& where,
                  const WindowOptions& o)
        : doc_(std::move(doc)) {
        // The window deletes itself when closed, which sets the QPointer held by QtPreview to
        // null. Closing it does not quit the host's event loop, even when it is the last window.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(QString::fromUtf8(xb::cp::cp1252ToUtf8(where.title)));
        auto* v = new QVBoxLayout(this);
        auto* bar = new QHBoxLayout();
        v->addLayout(bar);
        view_ = new PageView(doc_);
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(view_);
        scroll->setAlignment(Qt::AlignHCenter);
        scroll->setBackgroundRole(QPalette::Dark);
        v->addWidget(scroll, 1);

        // Each button is connected with the window as context, so its handler is disconnected when
        // the window is deleted.
        auto button = [&](const char* text, auto fn) {
            auto* b = new QPushButton(QString::fromUtf8(text), this);
            connect(b, &QPushButton::clicked, this, fn);
            bar->addWidget(b);
            return b;
        };
        if (o.hasNavigationControls) {
            button("|<", [this] { showPage(0); });
            button("<", [this] { showPage(page_ - 1); });
            pageLabel_ = new QLabel(this);
            bar->addWidget(pageLabel_);
            button(">", [this] { showPage(page_ + 1); });
            button(">|", [this] { showPage(static_cast<int>(doc_->pages.size()) - 1); });
        }
        if (o.hasZoomControl) {
            auto* zoom = new QComboBox(this);
            for (int z : {50, 75, 100, 125, 150, 200}) zoom->addItem(QString::number(z) + "%", z);
            // Index 2 is the 100% entry, which matches the view's starting zoom of 1.0.
            zoom->setCurrentIndex(2);
            connect(zoom, &QComboBox::currentIndexChanged, this,
                    [this, zoom](int i) { view_->setZoom(zoom->itemData(i).toInt() / 100.0); });
            bar->addWidget(zoom);
        }
        if (o.hasPrintButton) button("Print", [this] { print(false); });
        if (o.hasPrintSetupButton) button("Print Setup", [this] { print(true); });
        if (o.hasExportButton) button("Export", [this] { exportPdf(); });
        bar->addStretch(1);
        if (o.hasCloseButton) button("Close", [this] { close(); });

        // The job's size is divided by 3, with 1000 by 740 pixels when a size is 0: the large
        // request 3330 by 2210 gives 1110 by 736.
        QSize want(where.width > 0 ? where.width / 3 : 1000, where.height > 0 ? where.height / 3 : 740);
        // Without a screen the size is left unbounded; with one, the window is kept within the
        // space the screen has free.
        if (QScreen* s = screen()) want = want.boundedTo(s->availableSize());
        resize(want);
        showPage(0);
    }

    int page() const { return page_ + 1; }

private:
    void showPage(int i) {
        int n = static_cast<int>(doc_->pages.size());
        // Out-of-range requests stop at the ends: in a 5-page document, "<" on the first page
        // stays on page 0 and ">|" goes to 4. With no pages the index is 0.
        page_ = std::clamp(i, 0, std::max(0, n - 1));
        view_->setPage(page_);
        if (pageLabel_) pageLabel_->setText(QString("%1 / %2").arg(page_ + 1).arg(n));
    }
    void print(bool setup) {
        // With no printer Qt's print dialog offers nothing but a PDF file in
        // the home folder: the person is told instead.
        if (setup && QPrinterInfo::availablePrinterNames().isEmpty()) {
            QMessageBox::warning(this, windowTitle(),
                                 words(printsys::noPrinterWords() + ": " + printsys::installPrinterWords() +
                                       " y vuelva a elegirla."));
            return;
        }
        // The set-up dialog only lets the person back out: when it is not accepted, nothing is
        // printed.
        if (setup) {
            QPrinter printer(QPrinter::HighResolution);
            QPrintDialog dlg(&printer, this);
            if (dlg.exec() != QDialog::Accepted) return;
        }
        bool noPrinter = false;
        std::string error;
        if (!printDocument(*doc_, 1, noPrinter, error))
            QMessageBox::warning(this, windowTitle(),
                                 words(noPrinter ? printsys::noPrinterWords() + ": el informe no se imprimi\xF3. " +
                                                       capitalized(printsys::installPrinterWords()) +
                                                       " y vuelva a imprimir, o guarde las p\xE1ginas en un PDF "
                                                       "con el bot\xF3n Export."
                                                 : error + "."));
    }
    void exportPdf() {
        QString f = QFileDialog::getSaveFileName(this, "Export", QString(), "PDF (*.pdf)");
        if (f.isEmpty()) return;
        std::string error;
        // The box names the file as the person chose it; the preview stays.
        int why = 0;
        // When writePdf gives no errno, EIO is passed on to the message instead. The earlier file
        // is said to be kept, because a failed writePdf leaves it as it was.
        if (!writePdf(*doc_, f.toStdString(), error, "crpe32", &why))
            QMessageBox::warning(this, "PDF",
                                 QString::fromUtf8(xb::cp::cp1252ToUtf8(
                                     xb::outputNotWritten("PDF", f.toStdString(), why ? why : EIO, error,
                                                          xb::earlierKept(f.toStdString(), "archivo"),
                                                          "vuelva a exportarlo") +
                                     ".")));
    }

    std::shared_ptr<const Document> doc_;
    PageView* view_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    int page_ = 0;
};

class QtPreview : public PreviewSurface {
public:
    explicit QtPreview(PreviewWindow* w) : w_(w) {}
    // Dropping the surface closes the window, as the job does when it is closed.
    ~QtPreview() override { close(); }
    // Once the window has deleted itself the pointer is null, so the preview counts as closed; a
    // window that still exists but is hidden also counts as closed.
    bool isOpen() const override { return !w_.isNull() && w_->isVisible(); }
    void close() override {
        if (!w_.isNull()) w_->close();
    }
    int pageShown() const override { return w_.isNull() ? 0 : w_->page(); }

private:
    QPointer<PreviewWindow> w_;
};

}  // namespace

std::unique_ptr<PreviewSurface> openQtPreview(std::shared_ptr<const Document> doc,
                                              const WindowPlacement& where,
                                              const WindowOptions& options) {
    auto* w = new PreviewWindow(std::move(doc), where, options);
    // show is called through QWidget explicitly. raise and activateWindow then bring the new
    // window in front of the program's own windows.
    w->QWidget::show();
    w->raise();
    w->activateWindow();
    return std::make_unique<QtPreview>(w);
}

}  // namespace pe
