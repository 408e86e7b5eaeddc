// A store for the rankings, cost of sales and product statistics, working
// date 15/06/2024 (see rankings_fixture.cpp for every record and what each
// one shows).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace rankings_fixture {

using report_test::Row;

struct Store {
    std::vector<Row> customers, suppliers, documents, purchases, lines, products;
    bool brands = true;                          // false: no QZMARCA at all
    int extraCustomers = 0, extraProducts = 0;  // ranked rows for paging
};

Store standard();
void write(const Store& s, const std::filesystem::path& root);
report_test::Result run(const std::string& name, const Store& s, const std::string& entry,
                        const std::vector<std::string>& script);

}  // namespace rankings_fixture
