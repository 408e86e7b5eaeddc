// The job's preview in the host program's own window (host_preview.h).
#include <dlfcn.h>

#include <QPainter>

#include "platform/printengine/host_preview.h"
#include "platform/printengine/paint.h"
#include "platform/printengine/preview.h"

namespace pe {
namespace {

struct HostFunctions {
    Crpe32PreviewShowFn show = nullptr;
    Crpe32PreviewIsOpenFn isOpen = nullptr;
    Crpe32PreviewPageFn page = nullptr;
    Crpe32PreviewCloseFn close = nullptr;
    bool complete() const { return show && isOpen && page && close; }
};

HostFunctions hostFunctions() {
    HostFunctions f;
    f.show = reinterpret_cast<Crpe32PreviewShowFn>(dlsym(RTLD_DEFAULT, "crpe32_host_preview_show"));
    f.isOpen = reinterpret_cast<Crpe32PreviewIsOpenFn>(dlsym(RTLD_DEFAULT, "crpe32_host_preview_is_open"));
    f.page = reinterpret_cast<Crpe32PreviewPageFn>(dlsym(RTLD_DEFAULT, "crpe32_host_preview_page"));
    f.close = reinterpret_cast<Crpe32PreviewCloseFn>(dlsym(RTLD_DEFAULT, "crpe32_host_preview_close"));
    return f;
}

// The host paints through the engine's own painting of its pages.
void paintForHost(const void* context, QPainter* painter, std::int32_t page, double dotsPerInch) {
    const auto* doc = static_cast<const Document*>(context);
    if (!doc || !painter || page < 0 || static_cast<std::size_t>(page) >= doc->pages.size() || dotsPerInch <= 0)
        return;
    try {
        paintPage(*painter, doc->pages[static_cast<std::size_t>(page)], dotsPerInch / 25.4);
    } catch (...) {
        // Nothing may unwind into the host; a page that cannot be painted stays blank.
    }
}

class HostPreview : public PreviewSurface {
public:
    HostPreview(HostFunctions f, std::shared_ptr<const Document> doc, std::int32_t id)
        : f_(f), doc_(std::move(doc)), id_(id) {}
    ~HostPreview() override { close(); }
    bool isOpen() const override {
        if (id_ != 0 && f_.isOpen(id_) == 0) {
            // Closed by the user: the host is done with it.
            f_.close(id_);
            id_ = 0;
        }
        return id_ != 0;
    }
    void close() override {
        if (id_ == 0) return;
        f_.close(id_);
        id_ = 0;
    }
    int pageShown() const override { return isOpen() ? f_.page(id_) : 0; }

private:
    HostFunctions f_;
    std::shared_ptr<const Document> doc_;  // painted until the host lets go of it
    mutable std::int32_t id_;
};

// Where no window can be shown and the host offers none: nobody can look at
// the preview, so it counts as closed at once.
class NoPreview : public PreviewSurface {
public:
    bool isOpen() const override { return false; }
    void close() override {}
    int pageShown() const override { return 0; }
};

}  // namespace

bool hostShowsPreviews() { return hostFunctions().complete(); }

std::unique_ptr<PreviewSurface> openHostPreview(std::shared_ptr<const Document> doc, const WindowPlacement& where,
                                                const WindowOptions& options, const std::string& pdfPath,
                                                const std::string& textPath) {
    HostFunctions f = hostFunctions();
    if (!f.complete() || !doc) return nullptr;
    Crpe32Preview d{};
    d.structSize = sizeof(Crpe32Preview);
    d.title = where.title.c_str();
    d.pageCount = static_cast<std::int32_t>(doc->pages.size());
    d.widthMm = doc->width;
    d.heightMm = doc->height;
    d.options = &options;
    d.pdfPath = pdfPath.c_str();
    d.textPath = textPath.c_str();
    d.context = doc.get();
    d.paint = &paintForHost;
    std::int32_t id = f.show(&d);
    if (id == 0) return nullptr;
    return std::make_unique<HostPreview>(f, std::move(doc), id);
}

std::unique_ptr<PreviewSurface> noPreview() { return std::make_unique<NoPreview>(); }

}  // namespace pe
