// The engine's preview window, shown by kvrlanza through the GUI kit: a
// kit::PreviewWindow of the job's pages as the engine paints them (bar codes
// and all). It stays open beside the launcher's hidden window until the user
// closes it (headless: the script's "close-preview", played while the
// launcher's window waits on its timer); the engine asks whether it is still
// open on each status check (PEGetWindowHandle, PEGetJobStatus).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/preview_options.h"
#include "platform/kit/kit.h"
#include "platform/printengine/host_preview.h"

namespace {

// The job's pages, painted by the engine.
class EnginePages final : public kit::PageSource {
public:
    explicit EnginePages(const Crpe32Preview& d)
        : count_(d.pageCount), widthMm_(d.widthMm), heightMm_(d.heightMm), context_(d.context), paint_(d.paint) {}
    int pageCount() const override { return count_; }
    double pageWidthIn() const override { return widthMm_ / 25.4; }
    double pageHeightIn() const override { return heightMm_ / 25.4; }
    void paint(QPainter& p, int page, double dotsPerInch) const override {
        paint_(context_, &p, page, dotsPerInch);
    }

private:
    int count_;
    double widthMm_, heightMm_;
    const void* context_;
    decltype(Crpe32Preview::paint) paint_;
};

std::string text(const char* s) { return s ? s : ""; }

std::map<std::int32_t, std::unique_ptr<kit::PreviewWindow>> g_previews;
std::int32_t g_next = 1;

kit::PreviewWindow* find(std::int32_t id) {
    auto it = g_previews.find(id);
    return it == g_previews.end() ? nullptr : it->second.get();
}

}  // namespace

#define HOST_EXPORT extern "C" __attribute__((visibility("default")))

HOST_EXPORT std::int32_t crpe32_host_preview_show(const Crpe32Preview* d) {
    if (!d || d->structSize < sizeof(Crpe32Preview) || !d->paint || d->pageCount < 0 || d->widthMm <= 0 ||
        d->heightMm <= 0)
        return 0;
    std::vector<std::string> saved;
    for (const char* f : {d->pdfPath, d->textPath})
        if (!text(f).empty()) saved.push_back(f);
    try {
        auto w = std::make_unique<kit::PreviewWindow>(text(d->title), std::make_shared<EnginePages>(*d),
                                                      launcher::previewOptions(d->options), std::move(saved));
        std::int32_t id = g_next++;
        if (g_next <= 0) g_next = 1;
        g_previews[id] = std::move(w);
        return id;
    } catch (...) {
        return 0;  // nothing may unwind into the engine; 0: no window
    }
}

HOST_EXPORT std::int32_t crpe32_host_preview_is_open(std::int32_t id) {
    kit::PreviewWindow* w = find(id);
    return w && w->isOpen() ? 1 : 0;
}

HOST_EXPORT std::int32_t crpe32_host_preview_page(std::int32_t id) {
    kit::PreviewWindow* w = find(id);
    return w ? w->pageShown() : 0;
}

HOST_EXPORT void crpe32_host_preview_close(std::int32_t id) { g_previews.erase(id); }
