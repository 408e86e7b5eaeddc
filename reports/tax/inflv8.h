// The statutory VAT sales book: one design, three members (INFLV8, INFLV10,
// INFLV69) that differ only in the data below: the workbook's file and
// title, how the VAT withheld is taken, the three rate bands with their
// summary lines, the block of earlier months' withholdings (and line 35),
// line 37, and the two columns of perceived liquor tax and VAT.
#pragma once

#include <string>

namespace tax::seniat {

// One rate band of the summary: the rates lo <= r <= hi (the unrounded rate,
// both edges included), the line's code and caption, and the tax code of
// column 15.
struct Band {
    double lo = 0, hi = 0;
    std::string code, caption, taxCode;
};

struct Member {
    std::string entry;          // "INFLV8"
    std::string workbook;       // "LVSENIAT.xls"
    std::string title;          // row 2, followed by NUMRIF
    // Withheld: FAC_RETIVA of a document settled ("C") within the period
    // (true), or the tax x the customer's withholding percentage, else
    // FAC_RETIVA (false).
    bool settledWithholding = true;
    Band bands[3];              // A (general), B, C
    bool earlierMonths = true;  // the QZFACP block, line 35 and CONTA2
    std::string line37;         // formula of line 37
    bool liquorColumns = false; // columns 21 and 22
};

// Looks up the company's RIF again, builds the dialog and runs it.
void run(const Member& m);

}  // namespace tax::seniat
