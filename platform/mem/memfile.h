// Memory-variable files: named variables saved to a file and restored from
// it (the launcher hand-off file "\VURUZORE\CRYSTAL\CRYSTAL.<user>").
//
// Layout (little-endian), per variable in ascending order of the names:
//   header, 32 bytes
//     0-9    name, upper case, at most 10 characters, padded with bytes 0
//     10     0
//     11     type letter + 128: 0xC3 text, 0xCE number, 0xC4 date, 0xCC logical
//     12-15  0
//     16-17  text: length + 1 (16 bits); number: byte 16 = display width
//            (with the point and decimals), byte 17 = decimals; date and
//            logical: 1, 0
//     18-31  0
//   value
//     text: its bytes and one byte 0; number and date: an IEEE double (the
//     date's day number); logical: one byte, 1 or 0
// and after the last variable one byte 0x1A.
//
// Paths are host paths: the caller resolves the system's Windows paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"

namespace mem {

struct Variable {
    std::string name;  // as stored: upper case, at most 10 characters
    xb::Value value;
};

// Header and end-byte constants.
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kNameSize = 10;
inline constexpr unsigned char kEndByte = 0x1A;
inline constexpr unsigned char kTypeFlag = 0x80;  // added to the type letter

// Writes the variables (names upper-cased and cut to 10 characters, sorted
// ascending), replacing the file whole: written beside it and renamed into
// place, so that a save that fails leaves the earlier file as it was. Nil values and code blocks are not saved.
// Throws xb::Error naming the file when it cannot be written (a create error
// the handler may retry) or a value does not fit the format.
void write(const std::string& path, std::vector<Variable> vars);

// Saves every variable of the run visible now whose name matches `mask`
// ("X*": * any run of characters, ? one character, without regard to case).
void save(const std::string& path, std::string_view mask);

// Reads every variable of a file, read whole by the rule of files read whole
// (platform/xbase/wholefile.h; at most 16 MB). Throws xb::Error naming the
// file when it cannot be opened, is no regular file (a folder, a pipe, a
// device), is larger than the bound, is cut short, has a header of an unknown type or a length
// that runs past its end, or lacks the end byte.
std::vector<Variable> read(const std::string& path);

// Reads the file and creates (or replaces) each variable as a global of the
// run, adding to the variables that exist.
void restore(const std::string& path);

// Whether a variable name matches a mask as `save` uses it.
bool matches(std::string_view name, std::string_view mask);

}  // namespace mem
