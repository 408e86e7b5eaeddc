// Memory-variable files: the launcher hand-off file written byte by byte as
// the format gives it, read back into the run's variables, and damaged files
// refused with the file's name.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/mem/memfile.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"

namespace {

namespace fs = std::filesystem;

// Fixture for each memory-file test: the shared runtime is emptied before and after every test,
// and each test gets its own directory under the system temp path.
class MemFile : public ::testing::Test {
protected:
    // Reset first so globals declared by an earlier test cannot match a mask or survive a restore
    // here; two random_device draws in the directory name keep concurrent runs apart.
    void SetUp() override {
        xb::rt().reset();
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("reportes-mem-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    // Reset again and remove the directory; the error_code overload keeps a failed removal from
    // throwing out of teardown.
    void TearDown() override {
        xb::rt().reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& n) const { return (dir_ / n).string(); }
    // Reads the whole file in binary mode so zero padding and the 0x1A end byte come back
    // unchanged; a file that cannot be opened yields an empty string.
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The hand-off of a label job: the start-up globals, then the call's own
    // X variables, visible by name while the call runs; the run's other
    // variables are not saved.
    void saveHandOff(const std::string& path, const std::string& model, double output) {
        // XFACTIPO and XPVPTOT match the "X*" mask below and are written; USU and EMPRESA do not
        // match and are left out.
        xb::rt().declareGlobal("XFACTIPO", xb::Value::text("U"));
        xb::rt().declareGlobal("XPVPTOT", xb::Value::number(0));
        xb::rt().declareGlobal("USU", xb::Value::text("00"));
        xb::rt().declareGlobal("EMPRESA", xb::Value::text("Empresa Principal KVR"));
        // The frame's variables are visible only while `call` is alive, so it must still be in
        // scope when mem::save runs.
        xb::PrivateFrame call;
        call.declare("XNSALIDA", xb::Value::number(output));
        call.declare("XCMODELRPT", xb::Value::text("\\VURUZORE\\EXE\\" + model + ".RPT"));
        call.declare("XCPATH", xb::Value::text("\\VURUZORE\\EXE"));
        // Eleven characters: the file keeps only the first ten, so this one is read back as
        // XLCHANGEDB.
        call.declare("XLCHANGEDBF", xb::Value::logical(false));
        call.declare("XCFILESQL", xb::Value::text(""));
        // Globals and frame variables are written together in one name order, as the expected
        // bytes of the next test show.
        mem::save(path, "X*");
    }

    // Per-test scratch directory, created in SetUp and removed in TearDown.
    fs::path dir_;
};

// One variable as the format gives it, built by hand.
std::string header(const char* name, char type, unsigned char b16, unsigned char b17) {
    // A 32-byte header, zero-filled, with the name from offset 0; a name of up to ten characters
    // leaves a zero byte before offset 11.
    std::string h(32, '\0');
    std::memcpy(&h[0], name, std::strlen(name));
    // The type letter carries the high bit: 'C' (0x43) + 128 gives 0xC3, the byte checked for
    // XCPATH below.
    h[11] = static_cast<char>(static_cast<unsigned char>(type) + 128);
    // In these helpers byte 16 holds a text's length plus one, 10 for a number, 1 for a logical,
    // with byte 17 left at 0.
    h[16] = static_cast<char>(b16);
    h[17] = static_cast<char>(b17);
    return h;
}
std::string textVar(const char* name, const std::string& v) {
    // The value is followed by one zero byte, which is counted in byte 16: "U" gives length 2 and
    // 34 bytes in all. Since byte 17 stays 0, this helper covers texts of up to 254 characters.
    return header(name, 'C', static_cast<unsigned char>(v.size() + 1), 0) + v + std::string(1, '\0');
}
std::string numVar(const char* name, double d) {
    std::string s(8, '\0');
    std::memcpy(&s[0], &d, 8);  // the machine is little-endian, as the file
    // Header plus the eight raw bytes of the double: 40 bytes per number.
    return header(name, 'N', 10, 0) + s;
}

TEST_F(MemFile, HandOffOfALabelJobByteByByte) {
    std::string path = file("CRYSTAL.00");
    saveHandOff(path, "BARRA3", 1);

    // The variables come out sorted by name, with globals and call variables mixed. A logical
    // false is one zero byte after its header, and the file ends with 0x1A.
    std::string expected = textVar("XCFILESQL", "") +
                           textVar("XCMODELRPT", "\\VURUZORE\\EXE\\BARRA3.RPT") +
                           textVar("XCPATH", "\\VURUZORE\\EXE") +
                           textVar("XFACTIPO", "U") +
                           header("XLCHANGEDB", 'L', 1, 0) + std::string(1, '\0') +
                           numVar("XNSALIDA", 1) +
                           numVar("XPVPTOT", 0) + "\x1A";
    std::string got = bytesOf(path);
    // Sizes are compared first so the loop cannot index past `expected`; each mismatch then
    // reports its byte offset.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(expected[i])) << "byte " << i;

    // The header of XCPATH: type byte 0xC3, length 14, 0.
    std::size_t at = got.find("XCPATH");
    ASSERT_NE(at, std::string::npos);
    // Offset 11 from the start of the name is the type byte.
    EXPECT_EQ(static_cast<unsigned char>(got[at + 11]), 0xC3);
    EXPECT_EQ(got[at + 16], 14);
    EXPECT_EQ(got[at + 17], 0);
}

TEST_F(MemFile, HandOffForBarra1Is284Bytes) {
    std::string path = file("CRYSTAL.00");
    saveHandOff(path, "BARRA1", 2);
    // Worked out: 33 (empty XCFILESQL) + 57 (24-character model path) + 46 (XCPATH) + 34
    // (XFACTIPO) + 33 (logical) + 2 × 40 (numbers) + 1 end byte = 284. Every model name here has
    // six characters, so each hand-off has this size.
    EXPECT_EQ(fs::file_size(path), 284u);
}

TEST_F(MemFile, RoundTripIntoTheRunsGlobals) {
    std::string path = file("CRYSTAL.07");
    saveHandOff(path, "BARRA2", 1);
    {
        // A number with decimals and a date travel too.
        xb::rt().reset();
        // Width 12 and 4 decimals are given explicitly and must survive the trip.
        xb::rt().declareGlobal("XMONTO", xb::Value::number(1234.5678, 12, 4));
        xb::rt().declareGlobal("XTASA", xb::Value::number(0.5));
        xb::rt().declareGlobal("XFECHA", xb::Value::date(xb::date::fromYmd(2024, 2, 29)));
        xb::rt().declareGlobal("XVACIA", xb::Value::emptyDate());
        xb::rt().declareGlobal("XSI", xb::Value::logical(true));
        // A lower-case name with a non-ASCII byte: "X*" still matches it, and it is read back
        // under the upper-case name XMINUS.
        xb::rt().declareGlobal("xminus", xb::Value::text("ab\xE1"));
        mem::save(file("OTRA.MEM"), "X*");
    }
    // Reset so that only the variables declared next, plus the file's contents, exist before the
    // restore.
    xb::rt().reset();
    xb::rt().declareGlobal("XNSALIDA", xb::Value::text("viejo"));  // replaced by the file
    xb::rt().declareGlobal("OTRA", xb::Value::number(5));         // kept
    // Restoring replaces a same-named variable whatever its old type, keeps names the file lacks,
    // and creates the others.
    mem::restore(path);
    EXPECT_EQ(xb::rt().get("XNSALIDA").num(), 1);
    EXPECT_EQ(xb::rt().get("XCMODELRPT").str(), "\\VURUZORE\\EXE\\BARRA2.RPT");
    EXPECT_EQ(xb::rt().get("XCPATH").str(), "\\VURUZORE\\EXE");
    EXPECT_EQ(xb::rt().get("XCFILESQL").str(), "");
    EXPECT_TRUE(xb::rt().get("XLCHANGEDB").isLogical());
    EXPECT_FALSE(xb::rt().get("XLCHANGEDB").log());
    EXPECT_EQ(xb::rt().get("XFACTIPO").str(), "U");
    EXPECT_EQ(xb::rt().get("XPVPTOT").num(), 0);
    EXPECT_EQ(xb::rt().get("OTRA").num(), 5);
    // Only what the mask selected was saved, so EMPRESA does not come back.
    EXPECT_FALSE(xb::rt().exists("EMPRESA"));

    // A second restore adds to what the first one left.
    mem::restore(file("OTRA.MEM"));
    EXPECT_EQ(xb::rt().get("XMONTO").num(), 1234.5678);
    EXPECT_EQ(xb::rt().get("XMONTO").width(), 12);
    EXPECT_EQ(xb::rt().get("XMONTO").decimals(), 4);
    EXPECT_EQ(xb::rt().get("XTASA").num(), 0.5);
    EXPECT_EQ(xb::rt().get("XTASA").width(), 13);  // 10 places, the point and 2 decimals
    EXPECT_EQ(xb::rt().get("XTASA").decimals(), 2);
    EXPECT_EQ(xb::rt().get("XFECHA").day(), xb::date::fromYmd(2024, 2, 29));
    EXPECT_TRUE(xb::rt().get("XVACIA").isDate());
    EXPECT_EQ(xb::rt().get("XVACIA").day(), xb::kEmptyDate);
    EXPECT_TRUE(xb::rt().get("XSI").log());
    EXPECT_EQ(xb::rt().get("XMINUS").str(), "ab\xE1");
}

TEST_F(MemFile, NamesAreCutAndSortedNilsAndBlocksSkipped) {
    std::string path = file("NOMBRES.MEM");
    // NADA holds a default Value and is not written, so three of the four entries come back,
    // upper-cased, cut to ten characters and in name order.
    mem::write(path, {{"zeta", xb::Value::number(1)},
                      {"a_muy_largo_nombre", xb::Value::text("x")},
                      {"NADA", xb::Value()},
                      {"Beta", xb::Value::logical(true)}});
    auto vars = mem::read(path);
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].name, "A_MUY_LARG");
    EXPECT_EQ(vars[1].name, "BETA");
    EXPECT_EQ(vars[2].name, "ZETA");
}

// Matching ignores case and covers the whole name: '*' takes any run of characters, including none
// ("X"); '?' takes exactly one.
TEST_F(MemFile, MaskMatching) {
    struct Case { const char* name; const char* mask; bool match; };
    const Case cases[] = {
        {"XNSALIDA", "X*", true}, {"xnsalida", "X*", true}, {"EMPRESA", "X*", false},
        {"X", "X*", true},        {"AX", "X*", false},      {"XCPATH", "X?PATH", true},
        {"XCPATH", "*PATH", true}, {"XCPATHS", "*PATH", false}, {"ANY", "*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(mem::matches(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(MemFile, DamagedFilesAreClearErrorsNamingTheFile) {
    std::string good = file("BUENO.MEM");
    // The reference file: a 14-byte text value and an 8-byte number.
    mem::write(good, {{"XCPATH", xb::Value::text("\\VURUZORE\\EXE")}, {"XNSALIDA", xb::Value::number(1)}});
    std::string bytes = bytesOf(good);
    // 32 + 14 for XCPATH, 32 + 8 for XNSALIDA, 1 end byte: 87.
    ASSERT_EQ(bytes.size(), 32u + 14 + 32 + 8 + 1);

    std::string unknownType = bytes;
    // The high bit is set but 'Z' is not a known type.
    unknownType[11] = static_cast<char>('Z' + 128);
    std::string plainType = bytes;
    // A letter without its high bit is refused as well.
    plainType[11] = 'C';
    std::string longText = bytes;
    // The text length in bytes 16 and 17 now points far past the 87 bytes of the file.
    longText[16] = static_cast<char>(0xFF);
    longText[17] = static_cast<char>(0x7F);
    std::string noName = bytes;
    noName[0] = '\0';
    std::string longName = bytes;
    // Eleven 'A's leave no zero byte before the type byte at offset 11.
    std::memset(&longName[0], 'A', 11);

    struct Case { const char* what; std::string data; const char* message; };
    // The cut points are 20 (inside the first header), 37 (5 of the 14 text bytes), 56 (10 bytes
    // into the second header), 81 (3 of the 8 number bytes) and 86 (all but the end byte).
    const Case cases[] = {
        {"empty file", "", "el archivo est\xE1 cortado"},
        {"cut in the first header", bytes.substr(0, 20), "cortado en una cabecera de variable"},
        {"cut in a value", bytes.substr(0, 32 + 5), "pasa del final del archivo"},
        {"cut in the second header", bytes.substr(0, 32 + 14 + 10), "cortado en una cabecera de variable"},
        {"cut in the last value", bytes.substr(0, 32 + 14 + 32 + 3), "pasa del final del archivo"},
        {"no end byte", bytes.substr(0, bytes.size() - 1), "le falta el byte final 0x1A"},
        {"unknown type", unknownType, "byte de tipo desconocido"},
        {"type without its flag", plainType, "byte de tipo desconocido"},
        {"text length past the end", longText, "pasa del final del archivo"},
        {"no name", noName, "falta el nombre de una variable"},
        {"name of 11 characters", longName, "falta el nombre de una variable o pasa de 10 caracteres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the same file name, so each error message must name CRYSTAL.99.
        std::string path = file("CRYSTAL.99");
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before restore opens the file.
        std::ofstream(path, std::ios::binary) << c.data;
        // Only xb::Error is caught: a restore that throws nothing is reported as "accepted", and
        // any other exception escapes and fails the test.
        try {
            mem::restore(path);
            ADD_FAILURE() << "accepted";
        } catch (const xb::Error& e) {
            EXPECT_NE(e.description().find("CRYSTAL.99"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.message), std::string::npos) << e.description();
        }
    }
    // Nothing of a damaged file was restored.
    EXPECT_FALSE(xb::rt().exists("XCPATH"));

    // A missing file is reported with its name and the whole chain of causes.
    try {
        mem::read(file("NOEXISTE.00"));
        ADD_FAILURE() << "read a missing file";
    } catch (const xb::Error& e) {
        EXPECT_NE(e.description().find("NOEXISTE.00"), std::string::npos);
        EXPECT_NE(e.description().find("no se puede leer: no se puede abrir: no existe el archivo o su carpeta"), std::string::npos);
    }
    try {
        // An empty list into a folder that does not exist; the error is marked as one that can be
        // retried.
        mem::write(file("no-folder/CRYSTAL.00"), {});
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const xb::Error& e) {
        EXPECT_NE(e.description().find("No se pudo grabar el archivo "), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("CRYSTAL.00: la carpeta no existe"), std::string::npos) << e.description();
        EXPECT_TRUE(e.canRetry());
    }
}

TEST_F(MemFile, AHandOffThatCannotBeWrittenLeavesTheOldFile) {
    const std::string path = file("CRYSTAL.00");
    saveHandOff(path, "BARRA3", 1);
    const std::string old = bytesOf(path);
    ASSERT_EQ(old.size(), 284u);
    // Lists every entry in the directory, so a temporary file left beside CRYSTAL.00 would show up
    // as an extra name.
    auto names = [&] {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
        return v;
    };
    const auto before = names();

    // A value the format cannot hold: refused before anything is written.
    try {
        // The text length is too large for the format, so write throws before the existing file is
        // touched.
        mem::write(path, {{"XCMODELRPT", xb::Value::text(std::string(70000, 'a'))}});
        ADD_FAILURE() << "wrote a text of 70000 bytes";
    } catch (const xb::Error& e) {
        EXPECT_NE(e.description().find("CRYSTAL.00"), std::string::npos) << e.description();
    }
    EXPECT_EQ(bytesOf(path), old);

    // The write itself fails half-way (the file-size limit of a child
    // process stands for a full disk): a write error naming the file, and the
    // old file byte for byte, with no temporary file beside it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is less than the 284-byte hand-off, so the write stops part way.
        struct rlimit lim {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // Exit codes: 0 means the expected error was thrown, 3 means a different message, 2 means
        // no error. _Exit skips destructors and exit handlers, so the child neither runs the
        // fixture teardown (which would delete the directory) nor continues with the remaining
        // tests.
        try {
            saveHandOff(path, "BARRA6", 2);
        } catch (const xb::Error& e) {
            const std::string d = e.description();
            std::_Exit(d.find("No se pudo grabar el archivo ") != std::string::npos &&
                               d.find("CRYSTAL.00: el archivo es demasiado grande") != std::string::npos
                           ? 0
                           : 3);
        }
        std::_Exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status to check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(names(), before);

    // A save that succeeds replaces it whole.
    saveHandOff(path, "BARRA1", 2);
    EXPECT_EQ(fs::file_size(path), 284u);
    EXPECT_NE(bytesOf(path), old);
    EXPECT_EQ(names(), before);
}

}  // namespace
