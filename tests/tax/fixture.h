// A small store for the tax books: a month of sales (March 2024, the month
// of the working date 15/03/2024) with invoices, debit and credit notes, an
// annulled and an untaxed one, a discount, other taxes, rates on band edges
// and at 10 and 16, a missing customer, settlements of earlier months; the
// registers' delivery notes, quotations and orders; purchases with their
// withholding vouchers and payment orders with and without VAT.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runner.h"
#include "tests/support/store.h"

namespace tax_fixture {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::T;

struct Store {
    std::vector<Row> customers, suppliers, payees, sales, settlements, notes, quotations, orders,
        purchases, vouchers, payOrders, accounts;
    bool withSettlements = true;  // QZFACP written
    bool withVouchers = true;     // QZRETIVP written
};

// The store the tests share (see fixture.cpp for every record).
Store standardStore();
// `count` invoices of 100 + 12 on the first of March 2024, numbered from
// 00000001, for the page break of the printed books.
Store longStore(int count);

// Writes the store under `root` (the drive root).
void write(const Store& s, const std::filesystem::path& root);

// A run of reportes on a store.
report_test::Result run(const std::string& name, const Store& store, const std::string& entry,
                        const std::vector<std::string>& script);

// STR(x, width, decimals) as the listings print numbers.
std::string str(double x, int width, int decimals = 0);

// A workbook cell as text ("<none>" when absent) and as a number (-99999
// when empty or absent).
std::string txt(const report_test::Sheet& s, int r, int c);
double num(const report_test::Sheet& s, int r, int c);

// The text without its trailing blanks and carriage returns.
std::string rtrim(std::string s);
// The dump's line that begins with `start`, trimmed ("" when none).
std::string lineStarting(const std::string& dump, const std::string& start);
// The text padded with blanks to `n` characters.
std::string pad(const std::string& s, std::size_t n);

}  // namespace tax_fixture
