// The settings file: the profile-string service and the typed Get/Set.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The bytes of a UTF-16 text with its byte-order mark, as an editor saves
// it when asked for "Unicode" (little-endian) or "Unicode big endian".
std::string utf16(std::u16string_view text, bool littleEndian = true) {
    std::string out = littleEndian ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
    for (char16_t u : text) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("settings_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "VURUZORE.Ini";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& text) {
        std::ofstream(file_, std::ios::binary) << text;
    }
    std::string read() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(SettingsTest, ReadsValuesWithoutSurroundingBlanksAndIgnoresCase) {
    write("[Belkane]\r\n  FECHA =  31/12/2024 \t\r\nIdusuario=07\r\n[VIZADA]\r\nNOMBREP=ACME\r\n");
    core::Settings s(file_);
    EXPECT_EQ(s.readString("Belkane", "FECHA", "DATE()"), "31/12/2024");
    EXPECT_EQ(s.readString("BELKANE", "idusuario", "00"), "07");
    EXPECT_EQ(s.readString("vizada", "NombreP", ""), "ACME");
    // A key of another section is not seen.
    EXPECT_EQ(s.readString("Belkane", "NOMBREP", "x"), "x");
}

TEST_F(SettingsTest, MissingKeyGivesTheDefaultWithoutTrailingBlanks) {
    core::Settings s(file_);  // no file at all
    EXPECT_EQ(s.readString("VIZADA", "NOMBREP", "Empresa Principal KVR        "),
              "Empresa Principal KVR");
    EXPECT_FALSE(fs::exists(file_));  // reading creates nothing
}

TEST_F(SettingsTest, AccentedKeyNamesInCodePage1252) {
    // "Catálogo de Usuarios" with á = 0xE1; the file spells it in upper case.
    write("[Belkane]\r\nCAT\xC1LOGO DE USUARIOS=.T.\r\n");
    core::Settings s(file_);
    EXPECT_EQ(s.readString("Belkane", "Cat\xE1logo de Usuarios", ".F."), ".T.");
}

TEST_F(SettingsTest, GetWritesBackADefaultThatIsMissing) {
    write("; written by the suite\r\n[Belkane]\r\nFECHA=01/02/2025\r\n\r\n[VIZADA]\r\nUBICAP=\\VURUZORE\\\r\n");
    core::Settings s(file_);
    xb::Value v = s.Get("Belkane", "Idusuario", xb::Value::text("00"));
    EXPECT_EQ(v.str(), "00");
    xb::Value b = s.Get("Belkane", "Barra de Botones", xb::Value::logical(true));
    EXPECT_TRUE(b.log());
    // The new keys go after the last line of their section; every other line
    // stays as it was.
    EXPECT_EQ(read(),
              "; written by the suite\r\n[Belkane]\r\nFECHA=01/02/2025\r\nIdusuario=00\r\n"
              "Barra de Botones=.T.\r\n\r\n[VIZADA]\r\nUBICAP=\\VURUZORE\\\r\n");
}

TEST_F(SettingsTest, GetTurnsTheTextIntoTheDefaultsType) {
    write("[Belkane]\r\nTips=.f.\r\nBarra de Estado=.t.\r\nX=no\r\n");
    core::Settings s(file_);
    EXPECT_FALSE(s.Get("Belkane", "Tips", xb::Value::logical(true)).log());
    EXPECT_TRUE(s.Get("Belkane", "Barra de Estado", xb::Value::logical(false)).log());
    EXPECT_FALSE(s.Get("Belkane", "X", xb::Value::logical(true)).log());
    // None of these equals its default: nothing is written.
    EXPECT_EQ(read(), "[Belkane]\r\nTips=.f.\r\nBarra de Estado=.t.\r\nX=no\r\n");
}

TEST_F(SettingsTest, AKeyHoldingItsDefaultIsRewrittenUnchanged) {
    write("[Belkane]\nFECHA = DATE()\nTips=.T.\n");  // LF line ends kept
    core::Settings s(file_);
    EXPECT_EQ(s.Get("Belkane", "FECHA", xb::Value::text("DATE()")).str(), "DATE()");
    EXPECT_EQ(read(), "[Belkane]\nFECHA=DATE()\nTips=.T.\n");
}

TEST_F(SettingsTest, ADefaultWithTrailingBlanksIsNotWrittenBack) {
    core::Settings s(file_);
    xb::Value v = s.Get("VIZADA", "NOMBREP", xb::Value::text("Empresa Principal KVR        "));
    EXPECT_EQ(v.str(), "Empresa Principal KVR");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SettingsTest, MissingFileAndSectionAreCreated) {
    core::Settings s(file_);
    EXPECT_EQ(s.Get("Belkane", "FECHA", xb::Value::text("DATE()")).str(), "DATE()");
    EXPECT_EQ(read(), "[Belkane]\r\nFECHA=DATE()\r\n");
    EXPECT_EQ(s.Get("VIZADA", "UBICAP", xb::Value::text("\\VURUZORE\\")).str(), "\\VURUZORE\\");
    EXPECT_EQ(read(), "[Belkane]\r\nFECHA=DATE()\r\n[VIZADA]\r\nUBICAP=\\VURUZORE\\\r\n");
}

// A read-only settings object reads as Get reads and writes nothing: the
// file keeps its bytes and its time, a missing file is not made.
TEST_F(SettingsTest, AReadOnlySettingsObjectNeverWrites) {
    const std::string text = "[Belkane]\nFECHA = DATE()\nTips=.f.\n";
    write(text);
    struct stat before {};
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);
    core::Settings s(file_, core::SettingsAccess::ReadOnly);
    EXPECT_EQ(s.Get("Belkane", "FECHA", xb::Value::text("DATE()")).str(), "DATE()");  // holds its default
    EXPECT_EQ(s.Get("Belkane", "Idusuario", xb::Value::text("00")).str(), "00");      // missing
    EXPECT_FALSE(s.Get("Belkane", "Tips", xb::Value::logical(true)).log());
    EXPECT_FALSE(s.Set("Belkane", "Tips", xb::Value::logical(true)));
    EXPECT_EQ(read(), text);
    struct stat after {};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    fs::remove(file_);
    EXPECT_EQ(s.Get("VIZADA", "UBICAP", xb::Value::text("\\VURUZORE\\")).str(), "\\VURUZORE\\");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SettingsTest, LastLineWithoutLineEndAndDuplicateSections) {
    write("[A]\r\nk=1\r\n[B]\r\nx=2\r\n[A]\r\nk=9\r\nz=3");
    core::Settings s(file_);
    EXPECT_EQ(s.readString("A", "k", ""), "1");  // the first section of a name counts
    EXPECT_EQ(s.readString("A", "z", "none"), "none");
    ASSERT_TRUE(s.writeString("B", "y", "5"));
    ASSERT_TRUE(s.writeString("A", "k", "4"));
    EXPECT_EQ(read(), "[A]\r\nk=4\r\n[B]\r\nx=2\r\ny=5\r\n[A]\r\nk=9\r\nz=3");
}

TEST_F(SettingsTest, WriteFailsWhenTheFolderIsMissing) {
    core::Settings s(dir_ / "no" / "such" / "VURUZORE.Ini");
    EXPECT_FALSE(s.writeString("A", "k", "v"));
    EXPECT_EQ(s.Get("A", "k", xb::Value::text("v")).str(), "v");  // no error either
}

TEST_F(SettingsTest, AFileFarTooLargeIsRefusedWithItsName) {
    write(std::string(2 << 20, 'x'));
    core::Settings s(file_);
    try {
        s.readString("A", "k", "");
        FAIL() << "expected an error";
    } catch (const core::SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find(file_.string()), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("demasiado grande para un archivo de configuraci\xF3n"), std::string::npos);
    }
}

TEST_F(SettingsTest, BinaryJunkIsReadAsLinesWithoutHarm) {
    std::string junk("[Belkane]\r\n\0\x01\xff=\x80\r\nFECHA=01/01/2024\r\n[", 38);
    write(junk);
    core::Settings s(file_);
    EXPECT_EQ(s.readString("Belkane", "FECHA", ""), "01/01/2024");
    EXPECT_EQ(s.readString("", "x", "d"), "d");
}

// A file saved as UTF-16 is read as the profile service reads it, and the
// keys written back go into it in UTF-16, in its own line ends, every other
// line (a character that code page 1252 lacks among them) as it was.
TEST_F(SettingsTest, Utf16FileIsReadAndWrittenInItsOwnEncodingAndLineEnds) {
    struct Case {
        const char* name;
        bool littleEndian;
        const char16_t* eol;
    };
    for (const Case c : {Case{"LE CR LF", true, u"\r\n"}, Case{"LE LF", true, u"\n"}, Case{"BE CR LF", false, u"\r\n"}}) {
        SCOPED_TRACE(c.name);
        const std::u16string n(c.eol);
        write(utf16(u"[Belkane]" + n + u"FECHA = 31/12/2024 " + n + u"Idusuario=07" + n + n + u"[VIZADA]" + n +
                        u"NOMBREP=Compa\u00F1\u00EDa \u03A9 C.A." + n + u"CAT\u00C1LOGO DE BANCOS=.T." + n,
                    c.littleEndian));
        core::Settings s(file_);
        EXPECT_EQ(s.readString("Belkane", "FECHA", "DATE()"), "31/12/2024");
        EXPECT_EQ(s.Get("Belkane", "Idusuario", xb::Value::text("00")).str(), "07");
        // The omega is not in code page 1252.
        EXPECT_EQ(s.readString("VIZADA", "NOMBREP", ""), "Compa\xF1\xED" "a ? C.A.");
        EXPECT_TRUE(s.Get("VIZADA", "Cat\xE1logo de Bancos", xb::Value::logical(false)).log());
        // Written back: a missing key, a key holding its default, a new section.
        EXPECT_TRUE(s.Get("Belkane", "Tips", xb::Value::logical(true)).log());
        EXPECT_EQ(s.Get("Belkane", "FECHA", xb::Value::text("31/12/2024")).str(), "31/12/2024");
        EXPECT_TRUE(s.writeString("VIZADA", "Elaboraci\xF3n", "s\xED"));
        EXPECT_TRUE(s.writeString("Otra", "K", "v"));
        EXPECT_EQ(read(), utf16(u"[Belkane]" + n + u"FECHA=31/12/2024" + n + u"Idusuario=07" + n + u"Tips=.T." + n + n +
                                    u"[VIZADA]" + n + u"NOMBREP=Compa\u00F1\u00EDa \u03A9 C.A." + n +
                                    u"CAT\u00C1LOGO DE BANCOS=.T." + n + u"Elaboraci\u00F3n=s\u00ED" + n +
                                    u"[Otra]" + n + u"K=v" + n,
                                c.littleEndian));
    }
    // A file of nothing but its byte-order mark gets its first key in UTF-16.
    write(utf16(u""));
    core::Settings s(file_);
    EXPECT_EQ(s.Get("Belkane", "FECHA", xb::Value::text("DATE()")).str(), "DATE()");
    EXPECT_EQ(read(), utf16(u"[Belkane]\r\nFECHA=DATE()\r\n"));
}

// The encodings editors save a settings file in besides code page 1252 and
// UTF-16 with its mark: UTF-8 with its byte-order mark (the mark is not part
// of the first section's name), UTF-8 without one, and UTF-16 without a mark.
// Each is read as UTF-16 with a mark is, and the keys written back go into it
// in its own encoding, with the mark it had (or none), so that a key that is
// there is found and never added a second time.
TEST_F(SettingsTest, Utf8AndUnmarkedUtf16FilesAreReadAndWrittenInTheirOwnEncoding) {
    enum Kind { Utf8Mark, Utf8, Utf16Le, Utf16Be };
    auto bytesOf = [](const std::u16string& text, Kind k) {
        if (k == Utf16Le || k == Utf16Be) return utf16(text, k == Utf16Le).substr(2);  // the mark left out
        std::string out = k == Utf8Mark ? "\xEF\xBB\xBF" : "";
        for (char16_t u : text) {
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return out;
    };
    struct Case {
        const char* name;
        Kind kind;
    };
    for (const Case c : {Case{"UTF-8 with its mark", Utf8Mark}, Case{"UTF-8", Utf8},
                         Case{"UTF-16 LE without a mark", Utf16Le}, Case{"UTF-16 BE without a mark", Utf16Be}}) {
        SCOPED_TRACE(c.name);
        const std::u16string n(u"\r\n");
        write(bytesOf(u"[Belkane]" + n + u"FECHA=15/12/2025" + n + u"Idusuario=07" + n + n + u"[VIZADA]" + n +
                          u"NOMBREP=Compa\u00F1\u00EDa \u03A9 C.A." + n + u"CAT\u00C1LOGO DE BANCOS=.T." + n,
                      c.kind));
        core::Settings s(file_);
        EXPECT_EQ(s.Get("Belkane", "FECHA", xb::Value::text("DATE()")).str(), "15/12/2025");
        EXPECT_EQ(s.Get("Belkane", "Idusuario", xb::Value::text("00")).str(), "07");
        EXPECT_EQ(s.readString("VIZADA", "NOMBREP", ""), "Compa\xF1\xED" "a ? C.A.");
        EXPECT_TRUE(s.Get("VIZADA", "Cat\xE1logo de Bancos", xb::Value::logical(false)).log());
        EXPECT_TRUE(s.Get("Belkane", "Tips", xb::Value::logical(true)).log());
        EXPECT_TRUE(s.writeString("VIZADA", "Elaboraci\xF3n", "s\xED"));
        EXPECT_TRUE(s.writeString("Otra", "K", "v"));
        EXPECT_EQ(read(), bytesOf(u"[Belkane]" + n + u"FECHA=15/12/2025" + n + u"Idusuario=07" + n + u"Tips=.T." +
                                      n + n + u"[VIZADA]" + n + u"NOMBREP=Compa\u00F1\u00EDa \u03A9 C.A." + n +
                                      u"CAT\u00C1LOGO DE BANCOS=.T." + n + u"Elaboraci\u00F3n=s\u00ED" + n +
                                      u"[Otra]" + n + u"K=v" + n,
                                  c.kind));
    }
    // A file of nothing but the UTF-8 mark gets its first key after it.
    write("\xEF\xBB\xBF");
    core::Settings s(file_);
    EXPECT_TRUE(s.writeString("Belkane", "Elaboraci\xF3n", "DATE()"));
    EXPECT_EQ(read(), "\xEF\xBB\xBF[Belkane]\r\nElaboraci\xC3\xB3n=DATE()\r\n");
    // Code page 1252 text with accented letters stays code page 1252.
    write("[VIZADA]\r\nNOMBREP=Compa\xF1\xEDa\r\n");
    EXPECT_EQ(s.readString("VIZADA", "NOMBREP", ""), "Compa\xF1\xEDa");
    EXPECT_TRUE(s.writeString("VIZADA", "Elaboraci\xF3n", "s\xED"));
    EXPECT_EQ(read(), "[VIZADA]\r\nNOMBREP=Compa\xF1\xEDa\r\nElaboraci\xF3n=s\xED\r\n");
}

// A settings file that is there but cannot be read stops the run with an
// error naming it; it is neither taken for a missing file (the defaults)
// nor written into, and a pipe in its place does not hold the run.
TEST_F(SettingsTest, AFileThatCannotBeReadIsAnErrorNamingIt) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"link loop", [&] { fs::create_symlink(file_.filename(), file_); }, "la ruta da vueltas entre enlaces"},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }, "no es un archivo sino una tuber\xED" "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        c.make();
        core::Settings s(file_);
        try {
            s.Get("Belkane", "Idusuario", xb::Value::text("00"));
            ADD_FAILURE() << "read";
        } catch (const core::SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(file_.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(file_)));
    }
}

}  // namespace
