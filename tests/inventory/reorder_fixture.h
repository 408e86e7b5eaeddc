// A small store for the reorder, cost, price and provision reports, working
// date 15/03/2024 (year Y = 2024):
//   A1   bought 100 in 2020 (warehouse 01), sold 5 in 2021 and 10 in 2023,
//        2 returned and 8 invoiced on a delivery note in 2024, 50 sold in
//        2025; orders: 10 ordered 4 invoiced, 5 fully invoiced (sales), 20
//        pending (purchases); minimum 5, cost 10, price A 100
//   A10  bought 20 and sold 4 in 2024 (warehouse 02, customer 00000002,
//        seller V2); a sales order over-invoiced by 2; no group; surtax 10
//   B1   no line at all; minimum 7; group G9 missing from QZGRU
//   R5   bought 15, sold 5 in 2024 (rotation 0.5); R6 bought 16, sold 6
//   X9   sold once, missing from QZINV
// QZCOMP: composite A1 (two components, the second "TAPA"), composite Z9
// missing from QZINV; QZIVA with 202403 at 16 and a last record at 12.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace reorder_fixture {

using report_test::Row;

struct Store {
    std::vector<Row> products, lines, salesOrders, purchaseOrders, customers, sellers, subgroups,
        warehouses, groups, brands, components, vat, config, levels;
    bool withConfig = true;
};

Store standardStore();
void write(const Store& s, const std::filesystem::path& root);

inline report_test::Result run(const std::string& name, const Store& store, const std::string& entry,
                               const std::vector<std::string>& script) {
    return report_test::run(
        name, [&](const std::filesystem::path& drive) { write(store, drive); }, entry, script);
}

// A sheet row with the blanks around each value taken off.
std::string row(const report_test::Sheet& s, int r, int lastCol);

}  // namespace reorder_fixture
