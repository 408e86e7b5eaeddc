// Code page tables: the upper halves (0x80..0xFF) of CP850 and CP1252 as
// Unicode code points, from the published code charts; the lower halves are
// ASCII in both.
#include "platform/xbase/codepage.h"

#include <array>

namespace xb::cp {

namespace {

// Indexed by byte minus 0x80; unicodeTo850 scans it from the start for the reverse direction and
// takes the first matching entry.
constexpr char32_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// CP1252 0x80..0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined in the
// code page and pass through as the C1 control of the same number.
constexpr char32_t kCp1252C1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Unicode -> CP1252 byte; '?' when CP1252 has no such character.
unsigned char unicodeTo1252OrMark(char32_t u) {
    const int b = unicodeTo1252(u);
    return b < 0 ? '?' : static_cast<unsigned char>(b);
}

// A linear scan of 128 entries. It is called only while Tables is built, so the per-byte
// conversions read arrays instead.
unsigned char unicodeTo850(char32_t u) {
    if (u < 0x80) return static_cast<unsigned char>(u);
    for (int i = 0; i < 128; ++i)
        if (kCp850High[i] == u) return static_cast<unsigned char>(0x80 + i);
    // Any code point above ASCII that the table lacks gives '?', and Tables relies on that byte to
    // tell a missing capital from a found one.
    return '?';
}

// The capital of a small Latin letter: a-z and the Latin-1 small letters
// U+00E0..U+00FE (but the division sign) are their capitals' code point +
// 0x20; 0 for any other character.
char32_t capitalOf(char32_t u) {
    if (u >= 'a' && u <= 'z') return u - 0x20;
    // For example, U+00E9 gives U+00C9; U+00F7 is excluded, and U+00FF lies outside the range, so
    // it gives 0.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
    return 0;
}

// Three 256-byte lookup tables indexed by the input byte, filled once from the code point
// functions so that each byte conversion is one array read.
struct Tables {
    std::array<unsigned char, 256> to1252{};
    std::array<unsigned char, 256> to850{};
    std::array<unsigned char, 256> upper850{};
    Tables() {
        for (int c = 0; c < 256; ++c) {
            // CP850 byte to code point to CP1252 byte: byte 0x81 reads U+00FC from kCp850High,
            // which lies in 0xA0..0xFF and so becomes 0xFC.
            to1252[c] = unicodeTo1252OrMark(cp850ToUnicode(static_cast<unsigned char>(c)));
            to850[c] = unicodeTo850(cp1252ToUnicode(static_cast<unsigned char>(c)));
            // A small letter whose capital CP850 also holds takes its byte.
            const char32_t cap = capitalOf(cp850ToUnicode(static_cast<unsigned char>(c)));
            const unsigned char b = cap != 0 ? unicodeTo850(cap) : static_cast<unsigned char>('?');
            // Traced: byte 0x81 gives U+00FC, its capital is U+00DC, found at table index 0x1A, so
            // the result is byte 0x9A. A byte with no capital, or whose capital scans to '?', maps
            // to itself.
            upper850[c] = b != '?' ? b : static_cast<unsigned char>(c);
        }
    }
};

const Tables& tables() {
    // A function-local static, built on the first call; the language makes concurrent first calls
    // wait for that single construction.
    static const Tables t;
    return t;
}

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

int unicodeTo1252(char32_t u) {
    // Code points 0x80..0x9F fall through to the table search, which finds only the five that
    // kCp1252C1 passes through; U+0085, for instance, gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);  // ASCII and Latin-1 are 1252's own
    for (int i = 0; i < 32; ++i)
        if (kCp1252C1[i] == u) return 0x80 + i;
    return -1;
}

char32_t cp850ToUnicode(unsigned char c) { return c < 0x80 ? c : kCp850High[c - 0x80]; }

char32_t cp1252ToUnicode(unsigned char c) {
    if (c < 0x80 || c >= 0xA0) return c;
    return kCp1252C1[c - 0x80];
}

unsigned char cp850To1252(unsigned char c) { return tables().to1252[c]; }
unsigned char cp1252To850(unsigned char c) { return tables().to850[c]; }

std::string cp850To1252(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(cp850To1252(static_cast<unsigned char>(c)));
    return out;
}

std::string cp1252To850(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(cp1252To850(static_cast<unsigned char>(c)));
    return out;
}

unsigned char upper850(unsigned char c) { return tables().upper850[c]; }

std::string upper850(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(upper850(static_cast<unsigned char>(c)));
    return out;
}

std::string cp1252ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s) appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string cp850ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s) appendUtf8(out, cp850ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::size_t utf8Sequence(std::string_view s, char32_t& cp) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t least;
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above are refused at once: the first two can only start
    // overlong forms, the rest only code points beyond U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, least = 0x80, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, least = 0x800, cp = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, least = 0x10000, cp = b0 & 0x07;
    else return 0;
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        // For C3 B1, cp starts at 0x03, then (0x03 << 6) | 0x31 = 0xF1, which is at least 0x80, so
        // the call returns 2.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Catches what the lead byte ranges let through: E0 80 80 decodes to 0, below 0x800, and ED A0
    // 80 decodes to U+D800, a surrogate.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Decodes by itself rather than calling utf8Sequence, so that each malformed spot yields '?' and
// the scan goes on.
std::string utf8To1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t u;
        int len;
        if (c < 0x80) { u = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { u = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { u = c & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the text gives a single '?' and ends the output.
        if (i + len > n) { out += '?'; break; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            u = (u << 6) | (d & 0x3F);
        }
        // Only the lead byte is consumed, so the byte that broke the sequence is read again as a
        // lead: C3 41 gives '?' then 'A'.
        if (!ok) { out += '?'; ++i; continue; }
        // Overlong forms and surrogates are not valid UTF-8.
        static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // A decoded but unacceptable sequence counts as one character: C0 80 gives one '?' and
        // skips both bytes.
        if (u < minimum[len] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) out += '?';
        else out += static_cast<char>(unicodeTo1252OrMark(u));
        i += len;
    }
    return out;
}

// True only when the whole text is well-formed and holds at least one multi-byte sequence; an
// empty or all-ASCII text gives false. A code page 1252 text with 0xF1 followed by 'i' fails,
// because 0xF1 opens a four-byte sequence and 'i' is no continuation byte.
bool plainUtf8(std::string_view s) {
    bool beyondAscii = false;
    while (!s.empty()) {
        char32_t cp = 0;
        const std::size_t n = utf8Sequence(s, cp);
        if (n == 0) return false;
        beyondAscii = beyondAscii || n > 1;
        s.remove_prefix(n);
    }
    return beyondAscii;
}

std::string hostTo1252(std::string_view host) {
    return plainUtf8(host) ? utf8To1252(host) : std::string(host);
}

std::string handTextTo1252(std::string_view bytes) {
    // With the mark, the rest is converted whatever its bytes, so malformed parts become '?'.
    // Without the mark, plainUtf8 decides.
    if (bytes.starts_with(kUtf8Mark)) return utf8To1252(bytes.substr(kUtf8Mark.size()));
    return plainUtf8(bytes) ? utf8To1252(bytes) : std::string(bytes);
}

}  // namespace xb::cp
