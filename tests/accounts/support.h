// The receivables tests' road to the shared runner: a run on one of the
// fixture stores of fixture.h.
#pragma once

#include "tests/accounts/fixture.h"
#include "tests/support/runner.h"

namespace accounts_test {

using report_test::D;
using report_test::masked;
using report_test::N;
using report_test::Result;
using report_test::Row;
using report_test::Sheet;
using report_test::T;
using report_test::today;

// `prepare`, when given, is called with the drive root after the store is
// written and before reportes starts (to damage the store, or to have another
// user hold a table); `earlier` as report_test::run takes it.
inline Result run(const std::string& name, const accounts_fixture::Store& store,
                  const std::string& entry, const std::vector<std::string>& script,
                  const std::function<void(const std::filesystem::path& drive)>& prepare = {},
                  const std::map<std::string, std::string>& earlier = {}) {
    return report_test::run(
        name,
        [&](const std::filesystem::path& drive) {
            accounts_fixture::write(store, drive);
            if (prepare) prepare(drive);
        },
        entry, script, earlier);
}

}  // namespace accounts_test
