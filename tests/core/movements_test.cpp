// The stock rule and what the movement reports read of a document line.
#include "core/movements.h"

#include <gtest/gtest.h>

namespace {

TEST(StockRule, InvoiceLinesTiedToAnotherDocumentMoveNoStock) {
    struct Case {
        const char *origen, *asotip, *asodoc;
        bool tied;
    } cases[] = {
        {"FAC", "NE", "00000001", true},   // goods moved with the delivery note
        {"FAC", "PD", "00000001", false},  // an order moves nothing: the invoice does
        {"FAC", "  ", "        ", false},  // untied
        {"FAC", "NE", "        ", false},  // both must be filled
        {"FAC", "  ", "00000001", false},
        {"N/E", "NE", "00000001", false},  // only invoice lines
        {"FA ", "NE", "00000001", false},
    };
    for (const Case& c : cases) EXPECT_EQ(core::tiedInvoiceLine(c.origen, c.asotip, c.asodoc), c.tied) << c.origen << c.asotip;
}

TEST(StockRule, SignSeasonAndOperation) {
    EXPECT_EQ(core::salesSign("3"), 1);
    EXPECT_EQ(core::salesSign("5"), -1);
    EXPECT_EQ(core::salesSign("7"), 0);
    EXPECT_EQ(core::season("TEMP-2024A          "), "2024A");
    EXPECT_EQ(core::season("  24B "), "24B");
    EXPECT_EQ(core::season("          "), "");
    EXPECT_EQ(core::operationCode("INV", "SALIDA    "), "SALIDA    ");
    EXPECT_EQ(core::operationCode("TRA", "TRASLADO  "), "TRA");
}

}  // namespace
