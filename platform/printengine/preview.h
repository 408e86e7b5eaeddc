// The preview window of a job: its pages on screen, with the controls the
// job's window options ask for (page navigation, zoom, print, print set-up,
// export to PDF, close). It lives beside the program's own windows (not
// modal); the job asks whether it is still open.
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

// A Qt window on screen (needs canShowWindows()).
std::unique_ptr<PreviewSurface> openQtPreview(std::shared_ptr<const Document> doc,
                                              const WindowPlacement& where,
                                              const WindowOptions& options);

}  // namespace pe
