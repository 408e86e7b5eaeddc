// Code 39 bar codes: the bar and space pattern of a text.
//
// Each character is nine elements, bar and space alternating and beginning
// with a bar: five bars and four spaces, three of the nine wide. Characters
// are separated by one narrow space. The set is the digits, the upper-case
// letters, space and - . $ / + %; "*" is the start and stop character and
// may stand only at both ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

// One element of the symbol: a bar (dark) or a space, narrow or wide.
struct Code39Element {
    bool bar;
    bool wide;
};

// The elements of `text`, which must carry its "*" start and stop characters
// (use code39Framed to add them). Lower-case letters are taken as upper case.
// Returns nothing when the text is shorter than "**", lacks the framing
// stars, holds a star inside, or holds a character outside the set.
std::optional<std::vector<Code39Element>> code39Encode(std::string_view text);

// `text` with a "*" added at each end where it has none.
std::string code39Framed(std::string_view text);

// The character that nine elements (bar, space, ..., bar) stand for, or '\0'
// when they are no Code 39 character. Used to read a symbol back from bar
// widths.
char code39Decode(const bool wide[9]);

// Width of a symbol in narrow modules, for a wide-to-narrow ratio.
double code39Modules(std::size_t chars, double ratio);

}  // namespace pe
