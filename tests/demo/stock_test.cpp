// The demo company's stock: under the stock rule no warehouse place and no
// lot is below zero at the end of any day; every lot line has its lot
// record; lots expire on both sides of the working date; lines carry a
// season; group and brand codes fit four characters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "core/catalogue.h"
#include "core/movements.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;

// Unlike Demo, each test generates its own store, with seed 3 at the scale given by the parameter.
// The directory name carries both the process id and the scale.
class DemoStock : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("reportes_demostock_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
        fs::remove_all(root_);
        demo::Options o;
        o.root = root_.string();
        o.seed = 3;
        o.scale = GetParam();
        summary_ = demo::generate(o);
    }
    // Areas are closed before their files are deleted.
    void TearDown() override {
        dbf::workspace().closeAll();
        fs::remove_all(root_);
    }
    std::unique_ptr<dbf::Table> open(const std::string& name) {
        auto t = core::findTable(name);
        dbf::OpenOptions o;
        o.shared = true;
        o.driver = "DBFCDX";
        return dbf::Table::open(dbf::path::resolve(core::tablePath(*t, "\\VURUZORE\\")), o);
    }
    fs::path root_;
    demo::Summary summary_;
};

TEST_P(DemoStock, NoPlaceOrLotBelowZeroAtTheEndOfAnyDay) {
    auto mov = open("QZMOVI");
    // l is built once over mov and used after every skip, so it reads whichever record mov
    // currently stands on.
    const core::MoveLine l(*mov);
    // (product, warehouse, lot) -> day -> signed quantity of the day.
    std::map<std::tuple<std::string, std::string, std::string>, std::map<xb::DayNumber, double>> lots;
    std::map<std::pair<std::string, std::string>, std::map<xb::DayNumber, double>> places;
    std::set<std::string> seasons;
    for (mov->goTop(); !mov->eof(); mov->skip()) {
        // Seasons are collected from every line, including lines the stock rule leaves out.
        seasons.insert(core::season(l));
        if (!core::countsInStock(l)) continue;
        const double q = l.signedQty();
        // Lines of the same day are netted before any check. An out of 5 and an in of 5 on one day
        // end that day at 0 whatever their order.
        lots[{l.code(), l.almace.str(), l.lotes.str()}][l.date()] += q;
        places[{l.code(), l.almace.str()}][l.date()] += q;
    }
    int checked = 0;
    // The std::map keeps the days sorted, so the running balance follows date order.
    for (const auto& [key, days] : lots) {
        double balance = 0;
        for (const auto& [day, q] : days) {
            balance += q;
            // The -1e-9 bound absorbs floating rounding in sums that should be exactly zero.
            ASSERT_GE(balance, -1e-9) << std::get<0>(key) << " " << std::get<1>(key) << " lot "
                                      << std::get<2>(key) << " on " << xb::date::dtoc(day);
        }
        ++checked;
    }
    for (const auto& [key, days] : places) {
        double balance = 0;
        for (const auto& [day, q] : days) {
            balance += q;
            ASSERT_GE(balance, -1e-9) << key.first << " " << key.second << " on " << xb::date::dtoc(day);
        }
    }
    EXPECT_GT(checked, 100);
    // Seasons of five characters: the year and the half ("2025A").
    for (const std::string& s : seasons)
        if (!s.empty()) EXPECT_EQ(s.size(), 5u) << s;
}

TEST_P(DemoStock, LotsHaveTheirRecordsAndExpireAroundTheWorkingDate) {
    auto lot = open("QZLOTES");
    std::map<std::string, xb::DayNumber> expiry;
    // Keyed warehouse + code + lot, the same concatenation the lookup below builds from each line.
    for (lot->goTop(); !lot->eof(); lot->skip())
        expiry[lot->get("LOT_ALMACE").str() + lot->get("LOT_CODIGO").str() + lot->get("LOT_LOTES").str()] =
            lot->get("LOT_FCHVEN").day();
    auto mov = open("QZMOVI");
    const core::MoveLine l(*mov);
    int lotLines = 0, adjustments = 0;
    for (mov->goTop(); !mov->eof(); mov->skip()) {
        // Lines whose origin starts with INV must have an operation beginning with E or S.
        if (xb::left(l.origen.str(), 3) == "INV") {
            const std::string op = xb::left(l.operac.str(), 1);
            EXPECT_TRUE(op == "E" || op == "S") << l.operac.str();
            ++adjustments;
        }
        if (xb::alltrim(l.lotes.str()).empty()) continue;
        ++lotLines;
        EXPECT_TRUE(expiry.contains(l.almace.str() + l.codigo.str() + l.lotes.str()))
            << l.almace.str() << " " << l.code() << " " << l.lotes.str();
    }
    EXPECT_GT(lotLines, 50);
    EXPECT_GT(adjustments, 10);
    const xb::DayNumber working = xb::date::ctod(summary_.workingDate, 2000);
    int expired = 0, soon = 0;
    for (const auto& [key, d] : expiry) {
        // Expired means on or before the working date; soon means within the 60 days after it.
        // Both groups must be non-empty.
        if (d <= working) ++expired;
        else if (d <= working + 60) ++soon;
    }
    EXPECT_GT(expired, 0);
    EXPECT_GT(soon, 0);
}

TEST_P(DemoStock, GroupAndBrandCodesFitFourCharacters) {
    for (const auto& [table, field] : {std::pair{"QZGRU", "GRU_CODIGO"}, std::pair{"QZMARCA", "MAR_CODIGO"},
                                       std::pair{"QZINV", "INV_GRUPO"}, std::pair{"QZINV", "INV_CODMAR"}}) {
        auto t = open(table);
        for (t->goTop(); !t->eof(); t->skip())
            EXPECT_LE(xb::alltrim(t->get(field).str()).size(), 4u) << table << " " << t->get(field).str();
    }
}

// Each DemoStock test runs at scale 1 and again at scale 20.
INSTANTIATE_TEST_SUITE_P(Scales, DemoStock, ::testing::Values(1, 20));

}  // namespace
