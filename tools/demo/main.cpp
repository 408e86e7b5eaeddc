// demo-store: writes the demo company under a drive root.
//
//   demo-store ROOT [--seed N] [--scale N] [--year YYYY] [--quiet]
//
// ROOT is the host folder that stands for the drive (REPORTES_DRIVE of the
// runs that read it). --scale 1 is a small store for tests; every unit adds
// about 2,500 document lines (--scale 800 gives about two million).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "tools/demo/demo.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: demo-store ROOT [--seed N] [--scale N] [--year YYYY] [--quiet]\n");
    return 2;
}

bool number(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!end || *end || end == text || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    demo::Options o;
    o.progress = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        long long v = 0;
        if ((a == "--seed" || a == "--scale" || a == "--year") && i + 1 < argc) {
            const char* text = argv[++i];
            bool ok = a == "--seed"    ? number(text, 0, 1LL << 62, v)
                      : a == "--scale" ? number(text, 1, 100000, v)
                                       : number(text, 1990, 2090, v);
            if (!ok) {
                std::fprintf(stderr, "demo-store: bad value for %s: %s\n", argv[i - 1], text);
                return 2;
            }
            if (a == "--seed") o.seed = static_cast<std::uint64_t>(v);
            else if (a == "--scale") o.scale = static_cast<int>(v);
            else o.firstYear = static_cast<int>(v);
        } else if (a == "--quiet") {
            o.progress = false;
        } else if (!a.empty() && a[0] != '-' && o.root.empty()) {
            o.root = std::string(a);
        } else {
            return usage();
        }
    }
    if (o.root.empty()) return usage();
    try {
        demo::Summary s = demo::generate(o);
        std::printf("demo company written under %s: working date %s, %llu document lines\n",
                    o.root.c_str(), s.workingDate.c_str(),
                    static_cast<unsigned long long>(s.documentLines));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo-store: %s\n", e.what());
        return 1;
    }
    return 0;
}
