// Printing from the Qt back end.
#include "platform/kit/qt_print.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

namespace kit::detail {

// The choice of a list of pages is given the program's word, "Páginas",
// whatever Qt's own texts call it (some leave it "Pages" beside "Páginas
// desde" and the rest).
void labelPageList(QPrintDialog& dlg) {
    if (auto* pages = dlg.findChild<QRadioButton*>("pagesRadioButton")) pages->setText(QString::fromUtf8("Páginas"));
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
bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer) {
    labelPageList(dlg);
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

bool tellNoPrinter(QWidget* parent) {
    PrintOutcome none;
    none.kind = PrintOutcome::NoPrinter;
    return tellNoPrinter(parent, printOutcomeText(none));
}

// Prints pages on the printer chosen and tells the person when they did not
// go out (a refusal, no printer, no page in the range).
void printAndTell(QWidget* parent, QPrinter& printer, const PageSource& pages, const std::string& title,
                  int currentPage) {
    const PrintOutcome o = printPages(printer, pages, title, currentPage);
    if (o.kind != PrintOutcome::Printed)
        QMessageBox::warning(parent, QString::fromUtf8("Impresión"), QString::fromStdString(printOutcomeText(o)));
}

}  // namespace kit::detail
