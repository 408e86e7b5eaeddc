// The demo company: a coherent data store written under a drive root, for
// the README's first command, the test fixtures and the benchmarks.
//
// What it writes (Windows paths under the root):
//   \VURUZORE\exe\VURUZORE.Ini      settings (working date inside the 2nd year)
//   \VURUZORE\VUVAVU\               companies register QZEMP, CONFIG.QZ,
//                                   CONFKVR, withholding rates and concepts
//   \VURUZORE\                      every business table of the catalogue with
//                                   its production CDX (the company's data
//                                   lie in the root)
//   \VURUZORE\KVRTEM\ and the other work folders, empty
//   \QZNM\PELDRANO\                 payroll tables with their NTX indexes
//
// Two working years of documents: invoices (some from delivery notes, orders
// and quotations), returns, debit and credit notes, advances, receipts with
// withholdings and their applications, purchases with their orders and
// requests, supplier payments, payment orders, cash and bank movements,
// fiscal-printer Z reports, stock movements in several warehouses and lots,
// monthly accounting entries with closing balances, the embroidery workshop
// and payroll history. Line totals add up to their headers; settled
// documents are paid by receipts whose applications and withholdings add up.
// Names are stored in code page 850.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace demo {

struct Options {
    std::string root;        // drive root (host folder); created when missing
    std::uint64_t seed = 1;  // same seed and scale: the same store
    // Size: 1 gives a small store (a few thousand document lines); the
    // document counts grow in proportion (about 2,500 lines per unit), the
    // catalogues more slowly.
    int scale = 1;
    int firstYear = 2024;    // the two working years: firstYear, firstYear + 1
    bool progress = false;   // print a line per table to stderr
};

struct Summary {
    std::map<std::string, std::uint64_t> rows;  // records per table file name
    std::string workingDate;                    // "dd/mm/yyyy"
    std::string companyName;                    // CP1252
    std::uint64_t documentLines = 0;            // lines of QZMOVI
};

// Writes the store; throws std::runtime_error (or the table engine's errors)
// naming the file when something cannot be written.
Summary generate(const Options& opts);

}  // namespace demo
