// Printing from the Qt back end: the print dialog that keeps a job's paper,
// the word that there is no printer, and the pages sent to the printer with
// a word when they did not go out.
#pragma once

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <string>

#include "platform/kit/printjob.h"

namespace kit::detail {

// Runs Qt's print dialog so that the job's paper stays unless the person
// changed it there, and reads its list of pages ("Páginas").
bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer);
// Gives the dialog's choice of a list of pages its Spanish word.
void labelPageList(QPrintDialog& dlg);
// True, after a box that says so, when no printer is there to print on: the
// box says `words`, or that the listing was not printed.
bool tellNoPrinter(QWidget* parent, const std::string& words);
bool tellNoPrinter(QWidget* parent);
void printAndTell(QWidget* parent, QPrinter& printer, const PageSource& pages, const std::string& title,
                  int currentPage);

}  // namespace kit::detail
