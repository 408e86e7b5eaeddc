// Output of the engine when no window can be shown (the headless runs of the
// programs): a job's pages are saved as a PDF and a text dump (dump.h) in the
// output folder, REPORTES_OUT (default: the current folder), named after the
// template: "<TEMPLATE>.pdf" and "<TEMPLATE>.txt".
//
// The preview window then has a stand-in that the host program may provide
// by exporting two C functions (looked up in the process when the preview
// opens):
//   int32_t crpe32_host_preview_open(const char* title, const char* pdfPath,
//                                    const char* textPath);
//       the preview opens; returns an id (not 0);
//   int32_t crpe32_host_preview_is_open(int32_t id);
//       asked on each status check: 1 while the "user" keeps the preview
//       open, 0 once it is closed.
// Without them the stand-in counts as closed at once.
#pragma once

#include <memory>
#include <string>

#include "platform/printengine/pages.h"
#include "platform/printengine/preview.h"

namespace pe {

// The output folder (host path, no trailing slash).
std::string outputFolder();

// Writes "<base>.pdf" and "<base>.txt" into the output folder; returns false
// with `error` when either cannot be written. The paths written go to
// pdfPath and textPath.
bool saveJobFiles(const Document& doc, const std::string& base, std::string& pdfPath,
                  std::string& textPath, std::string& error);

std::unique_ptr<PreviewSurface> openHeadlessPreview(const std::string& title,
                                                    const std::string& pdfPath,
                                                    const std::string& textPath);

}  // namespace pe
