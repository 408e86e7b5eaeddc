// Where the words of a PDF's pages land, as pdftotext -bbox reads them, and
// the two rules every printed page keeps: each word inside the printable
// area, and no text drawn over other text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pdf_layout {

// A word's box in points from the page's top-left corner.
struct Word {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;  // UTF-8
};

struct Page {
    double width = 0, height = 0;  // points
    std::vector<Word> words;
};

// The pages of `pdf`; empty with `error` set when pdftotext cannot read it.
std::vector<Page> read(const std::filesystem::path& pdf, std::string* error);

// The words that pass the printable area: the page less `margin` points on
// every side. One text per word: "page 2: \"12.00%\" ends at 793.3 of 792".
std::vector<std::string> outsidePrintableArea(const std::vector<Page>& pages, double margin);

// The words drawn over other words: two words whose boxes share a stretch
// of the line and overlap from top to bottom by more than a quarter of the
// smaller box's height. Closely set lines (a 66-line grid across a landscape
// page) overlap by about a seventh: the descent room of one line over the
// ascent room of the next, no glyph touching; a line set a third of a line
// lower than its row strikes through the next one. One text per pair.
std::vector<std::string> overprinted(const std::vector<Page>& pages);

}  // namespace pdf_layout
