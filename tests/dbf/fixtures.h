// Helpers of the table engine's tests: a scratch folder per test and a
// writer of small hand-made DBF / FPT / DBT files, byte by byte, so each
// header variant and each kind of damage can be built on purpose.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dbftest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "dbftest-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* d = ::mkdtemp(buf.data());
        if (!d) std::abort();
        path_ = d;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RawField {
    std::string name;
    char type;
    int length;
    int decimals = 0;
    std::uint8_t flags = 0;
};

// Builds the bytes of a DBF file.
struct RawDbf {
    std::uint8_t version = 0x03;
    std::vector<RawField> fields;
    std::vector<std::string> records;  // each: deleted flag + field bytes
    bool eofByte = true;
    bool vfpBacklink = false;
    std::uint8_t codePage = 0x02;
    // Overrides (-1: computed).
    long headerLength = -1;
    long recordLength = -1;
    long recordCount = -1;
    bool terminator = true;
    // The byte that ends the field list (0x0A in some writers' files).
    char endByte = '\r';
    // Bytes that some writers put after the 0x0D (and the back-link), counted
    // in the header length.
    std::string headerPad;

    int recLen() const {
        int n = 1;
        for (const RawField& f : fields) n += f.length;
        return n;
    }

    std::string bytes() const {
        std::string h(32, '\0');
        h[0] = static_cast<char>(version);
        h[1] = 124;  // 2024
        h[2] = 5;
        h[3] = 17;
        auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        auto put16 = [](std::string& s, std::size_t at, std::uint32_t v) {
            s[at] = static_cast<char>(v & 0xFF);
            s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        };
        long hl = 32 + 32 * static_cast<long>(fields.size()) + 1 + (vfpBacklink ? 263 : 0) +
                  static_cast<long>(headerPad.size());
        put32(h, 4, static_cast<std::uint32_t>(recordCount >= 0 ? recordCount : static_cast<long>(records.size())));
        put16(h, 8, static_cast<std::uint32_t>(headerLength >= 0 ? headerLength : hl));
        put16(h, 10, static_cast<std::uint32_t>(recordLength >= 0 ? recordLength : recLen()));
        h[29] = static_cast<char>(codePage);
        std::uint32_t off = 1;
        for (const RawField& f : fields) {
            std::string d(32, '\0');
            std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 10));
            d[11] = f.type;
            put32(d, 12, off);
            d[16] = static_cast<char>(f.length & 0xFF);
            d[17] = static_cast<char>(f.type == 'C' ? (f.length >> 8) : f.decimals);
            d[18] = static_cast<char>(f.flags);
            off += static_cast<std::uint32_t>(f.length);
            h += d;
        }
        if (terminator) h += endByte;
        else h += ' ';
        if (vfpBacklink) h += std::string(263, '\0');
        h += headerPad;
        for (const std::string& r : records) h += r;
        if (eofByte) h += '\x1A';
        return h;
    }
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream i(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(i), {});
}

// An FPT file: header with the block size, then the memos in order (each
// at the next free block); returns the block number of each memo.
inline std::vector<std::uint32_t> writeFpt(const std::string& path, std::uint32_t blockSize,
                                           const std::vector<std::string>& memos) {
    std::string f(512, '\0');
    std::uint32_t next = (512 + blockSize - 1) / blockSize;
    f.resize(std::size_t(next) * blockSize, '\0');
    std::vector<std::uint32_t> blocks;
    for (const std::string& m : memos) {
        blocks.push_back(next);
        std::string b(8, '\0');
        b[3] = 1;
        std::uint32_t len = static_cast<std::uint32_t>(m.size());
        b[4] = static_cast<char>(len >> 24);
        b[5] = static_cast<char>(len >> 16);
        b[6] = static_cast<char>(len >> 8);
        b[7] = static_cast<char>(len);
        b += m;
        std::size_t nb = (b.size() + blockSize - 1) / blockSize;
        b.resize(nb * blockSize, '\0');
        f += b;
        next += static_cast<std::uint32_t>(nb);
    }
    f[0] = static_cast<char>(next >> 24);
    f[1] = static_cast<char>(next >> 16);
    f[2] = static_cast<char>(next >> 8);
    f[3] = static_cast<char>(next);
    f[6] = static_cast<char>(blockSize >> 8);
    f[7] = static_cast<char>(blockSize & 0xFF);
    writeFile(path, f);
    return blocks;
}

// Pads or cuts a text to a width.
inline std::string pad(const std::string& s, std::size_t w) {
    std::string r = s.substr(0, w);
    r.resize(w, ' ');
    return r;
}
inline std::string padLeft(const std::string& s, std::size_t w) {
    return s.size() >= w ? s.substr(0, w) : std::string(w - s.size(), ' ') + s;
}

}  // namespace dbftest
