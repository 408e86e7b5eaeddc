// Painting a job's pages with Qt: onto a widget (the preview), a printer or
// a PDF file. Needs a QGuiApplication (see ensureGuiApp).
#pragma once

#include <string>

#include "platform/printengine/pages.h"

class QPainter;

namespace xb {
class WholeFile;
}

namespace pe {

// Makes sure a QGuiApplication exists in the process: the host's when it
// made one, else one of the engine's own on Qt's offscreen platform (no
// windows, only files and printers). False when the process holds a Qt
// application that cannot paint (a QCoreApplication).
bool ensureGuiApp();
// Whether a person runs the program (a widget application, on a display or
// not): its jobs for the printer go to the system's printer. Unattended
// runs (the GUI kit's scripted back end) keep them as files.
bool attended();
// Whether windows can be shown (a widget application on a real display).
bool canShowWindows();

// Paints one page; the painter's coordinates are device pixels, `pxPerMm`
// device pixels per millimetre, the page's corner at the painter's origin.
void paintPage(QPainter& p, const Page& page, double pxPerMm);

// Writes the document as a PDF file (host path), written beside it, every
// byte checked and synced, and put in place whole; `creator` goes into the
// file's metadata. On failure returns false, says why in `error` (the
// cause, without the file's name: the caller names the file as its reader
// knows it, with xb::notWritten; a write that failed is told in the
// person's words, code page 1252) and, when asked, gives the errno of the
// cause in `cause`; the earlier file of that name is then as it was and no
// temporary file is left.
bool writePdf(const Document& doc, const std::string& hostPath, std::string& error,
              const std::string& creator = "crpe32", int* cause = nullptr);

// The same into `out`, finished (every byte checked and synced) but not put
// in place: the caller commits it with the files that go in place together
// with it (the job's PDF and its text dump). On failure `out` is discarded.
bool writePdf(const Document& doc, xb::WholeFile& out, std::string& error, const std::string& creator = "crpe32",
              int* cause = nullptr);

// Prints the document on the system's default printer. Returns false with
// `noPrinter` true when the system has no printer, false with `error` when
// printing failed or the printer did not accept the job (naming it and the
// cause).
bool printDocument(const Document& doc, int copies, bool& noPrinter, std::string& error);

}  // namespace pe
