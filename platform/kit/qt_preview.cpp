// The preview windows of the Qt back end.
#include "platform/kit/qt_preview.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "platform/kit/qt_common.h"
#include "platform/kit/qt_print.h"
#include "platform/xbase/files.h"

namespace kit::detail {

namespace {

// ---------------------------------------------------------------------------
// Preview windows: the modal preview of a print job (PRINTEND) and the
// preview that stays open (kit::PreviewWindow) share one pane that pages
// through the pages, zooms, prints and exports them.

class PreviewPane : public QWidget {
public:
    PreviewPane(QWidget* parent, const PageSource& pages, std::string title, QPrinter& printer,
                const PreviewOptions& o, std::function<void()> close)
        : QWidget(parent), pages_(pages), title_(std::move(title)), printer_(printer) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout;
        // Each button has an access key of its own (Alt + the underlined
        // letter presses it). `name` is what the button is found by; it
        // stays when its caption's access key is another letter. Whatever a
        // button opens over the preview (Qt's print and file dialogs, a box)
        // gives the keyboard back to the preview when it closes.
        auto add = [&](const char* name, auto fn, const char* caption = nullptr) {
            auto* b = new PushButton(QString::fromUtf8(caption ? caption : name), this);
            b->setObjectName(QString::fromUtf8(name));
            connect(b, &QPushButton::clicked, this, [this, fn] {
                GiveBackFocus giveBack(window());
                guarded(fn);
            });
            bar->addWidget(b);
            return b;
        };
        if (o.navigation) {
            add("&Primera", [this] { show(0); });
            add("&Anterior", [this] { show(page_ - 1); });
            add("&Siguiente", [this] { show(page_ + 1); }, "Si&guiente");
            add("&Última", [this] { show(pages_.pageCount() - 1); }, "Últi&ma");
        }
        if (o.zoom)
            add("&Zoom", [this] {
                dpi_ = dpi_ < 100 ? 110 : dpi_ < 140 ? 150 : 80;
                show(page_);
            });
        if (o.printSetup) add("&Impresora", [this] { setup(); }, "Imp&resora");
        if (o.print) add("&Imprimir", [this] { print(!printSetupButton_); });
        printSetupButton_ = o.printSetup;
        notPrinted_ = o.notPrinted;
        if (o.exportPdf) add("&PDF", [this] { pdf(); }, "P&DF");
        if (o.close) add("&Salir", [close = std::move(close)] { close(); });
        info_ = new QLabel(this);
        bar->addStretch();
        bar->addWidget(info_);
        v->addLayout(bar);
        scroll_ = new QScrollArea(this);
        scroll_->setBackgroundRole(QPalette::Dark);
        image_ = new QLabel;
        image_->setObjectName("page");
        scroll_->setWidget(image_);
        scroll_->setAlignment(Qt::AlignHCenter);
        v->addWidget(scroll_);
        // The page keys, wherever the focus is in the window: PgDn and PgUp
        // scroll through the page and, once its bottom (top) is shown, turn
        // to the next page's top (the previous page's bottom); Ctrl+Home goes
        // to the first page's top, Ctrl+End to the last page's end.
        auto key = [this](QKeySequence k, auto fn) {
            auto* s = new QShortcut(k, this);
            connect(s, &QShortcut::activated, this, [fn] { guarded(fn); });
        };
        key(QKeySequence(Qt::Key_PageDown), [this] { turn(1); });
        key(QKeySequence(Qt::Key_PageUp), [this] { turn(-1); });
        key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showAt(0, false); });
        key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showAt(pages_.pageCount() - 1, true); });
        show(0);
    }

    // The window size that shows a whole page width at the first zoom.
    QSize wanted() const {
        QRect avail = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                    : QRect(0, 0, 1280, 1000);
        return {std::min(avail.width(), static_cast<int>(pages_.pageWidthIn() * dpi_) + 60),
                std::min(avail.height(), static_cast<int>(pages_.pageHeightIn() * dpi_) + 100)};
    }
    int page() const { return page_ + 1; }
    std::function<void(int)> onPage;

    void show(int p) {
        int n = std::max(1, pages_.pageCount());
        page_ = std::clamp(p, 0, n - 1);
        QImage img(static_cast<int>(pages_.pageWidthIn() * dpi_), static_cast<int>(pages_.pageHeightIn() * dpi_),
                   QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter painter(&img);
            painter.setRenderHint(QPainter::TextAntialiasing);
            if (page_ < pages_.pageCount()) pages_.paint(painter, page_, dpi_);
            painter.setPen(Qt::gray);
            painter.drawRect(img.rect().adjusted(0, 0, -1, -1));
        }
        image_->setPixmap(QPixmap::fromImage(img));
        image_->resize(img.size());
        info_->setText(QString("Pagina %1 de %2").arg(page_ + 1).arg(n));
        if (onPage) onPage(page_ + 1);
    }

private:
    // PgDn (1) or PgUp (-1).
    void turn(int dir) {
        QScrollBar* v = scroll_->verticalScrollBar();
        if (dir > 0 ? v->value() < v->maximum() : v->value() > v->minimum()) {
            v->triggerAction(dir > 0 ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
            return;
        }
        const int to = page_ + dir;
        if (to >= 0 && to < pages_.pageCount()) showAt(to, dir < 0);
    }
    // Shows page `p` (0-based) from its top, or with its bottom shown.
    void showAt(int p, bool bottom) {
        show(p);
        QScrollBar* v = scroll_->verticalScrollBar();
        v->setValue(bottom ? v->maximum() : v->minimum());
    }

    // With a print set-up button, "&Imprimir" prints on the printer chosen
    // last (and on the paper chosen there); without one it asks first.
    void print(bool ask) {
        if (tellNoPrinterToPrint(this, notPrinted_)) return;
        preparePrinter(printer_, pages_, title_);
        if (ask) {
            QPrintDialog dlg(&printer_, this);
            dlg.setWindowTitle(q("Imprimir - " + title_));
            dlg.setOption(QAbstractPrintDialog::PrintCurrentPage);
            dlg.setMinMax(1, std::max(1, pages_.pageCount()));
            prepareDialog(dlg, title_);
            if (!execKeepingPaper(dlg, printer_)) return;
        } else if (setupLayout_) {
            printer_.setPageLayout(*setupLayout_);
        }
        printAndTell(this, printer_, pages_, title_, page_ + 1, notPrinted_);
    }
    // "Imp&resora": the choice of the printer that "&Imprimir" prints on, in
    // Qt's print dialog; nothing prints. With no printer there is nothing to
    // choose, and the person is told only that there is none.
    void setup() {
        if (tellNoPrinter(this, noPrinterForSetupText())) return;
        preparePrinter(printer_, pages_, title_);
        QPrintDialog dlg(&printer_, this);
        prepareSetupDialog(dlg, title_);
        bool paperChanged = false;
        if (!execKeepingPaper(dlg, printer_, &paperChanged)) return;
        if (paperChanged) setupLayout_ = printer_.pageLayout();
        else setupLayout_.reset();
    }
    void pdf() {
        QString f = QFileDialog::getSaveFileName(
            this, "PDF", QString::fromStdString(xb::outputFolder()) + "/" + q(jobFileName(title_)) + ".pdf",
            "PDF (*.pdf)");
        if (f.isEmpty()) return;
        std::string err;
        // The box names the file as the person chose it; the preview stays.
        if (!writePdf(pages_, title_, f.toStdString(), &err, c(f))) QMessageBox::warning(this, "PDF", q(err));
    }

    const PageSource& pages_;
    std::string title_;
    QPrinter& printer_;
    QScrollArea* scroll_;
    QLabel* image_;
    QLabel* info_;
    int page_ = 0;
    double dpi_ = 110;
    bool printSetupButton_ = false;
    std::string notPrinted_;                 // said when no printer printed the pages
    std::optional<QPageLayout> setupLayout_;  // the paper chosen with "Imp&resora", when one was
};

// The modal preview of a print job.
class Preview : public QDialog {
public:
    Preview(PrintJob& job, QPrinter& printer) : pages_(job) {
        setWindowTitle(q("Vista Previa - " + job.title));
        PreviewOptions o;
        o.printSetup = false;
        auto* v = new QVBoxLayout(this);
        auto* pane = new PreviewPane(this, pages_, job.title, printer, o, [this] { accept(); });
        v->addWidget(pane);
        resize(pane->wanted());
    }

private:
    JobPages pages_;
};

// A preview that stays open: a top-level window of its own. The user's close
// (its close box or "&Salir") tells the model; a close by the program does not.
class OpenPreview : public QWidget {
public:
    OpenPreview(PreviewWindow& model, QPrinter& printer) : model_(&model) {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(q(model.title()));
        auto* v = new QVBoxLayout(this);
        pane_ = new PreviewPane(this, model.pages(), model.title(), printer, model.options(), [this] { close(); });
        pane_->onPage = [this](int n) {
            if (model_) model_->setPageShown(n);
        };
        v->addWidget(pane_);
        resize(pane_->wanted());
    }
    // The model goes (or closes it itself): it is told nothing more.
    void detach() {
        model_ = nullptr;
        pane_->onPage = nullptr;
    }

protected:
    // Escape closes it, as it closes a dialog.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && !(e->modifiers() & ~Qt::KeypadModifier)) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (model_) guarded([this] { model_->closedByUser(); });
        detach();
        QWidget::closeEvent(e);
    }

private:
    PreviewWindow* model_;
    PreviewPane* pane_;
};

class OpenPreviewPeer final : public PreviewPeer {
public:
    explicit OpenPreviewPeer(OpenPreview* w) : w_(w) {}
    ~OpenPreviewPeer() override { close(); }
    void close() override {
        if (w_.isNull() || !QCoreApplication::instance()) return;
        w_->detach();
        w_->close();
        w_ = nullptr;
    }

private:
    QPointer<OpenPreview> w_;
};

}  // namespace

void runPreview(PrintJob& job, QPrinter& printer) {
    GiveBackFocus giveBack;
    Preview p(job, printer);
    p.exec();
}

std::unique_ptr<PreviewPeer> showOpenPreview(PreviewWindow& w, QPrinter& printer) {
    auto* win = new OpenPreview(w, printer);
    win->show();
    win->raise();
    win->activateWindow();
    return std::make_unique<OpenPreviewPeer>(win);
}

}  // namespace kit::detail
