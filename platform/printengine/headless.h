// Output of the engine when no window can be shown (the headless runs of the
// programs): a job's pages are saved as a PDF and a text dump (dump.h) in the
// output folder, REPORTES_OUT (default: the current folder), named after the
// template: "<TEMPLATE>.pdf" and "<TEMPLATE>.txt". A preview then still
// opens in the host's window when the host shows one (host_preview.h), and
// names these files.
#pragma once

#include <string>

#include "platform/printengine/pages.h"

namespace pe {

// The output folder (host path, no trailing slash): the run's own
// (xb::outputFolder).
std::string outputFolder();

// Writes "<base>.pdf" and "<base>.txt" into the output folder, made first
// when it does not exist yet (xb::makeOutputFolder); returns false
// with `error` when either cannot be written. The paths written go to
// pdfPath and textPath.
bool saveJobFiles(const Document& doc, const std::string& base, std::string& pdfPath,
                  std::string& textPath, std::string& error);

}  // namespace pe
