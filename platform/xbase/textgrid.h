// One row of a page's text dump on the character grid (the kit's listings
// and the print engine's pages alike): texts are laid on it one after the
// other, one byte a cell, as the page prints them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xb {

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
