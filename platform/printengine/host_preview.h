// The preview window that the program which loaded the engine shows for it.
//
// The engine draws a job's pages itself (texts, bar codes, rules, frames);
// the window around them may be the host program's own, so that its user
// sees the engine's preview among the program's windows and, when the
// program runs unattended, closes it the way the program's script says. A
// host offers such a window by exporting four C functions, which the engine
// looks up in the process when a job's output to a window starts:
//
//   int32_t crpe32_host_preview_show(const Crpe32Preview* preview);
//       opens the window and returns at once; answers an id (not 0), or 0
//       when it cannot show one. The description is valid during the call;
//       `paint` and `context` stay valid until crpe32_host_preview_close.
//   int32_t crpe32_host_preview_is_open(int32_t id);
//       1 while the user keeps it open, 0 once it is closed.
//   int32_t crpe32_host_preview_page(int32_t id);
//       the page shown (1-based), 0 once closed.
//   void crpe32_host_preview_close(int32_t id);
//       the engine closes it (its job is closed); after this call the host
//       neither paints nor asks anything more of that id.
//
// Without them the engine shows a window of its own where it can, and
// otherwise counts the preview as closed at once.
#pragma once

#include <cstdint>

#include "platform/printengine/pe_api.h"

class QPainter;

extern "C" {

// What the window shows. Texts are NUL-terminated CP1252.
struct Crpe32Preview {
    std::uint32_t structSize;          // sizeof(Crpe32Preview)
    const char* title;                 // the window title (the job's)
    std::int32_t pageCount;
    double widthMm, heightMm;          // the paper, as oriented
    const pe::WindowOptions* options;  // the controls the job asked for
    const char* pdfPath;               // where the engine saved the pages, "" when it did not
    const char* textPath;
    const void* context;               // passed back to paint
    // Paints page `page` (0-based) with `painter`, whose device has
    // `dotsPerInch` dots per inch and its origin at the paper's corner.
    void (*paint)(const void* context, QPainter* painter, std::int32_t page, double dotsPerInch);
};

using Crpe32PreviewShowFn = std::int32_t (*)(const Crpe32Preview*);
using Crpe32PreviewIsOpenFn = std::int32_t (*)(std::int32_t);
using Crpe32PreviewPageFn = std::int32_t (*)(std::int32_t);
using Crpe32PreviewCloseFn = void (*)(std::int32_t);

}  // extern "C"
