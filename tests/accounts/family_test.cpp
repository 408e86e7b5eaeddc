// The receivables family's own rules: the type code of a choice and the sign.
#include <gtest/gtest.h>

#include "reports/accounts/infvenc.h"

namespace {

using accounts::vencidos::rangot;
using accounts::vencidos::signOf;

TEST(Family, TypeCodeOfTheChoice) {
    struct Case {
        const char* choice;
        const char* rangot;
    } cases[] = {
        {"Todos (*) ", ""},          {"Todos (*)", ""},
        {"", ""},                    {"   ", ""},
        {"Facturas (FC)", " (FC)"},  {"Cheques Devuelto (CD)", " (CD)"},
        {"Anticipos (AN)", " (AN)"}, {"Efectivo (EF)", " (EF)"},
    };
    for (const auto& c : cases) EXPECT_EQ(rangot(xb::Value::text(c.choice)), c.rangot) << c.choice;
}

TEST(Family, AdvancesCreditNotesAndReturnsCountNegative) {
    // Only AN, CR and DV give -1. The other listed codes, blank "  " included, give 1.
    for (const char* t : {"AN", "CR", "DV"}) EXPECT_EQ(signOf(t), -1) << t;
    for (const char* t : {"FC", "DB", "CD", "CP", "GR", "RT", "  "}) EXPECT_EQ(signOf(t), 1) << t;
}

}  // namespace
