// A small sales store for the analysis reports, working date 15/06/2024:
// three customers in two sub-groups served by two sellers, two brands and
// a product of a brand missing from QZMARCA, a product missing from QZINV,
// a group missing from QZGRU, and documents of 2024 and 2023 (see
// fixture.cpp for every record and what each one shows).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/store.h"

namespace analysis_fixture {

using report_test::Row;

struct Store {
    std::vector<Row> customers, sellers, subgroups, classes, brands, groups, products, documents, lines;
    bool withBrands = true;  // false: no QZMARCA at all
};

// The standard store.
Store standardStore();
// The standard store and 60 more products (brand 000001, group G1), each
// sold once to customer 00000003 on 02/09/2024: listings and sheets over
// several pages.
Store longStore();

void write(const Store& s, const std::filesystem::path& root);

}  // namespace analysis_fixture
