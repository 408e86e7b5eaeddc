// The analysis tests' road to the shared runner, and what they read from
// the sheets.
#pragma once

#include <string>
#include <vector>

#include "tests/analysis/fixture.h"
#include "tests/support/runner.h"

namespace analysis_test {

using report_test::Result;
using report_test::Sheet;

inline Result run(const std::string& name, const analysis_fixture::Store& store, const std::string& entry,
                  const std::vector<std::string>& script) {
    return report_test::run(
        name, [&](const std::filesystem::path& drive) { analysis_fixture::write(store, drive); }, entry,
        script);
}

// A sheet row with the blanks around each value taken off (the work tables'
// texts keep their field widths).
inline std::string row(const Sheet& s, int r, int lastCol) {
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
