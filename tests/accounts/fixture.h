// A small receivables store for the overdue and outstanding documents
// reports, written under a drive root with the catalogue's tables and
// production CDX tags: customers with and without a licence-holder name, a
// customer code that QZCLI does not hold, documents of every type, pending,
// settled and voided, due before, on and after the cut-off 15/03/2024, a
// credit note, a document without exchange rate, a fully paid pending
// invoice, two sellers, and payment lines dated before and after the dates
// the tests ask for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/store.h"

namespace accounts_fixture {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::T;

struct Store {
    std::vector<Row> customers, sellers, documents, payments;
    double rate = 40;  // CON_CAMBIO of CONFIG.QZ
};

// The store the tests share (see fixture.cpp for every record).
Store standardStore();
// `count` pending invoices of one customer, due before the cut-off, so that
// the listing and the workbook run over several pages.
Store longStore(int count);

// One pending invoice of 100 (due 11/02/2024, issued 01/02/2024) for each of
// `customers` customer codes 00000101 ... (none of them in QZCLI), then
// `voided` voided invoices of the first of them.
Store groupsStore(int customers, int voided = 0);
// Around today's date: an invoice issued on the first day of this month and
// due five days before, and one issued and due in the month before.
Store currentMonthStore();

// Writes the store under `root` (the drive root): settings file, companies
// register, CONFIG.QZ, QZCLI, QZVEN, QZFAC, QZFACP and the other catalogues
// the dialog's checks reopen.
void write(const Store& s, const std::filesystem::path& root);

}  // namespace accounts_fixture
