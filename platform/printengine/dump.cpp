#include "platform/printengine/dump.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/xbase/textgrid.h"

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
        // A text is laid on its row as the page prints it (xb::layOnRow):
        // blanks leave what is under them, and one that would fall on another
        // is moved right beside it. Texts that begin outside the page are not
        // printed; a row may run past the page's last column.
        auto put = [&](int r, int c, const std::string& s) {
            if (r < 0 || r >= rows || c >= cols) return;
            std::string_view text(s);
            if (c < 0) {
                // Its part left of the page is not printed.
                if (static_cast<std::size_t>(-static_cast<long>(c)) >= text.size()) return;
                text.remove_prefix(static_cast<std::size_t>(-static_cast<long>(c)));
                c = 0;
            }
            xb::layOnRow(grid[static_cast<std::size_t>(r)], static_cast<std::size_t>(c), text);
        };
        for (const PageItem& it : doc.pages[p].items) {
            if (it.kind != PageItem::Kind::Text && it.kind != PageItem::Kind::Bars) continue;
            // Places far outside any page (or not numbers) print nothing.
            if (!(std::abs(it.x) < 1e6 && std::abs(it.y) < 1e6 && it.w >= 0 && it.w < 1e6)) continue;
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
            // A text of one line prints whole in its face, narrower than the
            // grid: it is not cut to its box's cells.
            auto lines = it.lines > 1 ? wrap(text, width, it.lines) : std::vector<std::string>{text};
            for (std::size_t l = 0; l < lines.size(); ++l) {
                std::string s = lines[l];
                while (!s.empty() && s.back() == ' ') s.pop_back();
                const long room = static_cast<long>(width) - static_cast<long>(s.size());
                long off = 0;
                if (it.align == Align::Right) off = room;
                else if (it.align == Align::Center) off = room / 2;
                put(r + static_cast<int>(l), c + static_cast<int>(off), s);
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
