#include "platform/printengine/headless.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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
    // The PDF and its text dump (in UTF-8, like the runner's dumps) are one
    // output: both are finished beside their files, and put in place only
    // when both are whole. A file that cannot be written is told in the
    // person's words (the launcher shows the text in its box), as every
    // output is: the file and its folder, the cause, the room left, what
    // stays of an earlier job of that name and what to do.
    const auto notWritten = [&](const char* kind, const std::string& path, int e, const std::string& cause) {
        std::error_code ec;
        const bool earlier = std::filesystem::exists(pdfPath, ec) || std::filesystem::exists(textPath, ec);
        error = xb::outputNotWritten(kind, path, e ? e : EIO, cause,
                                     earlier ? "el informe que ya hab\xED" "a con ese nombre (su PDF y su texto) "
                                               "qued\xF3 como estaba"
                                             : "no qued\xF3 ning\xFAn informe con ese nombre") +
                ".";
        return false;
    };
    xb::WholeFile pdf(pdfPath);
    int why = 0;
    if (!writePdf(doc, pdf, error, "crpe32", &why)) return notWritten("PDF", pdfPath, why, error);
    xb::WholeFile text(textPath);
    if (!text.ok()) return notWritten("de texto", textPath, text.error(), text.cause());
    text.write(xb::cp::cp1252ToUtf8(dumpText(doc)));
    if (text.finish() != 0) return notWritten("de texto", textPath, text.error(), text.cause());
    if (const int e = pdf.commit()) return notWritten("PDF", pdfPath, e, xb::writeCause(e));
    if (const int e = text.commit()) return notWritten("de texto", textPath, e, xb::writeCause(e));
    return true;
}

}  // namespace pe
