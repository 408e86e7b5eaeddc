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
// changed it there (`paperChanged`, when given, tells which), and reads its
// list of pages ("Páginas").
bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer, bool* paperChanged = nullptr);
// Gives the dialog's words that Qt leaves in English (the choice of a list
// of pages, printing on both sides) their Spanish.
void labelPageList(QPrintDialog& dlg);
// Readies a print dialog for the job titled `title` (CP1252): its Spanish
// words, and the job's file in the output folder offered for printing to a
// file.
void prepareDialog(QPrintDialog& dlg, const std::string& title);
// The same for the printer set-up, which prints nothing: titled
// "Impresora", no pages to choose, its button "&Aceptar".
void prepareSetupDialog(QPrintDialog& dlg, const std::string& title);
// True, after a box that says so, when no printer is there to print on: the
// box says `words` (UTF-8), or that `notPrinted` (CP1252) was not printed.
bool tellNoPrinter(QWidget* parent, const std::string& words);
bool tellNoPrinterToPrint(QWidget* parent, const std::string& notPrinted = PreviewOptions{}.notPrinted);
void printAndTell(QWidget* parent, QPrinter& printer, const PageSource& pages, const std::string& title,
                  int currentPage, const std::string& notPrinted = PreviewOptions{}.notPrinted);

}  // namespace kit::detail
