// Code pages. Names in the data store are stored in the OEM code page 850;
// the system shows, prints and writes them into workbooks in the Windows code
// page 1252; the Qt back end of the GUI kit converts to UTF-8 at its edge only.
//
// Byte 0x00..0x7F are the same in all three. A CP850 character that CP1252
// lacks (box drawing, a few Greek letters ...) becomes '?' in CP1252;
// likewise the other way. UTF-8 input that is not valid or has no CP1252
// character becomes '?'.
#pragma once

#include <string>
#include <string_view>

namespace xb::cp {

// One character.
unsigned char cp850To1252(unsigned char c);
unsigned char cp1252To850(unsigned char c);
// The Unicode code point of a CP1252 byte (0x81, 0x8D, 0x8F, 0x90, 0x9D, the
// bytes CP1252 leaves undefined, map to U+0081 ... as the Windows API does).
char32_t cp1252ToUnicode(unsigned char c);
// The code point of a CP850 byte.
char32_t cp850ToUnicode(unsigned char c);

// The capital of a CP850 letter: a-z, and the accented small letters whose
// capital CP850 holds (0xA4 n with tilde -> 0xA5, 0xA0 a acute -> 0xB5,
// 0x81 u diaeresis -> 0x9A ...); every other byte as it is (y diaeresis,
// whose capital CP850 lacks, and the sharp s stay small). For comparing
// stored names without regard to letter case.
unsigned char upper850(unsigned char c);
std::string upper850(std::string_view s);

// Whole texts.
std::string cp850To1252(std::string_view s);
std::string cp1252To850(std::string_view s);
std::string cp1252ToUtf8(std::string_view s);
std::string utf8To1252(std::string_view s);
std::string cp850ToUtf8(std::string_view s);

}  // namespace xb::cp
