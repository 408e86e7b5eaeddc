// One row of a page's text dump on the character grid (the kit's listings
// and the print engine's pages alike): texts are laid on it one after the
// other, one byte a cell, as the page prints them; and how a character of a
// text shows on a printed page at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xb {

// A text as a printed page shows it (code page 1252): a control character
// (0x00..0x1F and 0x7F: a line break, a form feed, an escape or a zero byte
// left in a stored name) and a byte that the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) show as a blank, taking their cell as any
// character does. A text goes on a page, and so into its dump, on one line
// with its columns where they were laid out; a face has no glyph for these
// (it would draw nothing, or a box, and the characters after them would
// move). Every text is put through this where it is given to a page (the
// kit's printer and the print engine's layout).
std::string shownOnPage(std::string_view text);

// Lays `text` on `row` from column `col`, widening the row with blanks as
// needed, and returns the column it was laid from. Blanks print nothing:
// they leave the cells under them as they are. A text whose printed
// characters would fall on other characters already there (two texts that
// the page prints side by side in a face narrower than the grid) is moved
// right to the first column where each of its printed characters falls on a
// blank, with a blank before and after it: both stay readable. A text that
// falls on blanks, or on the same characters (said twice over), lands where
// it always did.
std::size_t layOnRow(std::string& row, std::size_t col, std::string_view text);

}  // namespace xb
