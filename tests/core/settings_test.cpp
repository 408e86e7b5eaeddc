// The settings file: the profile-string service and the typed Get/Set.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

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
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
    }
}

TEST_F(SettingsTest, BinaryJunkIsReadAsLinesWithoutHarm) {
    std::string junk("[Belkane]\r\n\0\x01\xff=\x80\r\nFECHA=01/01/2024\r\n[", 38);
    write(junk);
    core::Settings s(file_);
    EXPECT_EQ(s.readString("Belkane", "FECHA", ""), "01/01/2024");
    EXPECT_EQ(s.readString("", "x", "d"), "d");
}

}  // namespace
