#include "platform/printengine/dump.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pe {
namespace {

constexpr double kColMm = 2.54;
constexpr double kRowMm = 25.4 / 6;

std::vector<std::string> wrap(const std::string& s, std::size_t width, int lines) {
    std::vector<std::string> out;
    std::string rest = s;
    while (!rest.empty() && static_cast<int>(out.size()) < lines) {
        std::size_t a = rest.find_first_not_of(' ');
        if (a == std::string::npos) break;
        if (!out.empty()) rest = rest.substr(a);
        if (rest.size() <= width || static_cast<int>(out.size()) + 1 == lines) {
            out.push_back(rest.substr(0, width));
            break;
        }
        std::size_t cut = rest.rfind(' ', width);
        if (cut == std::string::npos || cut == 0) cut = width;
        out.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
    }
    if (out.empty()) out.emplace_back();
    return out;
}

}  // namespace

std::string dumpText(const Document& doc) {
    std::string out;
    int rows = std::max(1, static_cast<int>(std::ceil(doc.height / kRowMm)));
    int cols = std::max(1, static_cast<int>(std::ceil(doc.width / kColMm)));
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
        std::vector<std::string> grid(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(cols), ' '));
        auto put = [&](int r, int c, const std::string& s) {
            if (r < 0 || r >= rows) return;
            for (std::size_t i = 0; i < s.size(); ++i) {
                int cc = c + static_cast<int>(i);
                if (s[i] != ' ' && cc >= 0 && cc < cols) grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(cc)] = s[i];
            }
        };
        for (const PageItem& it : doc.pages[p].items) {
            if (it.kind != PageItem::Kind::Text && it.kind != PageItem::Kind::Bars) continue;
            int r = static_cast<int>(std::floor(it.y / kRowMm + 0.25));
            int c = static_cast<int>(std::floor(it.x / kColMm + 0.25));
            std::size_t width = std::max<std::size_t>(1, static_cast<std::size_t>(it.w / kColMm + 0.25));
            if (it.kind == PageItem::Kind::Bars) {
                std::string s = "|" + it.text + "|";
                if (s.size() > width) s.resize(width);
                put(r, c + static_cast<int>((width - s.size()) / 2), s);
                continue;
            }
            std::string text = it.text;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            auto lines = wrap(text, width, it.lines);
            for (std::size_t l = 0; l < lines.size(); ++l) {
                std::string s = lines[l];
                while (!s.empty() && s.back() == ' ') s.pop_back();
                int off = 0;
                if (it.align == Align::Right) off = static_cast<int>(width - s.size());
                else if (it.align == Align::Center) off = static_cast<int>((width - s.size()) / 2);
                put(r + static_cast<int>(l), c + off, s);
            }
        }
        out += "--- page " + std::to_string(p + 1) + " ---\n";
        int last = rows - 1;
        while (last >= 0 && grid[static_cast<std::size_t>(last)].find_first_not_of(' ') == std::string::npos) --last;
        for (int r = 0; r <= last; ++r) {
            std::string& line = grid[static_cast<std::size_t>(r)];
            std::size_t e = line.find_last_not_of(' ');
            out += e == std::string::npos ? std::string() : line.substr(0, e + 1);
            out += '\n';
        }
    }
    return out;
}

}  // namespace pe
