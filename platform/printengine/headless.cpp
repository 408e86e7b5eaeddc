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
    // The PDF and its text dump (in UTF-8, like the runner's dumps) are one
    // output: both are finished beside their files, and put in place only
    // when both are whole.
    xb::WholeFile pdf(pdfPath);
    if (!writePdf(doc, pdf, error, "crpe32")) {
        error = xb::notWritten(xb::cp::hostTo1252(pdfPath), error, "PDF") + ".";
        return false;
    }
    xb::WholeFile text(textPath);
    const auto textNotWritten = [&](const std::string& cause) {
        error = xb::notWritten(xb::cp::hostTo1252(textPath), cause, "de texto") + ".";
        return false;
    };
    if (!text.ok()) return textNotWritten(text.cause());
    text.write(xb::cp::cp1252ToUtf8(dumpText(doc)));
    if (text.finish() != 0) return textNotWritten(text.cause());
    if (const int e = pdf.commit()) {
        error = xb::notWritten(xb::cp::hostTo1252(pdfPath), xb::writeCause(e), "PDF") + ".";
        return false;
    }
    if (const int e = text.commit()) return textNotWritten(xb::writeCause(e));
    return true;
}

}  // namespace pe
