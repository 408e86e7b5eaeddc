// Every filter text, index key, workbook formula text and command-line entry
// that the reports use must compile.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"

TEST(ReportTexts, EveryTextParses) {
    std::ifstream in(XBASE_TEXTS_FILE);
    ASSERT_TRUE(in) << XBASE_TEXTS_FILE;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        ++count;
        try {
            auto tree = xb::parse(line);
            EXPECT_FALSE(xb::dump(*tree).empty()) << line;
        } catch (const xb::CompileError& e) {
            ADD_FAILURE() << "does not compile: " << line << "\n" << e.what();
        }
    }
    EXPECT_GT(count, 200);
}
