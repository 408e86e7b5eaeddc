#include "platform/xbase/textgrid.h"

namespace xb {
namespace {

bool blank(const std::string& row, std::size_t at) { return at >= row.size() || row[at] == ' '; }

// The first printed character of `text` that falls on another printed
// one of `row` when `text` is laid from `col`; npos when none does.
std::size_t clash(const std::string& row, std::size_t col, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && col + i < row.size(); ++i)
        if (text[i] != ' ' && !blank(row, col + i) && row[col + i] != text[i]) return i;
    return std::string_view::npos;
}

bool shownAsBlank(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

}  // namespace

std::string shownOnPage(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (shownAsBlank(static_cast<unsigned char>(c))) c = ' ';
    return out;
}

std::size_t layOnRow(std::string& row, std::size_t col, std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return col;  // prints nothing
    const std::size_t last = text.find_last_not_of(' ');
    if (clash(row, col, text) != std::string_view::npos) {
        // Past the printed run it fell on, and a blank more, until it fits
        // with a blank on either side of its printed characters.
        std::size_t at = col;
        for (;;) {
            const std::size_t hit = clash(row, at, text);
            if (hit != std::string_view::npos) {
                std::size_t end = at + hit;
                while (!blank(row, end)) ++end;
                // Its first printed character one blank after the run.
                at = end + 1 > first ? end + 1 - first : 0;
                if (at <= col) at = col + 1;
                continue;
            }
            const std::size_t before = at + first;  // first printed cell
            if (before > 0 && !blank(row, before - 1)) {
                at += 1;
                continue;
            }
            if (!blank(row, at + last + 1)) {
                at += 1;
                continue;
            }
            break;
        }
        col = at;
    }
    const std::size_t end = col + last + 1;
    if (row.size() < end) row.resize(end, ' ');
    for (std::size_t i = first; i <= last; ++i)
        if (text[i] != ' ') row[col + i] = text[i];
    return col;
}

}  // namespace xb
