// The reorder and cost sheets' formulas recomputed by LibreOffice headless
// (the sheet converted to CSV): the reorder quantity, and the landed cost
// after a changed exchange rate. Skipped when soffice is not installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/inventory/reorder_fixture.h"
#include "tests/support/recompute.h"

namespace {

using reorder_fixture::run;
using reorder_fixture::standardStore;

// Minimum - stock + pending sales - pending purchases: 5 - 87 + 6 - 20;
// a product without lines: its minimum.
TEST(ReorderRecomputed, ReorderQuantity) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    auto r = run("lo_infreo3", standardStore(), "INFREO3()", {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const report_test::Recomputed rows(office, r.out / "REORDE3.XLS");
    ASSERT_TRUE(rows.ok());
    EXPECT_DOUBLE_EQ(rows.num(6, 13), -96);
    EXPECT_DOUBLE_EQ(rows.num(7, 13), 0 - 16 - 2 - 0);
    EXPECT_DOUBLE_EQ(rows.num(8, 13), 7);
    EXPECT_DOUBLE_EQ(rows.num(11, 9), 87 + 16 + 0 + 10 + 10);
}

// Exchange rate 1 changed to 40 in the dialog: duty and expenses 3.75 x 40
// x (10 % + 5 %), costs at the rate (2.5 + 1.25) x 40, their sum; the
// stock value at cost; rate 2 of 50 in the last column.
TEST(ReorderRecomputed, LandedCostAtTheRates) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    auto r = run("lo_infgeren", standardStore(), "INFGEREN()",
                 {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024", "type cRgo_C4 40", "type cRgo_C5 50",
                  "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    const report_test::Recomputed rows(office, r.out / "GERENCIA.xls");
    ASSERT_TRUE(rows.ok());
    EXPECT_NEAR(rows.num(6, 9), 3.75 * 40 * 0.15, 1e-9);
    EXPECT_NEAR(rows.num(6, 10), 3.75 * 40, 1e-9);
    EXPECT_NEAR(rows.num(6, 11), 3.75 * 40 * 1.15, 1e-9);
    EXPECT_NEAR(rows.num(6, 18), 3.75 * 40 * 1.15 * 79, 1e-6);
    EXPECT_NEAR(rows.num(6, 20), 3.75 * 50 * 79, 1e-6);
}

// Types a number into a blank cell of a BIFF2 sheet, as a user does: the
// BLANK record of (row, col), 1-based, becomes a NUMBER record with the
// same attributes.
void typeInto(const std::filesystem::path& xls, int row, int col, double value) {
    std::ifstream in(xls, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    bool done = false;
    for (std::size_t p = 0; p + 4 <= bytes.size();) {
        const auto u16 = [&](std::size_t at) {
            return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        };
        const unsigned id = u16(p), len = u16(p + 2);
        if (id == 0x0001 && len == 7 && u16(p + 4) == static_cast<unsigned>(row - 1) &&
            u16(p + 6) == static_cast<unsigned>(col - 1)) {
            std::string rec = bytes.substr(p, 4 + 7);
            rec[0] = 0x03;
            rec[2] = 15;
            char d[8];
            std::memcpy(d, &value, 8);
            rec.append(d, 8);
            out += rec;
            done = true;
        } else {
            out += bytes.substr(p, 4 + len);
        }
        p += 4 + len;
    }
    ASSERT_TRUE(done) << "no blank cell at " << row << "," << col;
    std::ofstream(xls, std::ios::binary | std::ios::trunc) << out;
}

// The price structure: 100 typed as price B gives A 107.53, C 93, D 92.15
// and E 90, and the box prices times the units per box (12).
TEST(ReorderRecomputed, PriceStructureFromPriceB) {
    const std::string office = report_test::soffice();
    if (office.empty()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    auto r = run("lo_inflispvp", standardStore(), "INFLISPVP()", {"press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    typeInto(r.out / "LPVP.xls", 4, 4, 100);
    const report_test::Recomputed rows(office, r.out / "LPVP.xls");
    ASSERT_TRUE(rows.ok());
    EXPECT_NEAR(rows.num(4, 3), 107.53, 0.005);
    EXPECT_NEAR(rows.num(4, 5), 93, 1e-9);
    EXPECT_NEAR(rows.num(4, 6), 92.15, 1e-9);
    EXPECT_NEAR(rows.num(4, 7), 90, 1e-9);
    EXPECT_NEAR(rows.num(4, 11), 107.53 * 12, 0.06);
    EXPECT_NEAR(rows.num(4, 15), 90 * 12, 1e-9);
}

}  // namespace
