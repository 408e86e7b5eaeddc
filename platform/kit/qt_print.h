// Printing from the Qt back end: the print dialog that keeps a job's paper,
// and the pages sent to the printer with a word when they did not go out.
#pragma once

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <string>

#include "platform/kit/printjob.h"

namespace kit::detail {

bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer);
void printAndTell(QWidget* parent, QPrinter& printer, const PageSource& pages, const std::string& title,
                  int currentPage);

}  // namespace kit::detail
