#include "platform/printengine/headless.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "platform/printengine/dump.h"
#include "platform/printengine/paint.h"

namespace pe {

std::string outputFolder() {
    const char* o = std::getenv("REPORTES_OUT");
    std::string s = (o && *o) ? o : ".";
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool saveJobFiles(const Document& doc, const std::string& base, std::string& pdfPath,
                  std::string& textPath, std::string& error) {
    std::string dir = outputFolder();
    pdfPath = dir + "/" + base + ".pdf";
    textPath = dir + "/" + base + ".txt";
    if (!writePdf(doc, pdfPath, error)) {
        error = "cannot write " + pdfPath + (error.empty() ? "" : ": " + error);
        return false;
    }
    std::ofstream t(textPath, std::ios::binary | std::ios::trunc);
    t << dumpText(doc);
    t.close();
    if (!t) {
        error = "cannot write " + textPath;
        return false;
    }
    return true;
}

namespace {

using OpenHook = std::int32_t (*)(const char*, const char*, const char*);
using IsOpenHook = std::int32_t (*)(std::int32_t);

class HeadlessPreview : public PreviewSurface {
public:
    HeadlessPreview(const std::string& title, const std::string& pdf, const std::string& text) {
        auto open = reinterpret_cast<OpenHook>(dlsym(RTLD_DEFAULT, "crpe32_host_preview_open"));
        isOpen_ = reinterpret_cast<IsOpenHook>(dlsym(RTLD_DEFAULT, "crpe32_host_preview_is_open"));
        if (open && isOpen_) id_ = open(title.c_str(), pdf.c_str(), text.c_str());
    }
    bool isOpen() const override {
        if (closed_ || id_ == 0 || !isOpen_) return false;
        if (isOpen_(id_) == 0) closed_ = true;
        return !closed_;
    }
    void close() override { closed_ = true; }
    int pageShown() const override { return closed_ ? 0 : 1; }

private:
    IsOpenHook isOpen_ = nullptr;
    std::int32_t id_ = 0;
    mutable bool closed_ = false;
};

}  // namespace

std::unique_ptr<PreviewSurface> openHeadlessPreview(const std::string& title,
                                                    const std::string& pdfPath,
                                                    const std::string& textPath) {
    return std::make_unique<HeadlessPreview>(title, pdfPath, textPath);
}

}  // namespace pe
