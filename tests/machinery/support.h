// Test support for the report machinery: a fresh run per test (drive root
// in a folder of its own, globals declared, work areas closed), a headless
// kit session playing a script, and fixture catalogue tables created from
// the data-store catalogue with their CDX tags.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/xbase/value.h"

namespace machinery {

class Run : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the headless session with these script lines (a session with
    // an empty script when none are given). Call once per test.
    void script(const std::vector<std::string>& lines = {});
    // The transcript written so far.
    std::string transcript() const;
    // The text dumps of the print jobs, by file name.
    std::map<std::string, std::string> dumps() const;

    std::filesystem::path root;  // the drive root
    std::filesystem::path out;   // the kit's output folder (and current folder)
    std::unique_ptr<kit::Session> session;

private:
    std::filesystem::path savedCwd_;
};

// A row of a fixture table: field name -> value.
using Row = std::map<std::string, xb::Value>;

// Creates the catalogue table `name` in the company data folder with its
// production CDX tags (as the catalogue gives them) and these rows.
void makeTable(const std::string& name, const std::vector<Row>& rows);
// The eight catalogues VENTANA_I reopens, with a few rows each.
void makeCatalogues();

xb::Value D(int y, int m, int d);
xb::Value T(const std::string& s);
xb::Value N(double n);

}  // namespace machinery
