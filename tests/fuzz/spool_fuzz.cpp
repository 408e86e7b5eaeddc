// Fuzz target: a print job's pages put away in its temporary file and read
// back (the file's bytes damaged at places the input names), and says at
// any place (NaN, infinities, far past the page) painted, measured for the
// job's pitch and dumped on the character grid. A damaged page must give a
// KitError, a hostile place a say left off its page; nothing else.
//
// The input is a list of steps, each a byte and what it needs:
//   0  begin a page
//   1  a say: x and y (8 bytes each, as stored), the font (1 byte: one of
//      four), the text's length (1 byte) and the text
//   2  a say at a grid cell: row and column (1 byte each), font, length, text
//   3  close the page
//   4  damage the page file once the steps are done: offset (2 bytes) and
//      the byte written there
//   5  the text grid: lines and columns (1 byte each, 0 keeps the default)
//   6  landscape
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit/printjob.h"

namespace {

QGuiApplication* app = nullptr;

void startQt() {
    if (app) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "spool_fuzz";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double number() {
        double v = 0;
        std::uint8_t raw[sizeof v] = {};
        for (auto& b : raw) b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    std::string text() {
        const std::size_t n = byte();
        std::string s;
        while (s.size() < n && !empty()) s += static_cast<char>(byte());
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const kit::Font kFonts[] = {
    {"MS MINCHO", -8, false, false},
    {"MS MINCHO", -9, true, true},
    {"Arial", -12, false, false},
    {"Courier New", 10, false, false},
};

// The lowest free descriptor: the one the job's page file takes.
int nextDescriptor() {
    const int fd = ::dup(0);
    if (fd >= 0) ::close(fd);
    return fd;
}

bool isPageFile(int fd) {
    char target[512] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return ::readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "(deleted)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    startQt();
    Input in(data, size);
    const int fd = nextDescriptor();
    std::vector<std::pair<unsigned, std::uint8_t>> damage;
    kit::PrintJob job;
    try {
        int says = 0;
        while (!in.empty() && says < 400) {
            switch (in.byte() % 7) {
            case 0:
                job.pages.begin();
                break;
            case 1: {
                const double x = in.number(), y = in.number();
                const kit::Font& f = kFonts[in.byte() % 4];
                job.pages.add({x, y, in.text(), f});
                ++says;
                break;
            }
            case 2: {
                const double lh = static_cast<double>(job.vertRes()) / job.lines;
                const double cw = static_cast<double>(job.horzRes()) / job.cols;
                const double y = lh * in.byte(), x = cw * in.byte();
                const kit::Font& f = kFonts[in.byte() % 4];
                job.pages.add({x, y, in.text(), f});
                ++says;
                break;
            }
            case 3:
                job.pages.close();
                break;
            case 4: {
                const unsigned at = in.byte() | (in.byte() << 8);
                damage.emplace_back(at, in.byte());
                break;
            }
            case 5: {
                const int lines = in.byte(), cols = in.byte();
                if (lines > 0) job.lines = lines;
                if (cols > 0) job.cols = cols;
                break;
            }
            case 6:
                job.landscape = true;
                break;
            }
        }
        job.pages.close();
    } catch (const kit::KitError&) {
        return 0;  // the temporary folder may be full
    }
    if (!damage.empty() && isPageFile(fd))
        for (const auto& [at, b] : damage) (void)!::pwrite(fd, &b, 1, at);

    try {
        (void)kit::detail::textDump(job);
    } catch (const kit::KitError&) {
    }
    try {
        (void)kit::detail::horizontalFit(job);
    } catch (const kit::KitError&) {
    }
    QImage img(48, 64, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int page = 0; page < static_cast<int>(job.pages.size()) && page < 4; ++page) {
        try {
            kit::detail::renderPage(p, job, page, page % 2 ? 6 : 72, page % 2 == 0, page == 1 ? 0.5 : 1.0);
        } catch (const kit::KitError&) {
        }
    }
    return 0;
}
