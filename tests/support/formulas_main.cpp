// The "libreoffice" build of an area's tests: only the tests whose workbooks
// hold formulas, this time recomputed through LibreOffice.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    GTEST_FLAG_SET(filter, "*Formulas*");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
