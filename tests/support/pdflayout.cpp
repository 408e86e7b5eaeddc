/*
 * Runs pdftotext -bbox on a PDF, parses its output (one element per line) into pages of word
 * boxes, and checks those boxes against two layout rules. read() is the only step that touches the
 * file. outsidePrintableArea() and overprinted() work on its result alone, and each returns one
 * message per offending word or pair, so an empty vector means the pages passed.
 */
#include "tests/support/pdflayout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pdf_layout {

namespace {

// A word's box may pass a bound by the rounding of the widths stored in the
// PDF; a character that really passes it does so by a point or more.
constexpr double kSlack = 0.05;
// Boxes that share less of the line than this only touch.
constexpr double kTouch = 0.05;
// The part of the smaller box's height that two boxes may share from top to
// bottom (see overprinted()).
constexpr double kLineOverlap = 0.25;

// Decodes the XML entities that pdftotext writes into word text. &amp; comes last, so &amp;lt;
// becomes the literal text &lt; and is not decoded twice. Each search resumes one past the
// replaced spot.
std::string unescape(std::string s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::string(from).size(), to);
    return s;
}

// One decimal, as the messages show coordinates: 793.26 gives "793.3".
std::string fixed(double x) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", x);
    return b;
}

}  // namespace

// Reads the whole output before parsing it. stderr is merged into stdout, so on a non-zero exit
// the error carries the tool's own message and the result is empty. A run that succeeds but yields
// no page also returns empty, with the error set.
std::vector<Page> read(const std::filesystem::path& pdf, std::string* error) {
    std::vector<Page> pages;
    const std::string cmd = "pdftotext -bbox '" + pdf.string() + "' - 2>&1";
    FILE* in = ::popen(cmd.c_str(), "r");
    if (!in) {
        if (error) *error = "cannot run pdftotext";
        return pages;
    }
    std::string html;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) html.append(buf, n);
    const int status = ::pclose(in);
    if (status != 0) {
        if (error) *error = "pdftotext -bbox cannot read " + pdf.string() + ": " + html;
        return {};
    }
    // One element a line: <page width=".." height=".."> and
    // <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>.
    auto attr = [](const std::string& line, const char* name) {
        // A missing attribute reads as 0.0. strtod stops at the closing quote, so
        // width="612.000000" gives 612.
        const std::string key = std::string(name) + "=\"";
        const auto at = line.find(key);
        return at == std::string::npos ? 0.0 : std::strtod(line.c_str() + at + key.size(), nullptr);
    };
    std::istringstream lines(html);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        // Elements may be indented, hence the search from the first non-blank character. A <word>
        // seen before any <page> is dropped, since there is no page to hold it.
        if (line.compare(start, 6, "<page ") == 0) {
            pages.push_back({attr(line, "width"), attr(line, "height"), {}});
        } else if (line.compare(start, 6, "<word ") == 0 && !pages.empty()) {
            // The text is what lies between the first '>' of the element and the last </word>.
            // Without both, the word keeps its box with empty text.
            const auto open = line.find('>', start), close = line.rfind("</word>");
            const std::string text =
                open != std::string::npos && close != std::string::npos && close > open
                    ? unescape(line.substr(open + 1, close - open - 1))
                    : std::string();
            pages.back().words.push_back(
                {attr(line, "xMin"), attr(line, "yMin"), attr(line, "xMax"), attr(line, "yMax"), text});
        }
    }
    if (pages.empty() && error) *error = "pdftotext -bbox found no page in " + pdf.string();
    return pages;
}

// Each bound is widened by kSlack. On a page 792 points wide with margin 18, the right bound is
// 774.05: a word ending at 774.04 passes, while one ending at 775.3 gives "ends at 775.3 of
// 774.0".
std::vector<std::string> outsidePrintableArea(const std::vector<Page>& pages, double margin) {
    std::vector<std::string> out;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& pg = pages[p];
        const double left = margin - kSlack, top = margin - kSlack;
        const double right = pg.width - margin + kSlack, bottom = pg.height - margin + kSlack;
        for (const Word& w : pg.words) {
            std::string where;
            // One message per word at most: the sides are tried right, left, bottom, top, and only
            // the first one passed is reported.
            if (w.xMax > right) where = "ends at " + fixed(w.xMax) + " of " + fixed(pg.width - margin);
            else if (w.xMin < left) where = "begins at " + fixed(w.xMin) + ", left of " + fixed(margin);
            else if (w.yMax > bottom) where = "reaches down to " + fixed(w.yMax) + " of " + fixed(pg.height - margin);
            else if (w.yMin < top) where = "reaches up to " + fixed(w.yMin) + ", above " + fixed(margin);
            if (!where.empty()) out.push_back("page " + std::to_string(p + 1) + ": \"" + w.text + "\" " + where);
        }
    }
    return out;
}

// Sorting pointers to a page's words by their top lets the inner loop stop at the first word that
// begins below a's bottom. Each pair is reported once, with the higher word first.
std::vector<std::string> overprinted(const std::vector<Page>& pages) {
    std::vector<std::string> out;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<const Word*> words;
        for (const Word& w : pages[p].words) words.push_back(&w);
        std::sort(words.begin(), words.end(), [](const Word* a, const Word* b) { return a->yMin < b->yMin; });
        for (std::size_t i = 0; i < words.size(); ++i) {
            const Word& a = *words[i];
            // Only the words that begin above a's bottom can share its height.
            for (std::size_t k = i + 1; k < words.size() && words[k]->yMin < a.yMax; ++k) {
                const Word& b = *words[k];
                // across is the horizontal overlap and is negative when the boxes are apart.
                // Neighbours that overlap by at most kTouch are skipped.
                const double across = std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin);
                if (across <= kTouch) continue;
                // Example: a spans y 100 to 112 and b spans 109 to 121. down is 3 and smaller is
                // 12, and 3 is not above 0.25 × 12 = 3, so the pair passes. If b begins at 108
                // instead, down is 4 and the pair is reported.
                const double down = std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin);
                const double smaller = std::min(a.yMax - a.yMin, b.yMax - b.yMin);
                if (down > kLineOverlap * smaller)
                    out.push_back("page " + std::to_string(p + 1) + ": \"" + a.text + "\" (at " + fixed(a.xMin) +
                                  ", " + fixed(a.yMin) + ") and \"" + b.text + "\" (at " + fixed(b.xMin) + ", " +
                                  fixed(b.yMin) + ") are drawn over each other");
            }
        }
    }
    return out;
}

}  // namespace pdf_layout
