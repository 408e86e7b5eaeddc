/*
 * Reads and writes memory-variable files in the layout given in memfile.h. write upper-cases and
 * cuts the names, sorts them, and encodes each value after a zero-filled 32-byte header. It then
 * appends the end byte and commits the bytes through xb::WholeFile. read walks the same layout
 * back, checking bounds at each header and value, and fails with an xb::Error that names the file
 * and the header's byte offset. save picks the run's visible variables whose names pass matches
 * and hands them to write, while restore declares every variable read as a global.
 */
#include "platform/mem/memfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"
#include "platform/xbase/runtime.h"

namespace mem {
namespace {

// Longest memory-variable file read. The files the system writes are small
// (the launcher's hand-off file holds seven variables, under 1 KB); the
// format allows texts of up to 64 KB, and 16 MB leaves room for some hundreds
// of them while a file in the wrong place (a huge file, a link to a device)
// is refused before it takes the run's memory.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// `path` is a host path (UTF-8), put into the message converted once.
[[noreturn]] void fail(std::string_view op, const std::string& path, const std::string& what) {
    // The path is converted once, and that text serves both as the error's argument and as the
    // start of its message, with code External and area MEM.
    const std::string shown = xb::cp::hostTo1252(path);
    throw xb::Error(std::string(op), {xb::Value::text(shown)}, shown + ": " + what,
                    xb::ErrorCode::External, "MEM");
}

// The name is cut to kNameSize characters before upper-casing, so "customerName" is stored as
// "CUSTOMERNA", while a name of 10 characters or fewer stays whole.
std::string storedName(std::string_view name) {
    std::string n(name.substr(0, std::min(name.size(), kNameSize)));
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

// Appends the double's 64-bit pattern lowest byte first, so the file is little-endian on any host;
// getDouble undoes exactly this.
void putDouble(std::string& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

// p must have 8 readable bytes; read checks this before each call, since numbers and dates take a
// value length of 8.
double getDouble(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Display width of a number with its point and decimals: a number read from
// a field keeps the field's width; one computed at run time has 10 places
// before the point.
int numberWidth(const xb::Value& v, int decimals) {
    // A negative width marks a computed number: with 2 decimals its width is kDefaultNumWidth plus
    // 3, the 3 counting the point and the two decimals.
    if (v.width() >= 0) return v.width();
    return xb::kDefaultNumWidth + (decimals > 0 ? decimals + 1 : 0);
}

}  // namespace

// Case-insensitive: '?' takes exactly one character and '*' any run, none included. An empty mask
// matches only an empty name, and a mask of "*" matches every name.
bool matches(std::string_view name, std::string_view mask) {
    // Iterative wildcard match with one back-track point for the last '*'.
    std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    auto eq = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && eq(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            // On a mismatch after a '*', the star absorbs one more character and matching resumes
            // just after it: for "ABC" against "A*C", B fails against C, the star takes B, then C
            // matches and the loop ends.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Trailing stars match nothing, so "AB*" accepts "AB".
    return m == mask.size();
}

// Taken by value so the names can be rewritten and sorted in this copy. The sort is stable, so two
// names that become equal after cutting keep their given order, and both are written.
void write(const std::string& path, std::vector<Variable> vars) {
    for (auto& v : vars) v.name = storedName(v.name);
    std::stable_sort(vars.begin(), vars.end(),
                     [](const Variable& a, const Variable& b) { return a.name < b.name; });

    std::string out;
    for (const Variable& v : vars) {
        // Checked after storedName, so an empty name fails the whole save before any file is
        // touched.
        if (v.name.empty()) fail("SAVE", path, "una variable sin nombre no se puede guardar");
        char type = 0;
        unsigned lenLo = 0, lenHi = 0;
        std::string value;
        switch (v.value.type()) {
        case xb::Type::Text: {
            const std::string& s = v.value.str();
            // The length is kept in 16 bits and counts the closing 0: a text of 65534 bytes gives
            // 0xFFFF and fits, while one byte more is refused.
            if (s.size() + 1 > 0xFFFF)
                fail("SAVE", path, "el texto de " + v.name + " es demasiado largo para un archivo de variables (64 KB como m\xE1ximo)");
            std::size_t len = s.size() + 1;
            type = 'C';
            // For example, a 299-byte text gives len 300 = 0x012C: byte 16 holds 0x2C and byte 17
            // holds 0x01.
            lenLo = len & 0xFF;
            lenHi = len >> 8;
            value = s;
            value.push_back('\0');
            break;
        }
        case xb::Type::Number: {
            // Decimals and width are clamped into one byte each, with the width at least 1. The
            // value itself is stored as the full double, not rounded to those decimals.
            int dec = std::clamp(v.value.displayDecimals(), 0, 255);
            type = 'N';
            lenLo = static_cast<unsigned>(std::clamp(numberWidth(v.value, dec), 1, 255));
            lenHi = static_cast<unsigned>(dec);
            putDouble(value, v.value.num());
            break;
        }
        case xb::Type::Date:
            type = 'D';
            lenLo = 1;
            putDouble(value, static_cast<double>(v.value.day()));
            break;
        case xb::Type::Logical:
            type = 'L';
            lenLo = 1;
            value.push_back(v.value.log() ? 1 : 0);
            break;
        case xb::Type::Nil:
        case xb::Type::Block:
            // Skips the header too, so such a variable leaves nothing in the file.
            continue;  // not kept in a memory-variable file
        }
        // The header is zero-filled, so the padding and reserved bytes are 0. Since the name has
        // at most 10 bytes, byte 10 stays 0 after it.
        char header[kHeaderSize] = {};
        std::memcpy(header, v.name.data(), v.name.size());
        header[11] = static_cast<char>(static_cast<unsigned char>(type) | kTypeFlag);
        header[16] = static_cast<char>(lenLo);
        header[17] = static_cast<char>(lenHi);
        out.append(header, kHeaderSize);
        out += value;
    }
    // Present even when no variable was kept, so an empty save writes a one-byte file that read
    // returns as an empty list.
    out.push_back(static_cast<char>(kEndByte));

    // Written beside the file and put in place whole: a save that fails
    // leaves the earlier file as it was.
    auto f = xb::retrying([&] {
        // The create failure carries allowRetry for xb::retrying to act on; the commit failure
        // below is thrown without it.
        auto made = std::make_unique<xb::WholeFile>(path);
        if (!made->ok())
            throw xb::Error("SAVE", {xb::Value::text(xb::cp::hostTo1252(path))},
                            xb::notWritten(xb::cp::hostTo1252(path), made->cause()), xb::ErrorCode::External, "MEM")
                .allowRetry();
        return made;
    });
    f->write(out);
    if (int e = f->commit())
        throw xb::Error("SAVE", {xb::Value::text(xb::cp::hostTo1252(path))},
                        xb::notWritten(xb::cp::hostTo1252(path), xb::writeCause(e)), xb::ErrorCode::External, "MEM");
}

// The mask is tested against each name as the run lists it, before storedName cuts it.
void save(const std::string& path, std::string_view mask) {
    std::vector<Variable> vars;
    for (auto& [name, value] : xb::rt().visibleVariables())
        if (matches(name, mask)) vars.push_back(Variable{name, value});
    write(path, std::move(vars));
}

std::vector<Variable> read(const std::string& path) {
    std::string bytes;
    const xb::ReadStatus st = xb::readWholeFile(path, kMaxFileBytes, bytes);
    if (!st.ok()) fail("RESTORE", path, "no se puede leer: " + st.problem);
    const std::string_view data(bytes);

    std::vector<Variable> vars;
    std::size_t pos = 0;
    for (;;) {
        // Running out of bytes before 0x1A is an error even right after a whole variable, so a
        // file is complete only with its end byte.
        if (pos >= data.size()) fail("RESTORE", path, "el archivo est\xE1 cortado (le falta el byte final 0x1A)");
        if (static_cast<unsigned char>(data[pos]) == kEndByte) break;
        // Keeps the header's offset for messages after pos has moved past it.
        std::size_t at = pos;
        auto where = [&] { return " (cabecera de variable en el byte " + std::to_string(at) + ")"; };
        // Written as size minus pos, which cannot wrap, because the check above ensures pos is
        // below size.
        if (data.size() - pos < kHeaderSize) fail("RESTORE", path, "el archivo est\xE1 cortado en una cabecera de variable" + where());
        const auto* h = reinterpret_cast<const unsigned char*>(&data[pos]);
        pos += kHeaderSize;

        // At most 11 bytes are scanned, so a name filling all 10 bytes with a nonzero byte 10
        // counts as 11 and is refused, as is an empty first byte.
        std::size_t nameLen = 0;
        while (nameLen < kNameSize + 1 && h[nameLen] != 0) ++nameLen;
        if (nameLen == 0 || nameLen > kNameSize)
            fail("RESTORE", path, "falta el nombre de una variable o pasa de 10 caracteres" + where());
        std::string name(reinterpret_cast<const char*>(h), nameLen);
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                fail("RESTORE", path, "un nombre de variable lleva un car\xE1" "cter que ning\xFAn nombre tiene" + where());

        unsigned char type = h[11];
        std::size_t valueLen = 0;
        switch (type) {
        // Only texts take their length from bytes 16-17; numbers and dates always take 8 bytes and
        // logicals 1, whatever those bytes hold.
        case 'C' | kTypeFlag: valueLen = h[16] | (h[17] << 8); break;
        case 'N' | kTypeFlag:
        case 'D' | kTypeFlag: valueLen = 8; break;
        case 'L' | kTypeFlag: valueLen = 1; break;
        default:
            fail("RESTORE", path, "la variable " + name + " tiene un byte de tipo desconocido (" + std::to_string(type) + ")" + where());
        }
        if (data.size() - pos < valueLen)
            fail("RESTORE", path, "el valor de " + name + " pasa del final del archivo" + where());
        const auto* v = reinterpret_cast<const unsigned char*>(&data[pos]);
        pos += valueLen;

        xb::Value value;
        switch (type & ~kTypeFlag) {
        case 'C': {
            // The stored length counts the closing byte 0; the text ends there.
            std::size_t n = valueLen == 0 ? 0 : valueLen - 1;
            const unsigned char* nul = static_cast<const unsigned char*>(std::memchr(v, 0, n));
            if (nul) n = static_cast<std::size_t>(nul - v);
            value = xb::Value::text(std::string(reinterpret_cast<const char*>(v), n));
            break;
        }
        case 'N':
            // Bytes 16 and 17 become the value's width and decimals, so a number keeps the display
            // it was saved with.
            value = xb::Value::number(getDouble(v), h[16], h[17]);
            break;
        case 'D': {
            double d = getDouble(v);
            // The day number must be finite and between 0 and 1e8; the cast drops any fraction.
            if (!std::isfinite(d) || d < 0 || d > 1e8)
                fail("RESTORE", path, "la fecha " + name + " no guarda un n\xFAmero de d\xED" "a" + where());
            value = xb::Value::date(static_cast<std::int32_t>(d));
            break;
        }
        case 'L':
            // Any nonzero byte reads as true.
            value = xb::Value::logical(v[0] != 0);
            break;
        }
        // Variables are returned in file order, duplicates included.
        vars.push_back(Variable{std::move(name), std::move(value)});
    }
    return vars;
}

void restore(const std::string& path) {
    // read parses the whole file first, so a damaged file throws before any variable is declared.
    for (Variable& v : read(path)) xb::rt().declareGlobal(v.name, std::move(v.value));
}

}  // namespace mem
