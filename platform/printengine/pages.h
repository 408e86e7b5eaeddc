// The pages a print job produces: positioned texts, bar-code symbols, lines
// and frames in millimetres from the page's top left corner. Painted to the
// preview, the printer and PDF files (paint.h), and dumped as text on a
// character grid (dump.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/printengine/template.h"

namespace pe {

struct PageItem {
    enum class Kind { Text, Bars, Line, Frame };
    Kind kind = Kind::Text;
    double x = 0, y = 0, w = 0, h = 0;  // box; Line: from (x, y) to (x + w, y + h)
    std::string text;                   // Text: CP1252; Bars: the symbol's text
    FontSpec font;                      // Text
    Align align = Align::Left;          // Text
    int lines = 1;                      // Text: most lines it may wrap over
    double pen = 0.2;                   // Line, Frame: stroke width
    std::vector<std::pair<double, double>> bars;  // Bars: (offset from x, width) of each dark bar
};

struct Page {
    std::vector<PageItem> items;
};

struct Document {
    std::string title;
    double width = 215.9, height = 279.4;  // mm
    bool landscape = false;
    std::vector<Page> pages;
};

}  // namespace pe
