// Printing from the Qt back end.
#include "platform/kit/qt_print.h"

#include <QMessageBox>
#include <QPushButton>

namespace kit::detail {

// Runs Qt's print dialog for a job. Accepted, the dialog puts the queue's
// own paper and orientation on the printer unless the person changed them on
// its properties page, so the job's paper stays unless the person did.
bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer) {
    const QPageSize paper = printer.pageLayout().pageSize();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    bool changed = false;
    if (auto* b = dlg.findChild<QPushButton*>("properties"))
        QObject::connect(b, &QPushButton::clicked, &dlg, [&changed] { changed = true; });
    if (dlg.exec() != QDialog::Accepted) return false;
    if (!changed) {
        printer.setPageSize(paper);
        printer.setPageOrientation(orientation);
    }
    return true;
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
