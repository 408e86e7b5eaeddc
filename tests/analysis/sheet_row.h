// A sheet row as the analysis tests compare it: the values of columns 1 to
// `lastCol` joined with "|", each with the blanks around it taken off (the
// work tables' texts keep their field widths).
#pragma once

#include <string>

#include "tests/support/runner.h"

namespace analysis_test {

inline std::string row(const report_test::Sheet& s, int r, int lastCol) {
    const std::string raw = s.row(r, lastCol);
    std::string out, field;
    auto flush = [&] {
        const auto b = field.find_first_not_of(' ');
        const auto e = field.find_last_not_of(' ');
        out += b == std::string::npos ? "" : field.substr(b, e - b + 1);
        field.clear();
    };
    for (char c : raw) {
        if (c == '|') {
            flush();
            out += '|';
        } else {
            field += c;
        }
    }
    flush();
    return out;
}

}  // namespace analysis_test
