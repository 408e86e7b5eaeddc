// Small helpers for reading and writing whole ranges of a file descriptor
// and for the byte orders of the table formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dbf::io {

// Reads up to n bytes at off; returns the count read (short only at the end
// of the file). Throws Error (Read) naming `path` on an I/O error.
std::size_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off, const std::string& path);
// Writes all n bytes at off; throws Error (Write) naming `path`.
void writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off, const std::string& path);
std::uint64_t fileSize(int fd, const std::string& path);

// Opens an existing index file for reading and writing, or read-only when
// asked or when the file or its folder allows no more (`readOnly` is then
// set). Throws Error (Open/Read) naming `path` and the command `op`.
struct OpenedFile {
    int fd = -1;
    bool readOnly = false;
    std::uint64_t size = 0;
};
OpenedFile openIndexFile(const std::string& path, bool readOnly, const char* op);
void truncate(int fd, std::uint64_t size, const std::string& path);

inline std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}
inline std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[1] | p[0] << 8);
}
inline void putLe32(unsigned char* p, std::uint32_t v) {
    p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = (v >> 24) & 0xFF;
}
inline void putLe16(unsigned char* p, std::uint16_t v) {
    p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF;
}
inline void putBe32(unsigned char* p, std::uint32_t v) {
    p[3] = v & 0xFF; p[2] = (v >> 8) & 0xFF; p[1] = (v >> 16) & 0xFF; p[0] = (v >> 24) & 0xFF;
}
inline void putBe16(unsigned char* p, std::uint16_t v) {
    p[1] = v & 0xFF; p[0] = (v >> 8) & 0xFF;
}

}  // namespace dbf::io
