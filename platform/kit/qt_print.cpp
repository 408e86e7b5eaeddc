// Printing from the Qt back end.
#include "platform/kit/qt_print.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "platform/kit/qt_common.h"
#include "platform/xbase/files.h"

namespace kit::detail {

namespace {

// Puts the file that printing to a file offers, once the dialog has filled
// in its own (on every show).
class OfferFile final : public QObject {
public:
    OfferFile(QPrintDialog& dlg, QString file) : QObject(&dlg), file_(std::move(file)) { dlg.installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o == parent()) {
            auto* dlg = static_cast<QPrintDialog*>(o);
            auto* name = dlg->findChild<QLineEdit*>("filename");
            if (name && dlg->printer()->outputFileName().isEmpty()) name->setText(file_);
        }
        return false;
    }

private:
    QString file_;
};

}  // namespace

// The choice of a list of pages is given the program's word, "Páginas",
// whatever Qt's own texts call it (some leave it "Pages" beside "Páginas
// desde" and the rest), and so are the options that Qt's Spanish texts leave
// in English (printing on both sides).
void labelPageList(QPrintDialog& dlg) {
    if (auto* pages = dlg.findChild<QRadioButton*>("pagesRadioButton")) pages->setText(QString::fromUtf8("Páginas"));
    if (auto* duplex = dlg.findChild<QGroupBox*>("duplex")) duplex->setTitle(QString::fromUtf8("Impresión a doble cara"));
    const std::pair<const char*, const char*> options[] = {
        {"noDuplex", "Desactivada"},
        {"duplexLong", "Encuadernado por el lado largo"},
        {"duplexShort", "Encuadernado por el lado corto"},
    };
    for (const auto& [name, words] : options)
        if (auto* b = dlg.findChild<QRadioButton*>(name)) b->setText(QString::fromUtf8(words));
}

void prepareDialog(QPrintDialog& dlg, const std::string& title) {
    labelPageList(dlg);
    // Printing to a file offers the job's name in the output folder (Qt's
    // own offer pastes the job's title, a path of the system's at times,
    // under the home folder).
    new OfferFile(dlg, QString::fromStdString(xb::outputFolder()) + "/" + q(jobFileName(title)) + ".pdf");
}

void prepareSetupDialog(QPrintDialog& dlg, const std::string& title) {
    dlg.setWindowTitle(QString::fromUtf8("Impresora"));
    // Nothing prints here: no pages to choose, and the dialog's own button
    // accepts the choice instead of printing.
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    prepareDialog(dlg, title);
    if (auto* buttons = dlg.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QString::fromUtf8("&Aceptar"));
}

// Runs Qt's print dialog for a job. Accepted, the dialog puts the queue's
// own paper and orientation on the printer unless the person changed them on
// its properties page, so the job's paper stays unless the person did.
//
// Qt's own check of the list of pages ("Páginas") refuses every list (it
// looks at the printer's pages before it has put the list there), so the
// list is read here: one that is not a list is refused with a box and the
// dialog stays open; a list is put on the printer once the dialog has
// accepted as for all pages.
bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer, bool* paperChanged) {
    const QPageSize paper = printer.pageLayout().pageSize();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    bool changed = false;
    if (auto* b = dlg.findChild<QPushButton*>("properties"))
        QObject::connect(b, &QPushButton::clicked, &dlg, [&changed] { changed = true; });
    QPageRanges listed;
    auto* buttons = dlg.findChild<QDialogButtonBox*>();
    auto* pages = dlg.findChild<QRadioButton*>("pagesRadioButton");
    auto* list = dlg.findChild<QLineEdit*>("pagesLineEdit");
    auto* all = dlg.findChild<QRadioButton*>("printAll");
    if (buttons && pages && list && all) {
        QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dlg, nullptr);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
            listed = QPageRanges();
            if (pages->isChecked()) {
                for (const auto& [first, last] : pageList(list->text().toStdString()))
                    listed.addRange(first, last);
                if (listed.isEmpty()) {
                    QMessageBox::warning(&dlg, QString::fromUtf8("Páginas"),
                                         QString::fromStdString(pageListRefusal(list->text().toStdString())));
                    list->setFocus();
                    return;
                }
                all->setChecked(true);
            }
            dlg.accept();
            // Refused for another cause: the list stays chosen.
            if (dlg.result() != QDialog::Accepted && !listed.isEmpty()) pages->setChecked(true);
        });
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    if (paperChanged) *paperChanged = changed;
    if (!listed.isEmpty()) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setPageRanges(listed);
    }
    if (!changed) {
        printer.setPageSize(paper);
        printer.setPageOrientation(orientation);
    }
    return true;
}

// With no printer at all (none installed, or no print system answering) Qt's
// print dialog offers nothing but a PDF file named after the job in the home
// folder, and would write it at a press of its button: the person is told
// instead (`words`, UTF-8) and the dialog does not open.
bool tellNoPrinter(QWidget* parent, const std::string& words) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) return false;
    QMessageBox::warning(parent, QString::fromUtf8("Impresión"), QString::fromStdString(words));
    return true;
}

bool tellNoPrinterToPrint(QWidget* parent, const std::string& notPrinted) {
    PrintOutcome none;
    none.kind = PrintOutcome::NoPrinter;
    return tellNoPrinter(parent, printOutcomeText(none, notPrinted));
}

// Prints pages on the printer chosen and tells the person when they did not
// go out (a refusal, no printer, no page in the range).
void printAndTell(QWidget* parent, QPrinter& printer, const PageSource& pages, const std::string& title,
                  int currentPage, const std::string& notPrinted) {
    const PrintOutcome o = printPages(printer, pages, title, currentPage);
    if (o.kind != PrintOutcome::Printed)
        QMessageBox::warning(parent, QString::fromUtf8("Impresión"),
                             QString::fromStdString(printOutcomeText(o, notPrinted)));
}

}  // namespace kit::detail
