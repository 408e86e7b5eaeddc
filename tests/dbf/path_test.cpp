// System paths under the drive root: backslashes, letter case, missing parts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dbf/path.h"
#include "tests/dbf/fixtures.h"

namespace fs = std::filesystem;
namespace path = dbf::path;

namespace {

// The saved root is taken when the guard is built and set back when it is destroyed, so a test
// that calls setDriveRoot leaves the next test with the root it found, even if the test ends
// early.
struct RootGuard {
    std::string saved = path::driveRoot();
    ~RootGuard() { path::setDriveRoot(saved); }
};

}  // namespace

// The tree mixes letter case on purpose: each case checks that a system path matches existing
// entries whatever their case, and keeps the written spelling for parts that do not exist yet.
TEST(DbfPath, ResolvesUnderTheDriveRoot) {
    RootGuard g;
    dbftest::ScratchDir dir;
    const std::string root = dir.path();
    fs::create_directories(root + "/VuruZore/KVRTEM");
    fs::create_directories(root + "/VuruZore/exe");
    fs::create_directories(root + "/VuruZore/vuvavu");
    dbftest::writeFile(root + "/VuruZore/KVRTEM/arc00.dbf", "x");
    dbftest::writeFile(root + "/VuruZore/vuvavu/qzemp.DBF", "x");
    // The expected root below has no trailing slash, so setDriveRoot must strip it before
    // driveRoot returns it.
    path::setDriveRoot(root + "/");  // a trailing slash is dropped
    EXPECT_EQ(path::driveRoot(), root);

    // Each case holds a system path, a base folder used for relative paths (empty for none), and
    // the host path it must become; for example "QZEMP.DBF" under base "\VURUZORE\VUVAVU\" becomes
    // the existing qzemp.DBF.
    struct Case {
        const char* system;
        const char* base;
        std::string host;
    } cases[] = {
        {"\\VURUZORE\\KVRTEM\\ARC00.DBF", "", root + "/VuruZore/KVRTEM/arc00.dbf"},
        {"\\vuruzore\\EXE", "", root + "/VuruZore/exe"},
        {"C:\\VURUZORE\\exe\\Nuevo.TXT", "", root + "/VuruZore/exe/Nuevo.TXT"},  // new file: as written
        {"c:VURUZORE\\EXE", "", root + "/VuruZore/exe"},
        {"\\MISSING\\Sub\\File.dbf", "", root + "/MISSING/Sub/File.dbf"},
        {"\\VURUZORE\\NoDir\\arc00.dbf", "", root + "/VuruZore/NoDir/arc00.dbf"},
        {"QZEMP.DBF", "\\VURUZORE\\VUVAVU\\", root + "/VuruZore/vuvavu/qzemp.DBF"},
        {"/VURUZORE//kvrtem/./ARC00.dbf", "", root + "/VuruZore/KVRTEM/arc00.dbf"},
        {"\\VURUZORE\\KVRTEM\\..\\EXE", "", root + "/VuruZore/exe"},
        {"\\..\\..\\VURUZORE", "", root + "/VuruZore"},  // never above the root
        {"\\", "", root},
        {"kvrtem\\arc00.dbf", "\\VURUZORE", root + "/VuruZore/KVRTEM/arc00.dbf"},
    };
    // The system path is streamed into the failure message, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(path::resolve(c.system, c.base), c.host) << c.system;

    // The default extension is added only when the name has none, and the result still takes the
    // existing file's case; CONFIG.QZ keeps its own extension.
    EXPECT_EQ(path::resolveWithDefaultExt("\\VURUZORE\\KVRTEM\\ARC00", ".dbf"),
              root + "/VuruZore/KVRTEM/arc00.dbf");
    EXPECT_EQ(path::resolveWithDefaultExt("\\VURUZORE\\CONFIG.QZ", ".dbf"), root + "/VuruZore/CONFIG.QZ");
    EXPECT_TRUE(path::exists("\\VURUZORE\\KVRTEM\\Arc00.Dbf"));
    EXPECT_FALSE(path::exists("\\VURUZORE\\KVRTEM"));  // a folder is not a file
    EXPECT_FALSE(path::exists("\\VURUZORE\\KVRTEM\\ARC01.DBF"));
    // remove reports true only when a file was removed, so the same call made again, with the file
    // gone, returns false.
    EXPECT_TRUE(path::remove("\\VURUZORE\\KVRTEM\\ARC00.DBF"));
    EXPECT_FALSE(fs::exists(root + "/VuruZore/KVRTEM/arc00.dbf"));
    EXPECT_FALSE(path::remove("\\VURUZORE\\KVRTEM\\ARC00.DBF"));
}

// Names are split on backslashes and on a drive's "C:", and only the last part counts: "a.b\c" has
// no extension because the dot sits in a folder name.
TEST(DbfPath, NameParts) {
    EXPECT_EQ(path::fileName("\\VURUZORE\\KVRTEM\\ARC00.DBF"), "ARC00.DBF");
    EXPECT_EQ(path::baseName("\\VURUZORE\\KVRTEM\\ARC00.DBF"), "ARC00");
    EXPECT_EQ(path::baseName("CONFIG.QZ"), "CONFIG");
    EXPECT_EQ(path::baseName("C:QZEMP"), "QZEMP");
    EXPECT_TRUE(path::hasExtension("a\\b.c"));
    EXPECT_FALSE(path::hasExtension("a.b\\c"));
}
