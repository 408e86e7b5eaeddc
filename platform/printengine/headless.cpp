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
    int cause = 0;
    if (!writePdf(doc, pdfPath, error, "crpe32", &cause)) {
        error = "No se pudo grabar el archivo PDF " + xb::cp::hostTo1252(pdfPath) + ": " +
                (cause ? xb::writeCause(cause) : error) + ".";
        return false;
    }
    // in UTF-8, like the runner's dumps; written whole
    if (std::string why; int e = xb::writeWholeFile(textPath, xb::cp::cp1252ToUtf8(dumpText(doc)), &why)) {
        // a cause in the person's words; what stands in the file's place
        // (a pipe, a device) as the writer tells it
        const std::string said = why.empty() || why == std::strerror(e) ? xb::writeCause(e) : why;
        error = "No se pudo grabar el archivo " + xb::cp::hostTo1252(textPath) + ": " + said + ".";
        return false;
    }
    return true;
}

}  // namespace pe
