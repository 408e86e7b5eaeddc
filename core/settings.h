// The settings file "\VURUZORE\exe\VURUZORE.Ini": a Windows initialization
// file (sections in brackets, key=value lines) shared with the business suite,
// which writes the working date into it.
//
// Two layers:
//  - the profile-string service (readString / writeString): one key of one
//    section read or written, names compared without regard to letter case
//    (ASCII and the accented letters of code page 1252), values returned
//    without surrounding blanks, every other line of the file kept byte for
//    byte, the file created when missing;
//  - the settings object (Get / Set): a typed read with a default, where a
//    result equal to its default (same type, value and length) is written
//    back, so a missing key is created with its default the first time it is
//    read. A settings object made read-only (a command that must leave the
//    company's folder as it found it) only reads: nothing is written back,
//    and the file is never opened for writing.
//
// Texts are bytes in code page 1252 (the accented key names among them).
// The file itself is in code page 1252 (as the business suite writes it), in
// UTF-8 (with the byte-order mark that editors mostly put, or without one
// when its text is well-formed UTF-8 with a character beyond ASCII), or in
// UTF-16 (little- or big-endian: with its mark, as an editor saves it when
// asked for "Unicode", or plainly without one, every unit of ASCII text
// holding a zero byte). A UTF-8 or UTF-16 file is read as the profile service
// reads a UTF-16 one (a character that code page 1252 lacks is read as '?')
// and written back in its own encoding, with the mark it had, in its own line
// ends, every other line kept unit for unit.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/xbase/value.h"

namespace core {

// A settings file that cannot be used (there but not readable, too large to
// be a settings file, or not a regular file). Names the file and the
// problem. Nothing is written into such a file.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a settings object writes (Get's write-back and Set) or only reads.
enum class SettingsAccess { ReadWrite, ReadOnly };

class Settings {
public:
    // `file` is the host path (already resolved under the drive root).
    explicit Settings(std::filesystem::path file, SettingsAccess access = SettingsAccess::ReadWrite);

    const std::filesystem::path& file() const { return file_; }

    // Reads a key as text. The value comes back without surrounding blanks
    // (blanks and tabs); a missing key, section or file gives `deflt` without
    // its trailing blanks. A file that is there but cannot be read throws
    // SettingsError.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view deflt) const;

    // Writes key=value into the section: replaces the value of an existing
    // key (its first occurrence), adds the key at the end of its section, or
    // adds the section at the end of the file; creates the file when missing
    // (not its folder). Keeps the file's encoding and line endings (CR LF
    // for a new file). Returns false when the file cannot be written (a
    // read-only settings object writes nothing and returns false); throws
    // SettingsError, writing nothing, when it is no settings file.
    bool writeString(std::string_view section, std::string_view key,
                     std::string_view value);

    // The typed read: the default converted to text (a logical as ".T." or
    // ".F."), the text read turned back into the default's type (a logical is
    // true when the text in upper case is ".T."; a number is the number at
    // the start of the text; a text stays as it is). When the result equals
    // the default exactly, the default is written back (not by a read-only
    // settings object).
    xb::Value Get(std::string_view section, std::string_view key,
                  const xb::Value& deflt);

    // Writes a value converted to text as Get converts its default.
    bool Set(std::string_view section, std::string_view key, const xb::Value& value);

    // The text form of a value in the settings file.
    static std::string toText(const xb::Value& v);

private:
    std::filesystem::path file_;
    SettingsAccess access_;
};

}  // namespace core
