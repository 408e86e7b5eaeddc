// The text dump of a job's pages: each page on a character grid of 10
// columns per inch and 6 rows per inch (2.54 mm by 4.233 mm); texts at the
// cell of their top left corner, cut to their box's width (aligned inside
// it, wrapped over at most their number of lines), a bar-code symbol as its
// text between "|" marks. Each page begins with a line "--- page N ---";
// trailing blanks are dropped. Bytes in CP1252.
#pragma once

#include <string>

#include "platform/printengine/pages.h"

namespace pe {

std::string dumpText(const Document& doc);

}  // namespace pe
