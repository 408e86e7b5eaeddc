// The preview window of a job: its pages on screen, with the controls the
// job's window options ask for (page navigation, zoom, print, print set-up,
// export to PDF, close). It lives beside the program's own windows (not
// modal); the job asks whether it is still open. The host program may show
// it in a window of its own (host_preview.h); else the engine shows one.
#pragma once

#include <memory>
#include <string>

#include "platform/printengine/pages.h"
#include "platform/printengine/pe_api.h"

namespace pe {

class PreviewSurface {
public:
    virtual ~PreviewSurface() = default;
    // Whether the user still has it open.
    virtual bool isOpen() const = 0;
    // Closes it (the job is being closed).
    virtual void close() = 0;
    // Page shown (1-based).
    virtual int pageShown() const = 0;
};

// Window geometry as the job gave it: position and size in twips-like units
// of the caller (0, 0, 3330, 2210 asks for a large window); a size of 0
// takes the default.
struct WindowPlacement {
    std::string title;  // CP1252
    int left = 0, top = 0, width = 0, height = 0;
};

// A Qt window of the engine's own on screen (needs canShowWindows()): for a
// host program that does not show previews itself.
std::unique_ptr<PreviewSurface> openQtPreview(std::shared_ptr<const Document> doc,
                                              const WindowPlacement& where,
                                              const WindowOptions& options);

// Whether the host program shows the previews (host_preview.h).
bool hostShowsPreviews();

// The preview in the host program's window; `pdfPath` and `textPath` name
// the files the pages were saved to ("" when they were not). nullptr when the
// host does not show one.
std::unique_ptr<PreviewSurface> openHostPreview(std::shared_ptr<const Document> doc, const WindowPlacement& where,
                                                const WindowOptions& options, const std::string& pdfPath,
                                                const std::string& textPath);

// A preview nobody can look at (no window can be shown, the host shows
// none): closed from the start.
std::unique_ptr<PreviewSurface> noPreview();

}  // namespace pe
