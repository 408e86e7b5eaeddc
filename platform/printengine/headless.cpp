#include "platform/printengine/headless.h"

#include <cstdlib>
#include <cstring>

#include "platform/printengine/dump.h"
#include "platform/printengine/paint.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/files.h"
#include "platform/xbase/wholefile.h"

namespace pe {

std::string outputFolder() { return xb::outputFolder(); }

bool saveJobFiles(const Document& doc, const std::string& base, std::string& pdfPath,
                  std::string& textPath, std::string& error) {
    // Made when it is not there yet, in windows as in headless runs.
    error = xb::makeOutputFolder();
    if (!error.empty()) return false;
    std::string dir = outputFolder();
    pdfPath = dir + "/" + base + ".pdf";
    textPath = dir + "/" + base + ".txt";
    // A file that cannot be written is told in the person's words (the
    // launcher shows the text in its box), naming the file and the cause.
    if (!writePdf(doc, pdfPath, error, "crpe32")) {
        error = xb::notWritten(xb::cp::hostTo1252(pdfPath), error, "PDF") + ".";
        return false;
    }
    // in UTF-8, like the runner's dumps; written whole
    if (std::string cause; xb::writeWholeFile(textPath, xb::cp::cp1252ToUtf8(dumpText(doc)), nullptr, &cause)) {
        error = xb::notWritten(xb::cp::hostTo1252(textPath), cause, "de texto") + ".";
        return false;
    }
    return true;
}

}  // namespace pe
