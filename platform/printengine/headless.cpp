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
    if (!writePdf(doc, pdfPath, error)) {
        error = "cannot write " + xb::cp::hostTo1252(pdfPath) + (error.empty() ? "" : ": " + error);
        return false;
    }
    // in UTF-8, like the runner's dumps; written whole
    if (std::string why; xb::writeWholeFile(textPath, xb::cp::cp1252ToUtf8(dumpText(doc)), &why) != 0) {
        error = "cannot write " + xb::cp::hostTo1252(textPath) + ": " + why;
        return false;
    }
    return true;
}

}  // namespace pe
