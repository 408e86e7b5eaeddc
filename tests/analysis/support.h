// The analysis tests' road to the shared runner, and what they read from
// the sheets.
#pragma once

#include <string>
#include <vector>

#include "tests/analysis/fixture.h"
#include "tests/analysis/sheet_row.h"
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

}  // namespace analysis_test
