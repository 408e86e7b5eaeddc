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

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4)
// and its code point; 0 when the bytes there are none (a stray continuation
// byte, an overlong form, a surrogate, a sequence cut short).
std::size_t utf8Sequence(std::string_view s, char32_t& cp);
// The code page 1252 byte of a code point; -1 when that code page lacks it.
int unicodeTo1252(char32_t u);

// Host texts. The names of this system's files and folders, and what the
// environment gives (REPORTES_DRIVE, REPORTES_OUT, a script's name), are
// UTF-8; the messages of the system are code page 1252 text, turned into
// UTF-8 once, where they leave (error.log, the transcript, a box). A host
// path goes into a message through this function, so that it is converted
// once and only once: "Compa\xC3\xB1\xC3\xADa" (UTF-8) becomes
// "Compa\xF1\xEDa". A name that is not UTF-8 (a folder named by an 8-bit
// program) is taken as code page 1252 already; a character that code page
// lacks becomes '?', as in every other text of a message.
std::string hostTo1252(std::string_view host);

// Text files written by hand (the settings file, report templates): code
// page 1252 as the business suite writes them, or UTF-8 as editors save
// them, with a byte-order mark or without one. A file without a mark is
// UTF-8 when it is well-formed throughout with at least one character beyond
// ASCII (a text of ASCII alone reads the same either way; code page 1252
// text with accented letters is almost never well-formed UTF-8, as an
// accented letter is followed by a plain one).
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
bool plainUtf8(std::string_view s);
// The text of such a file as code page 1252: the mark dropped, UTF-8
// converted (a character that code page lacks, or a byte that is no UTF-8
// in a file with the mark, becomes '?'), code page 1252 as it is.
std::string handTextTo1252(std::string_view bytes);

}  // namespace xb::cp
