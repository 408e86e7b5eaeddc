// Small helpers for reading and writing whole ranges of a file descriptor
// and for the byte orders of the table formats.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include <sys/types.h>

#include "platform/dbf/error.h"

namespace dbf::io {

// Reads up to n bytes at off; returns the count read (short only at the end
// of the file). Throws Error (Read) naming `path` on an I/O error.
std::size_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off, const std::string& path);
// Writes all n bytes at off; throws Error (Write) naming `path`.
void writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off, const std::string& path);
std::uint64_t fileSize(int fd, const std::string& path);
// An index file's length, and its first n bytes read into h: a file shorter
// than `least` bytes (or than n) is refused as damaged (advice::indexTooShort).
std::uint64_t readHeader(int fd, const std::string& path, unsigned char* h, std::size_t n, std::uint64_t least);

// Every file of the data folders (tables, memo files, indexes, lock files)
// is opened through the two functions below: without blocking (a pipe or a
// device put in a file's place would hold the run for ever in its open,
// with whatever locks it holds already), and taken only when what was
// opened is a regular file (a symbolic link is followed to the file it
// names); anything else is refused naming the file, before any lock is
// taken on it.
struct OpenedFile {
    int fd = -1;
    bool readOnly = false;
    std::uint64_t size = 0;
};
// Opens an existing file for reading and writing, or read-only when asked
// or when the file or its folder allows no more (`readOnly` is then set).
// Throws Error (Open) naming `path`, the command `op` and `what` the file is
// (in UTF-8: "el índice", "el archivo de memos", "la tabla").
OpenedFile openDataFile(const std::string& path, bool readOnly, const char* op, const char* what);
inline OpenedFile openIndexFile(const std::string& path, bool readOnly, const char* op) {
    return openDataFile(path, readOnly, op, "el índice");
}
// Opens `path` with `flags` (O_RDWR | O_CREAT ...) and `mode` for a file the
// system makes or writes; the same rule. Throws Error (`kind`) naming `path`,
// `op` and what was being done (`doing`: "no se puede crear el archivo de memos").
int openFileToWrite(const std::string& path, int flags, mode_t mode, ErrorKind kind, const char* op,
                    const std::string& doing);

// What tells whether another program replaced or rewrote a file since it
// was read: the file the descriptor holds (device and inode), its length
// and its times of last change (nanoseconds).
struct FileStamp {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t modified = 0, changed = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the open file `fd` (an empty stamp when the system cannot
// tell: then every check finds it changed).
FileStamp stampOf(int fd);
// Whether the file at `path` is still the one `fd` holds and unchanged
// since `stamp` was taken: one fstat and one stat. A path that no longer
// exists counts as the same file (the open one is still read).
bool unchanged(int fd, const std::string& path, const FileStamp& stamp);
// Whether another file now stands at `path` (a rename over it): not the
// file `stamp` was taken of.
bool replacedAtPath(const std::string& path, const FileStamp& stamp);
// The stamp of the file at `path` (an empty stamp when there is none).
FileStamp stampAt(const std::string& path);

// Runs `read`, which reads the file at `path`, again while it fails as on
// a damaged or missing file (Corrupt, Read, Open) and the file changes
// meanwhile, or is not there at all: another program may be writing it or
// putting it in place at this very moment (copying it in, or renaming it
// aside while it rebuilds it and back), and it is read once it is there
// and holds still. A file that holds still and fails is damaged: its error
// comes out; so does the error of a file still missing at the end. At most
// kSettleTries reads, kSettleMs apart.
constexpr int kSettleTries = 25;
constexpr int kSettleMs = 20;
template <class F>
auto readSettled(const std::string& path, F read) -> decltype(read()) {
    for (int tries = 1;; ++tries) {
        const FileStamp before = stampAt(path);
        try {
            return read();
        } catch (const Error& e) {
            const bool settling =
                e.kind() == ErrorKind::Corrupt || e.kind() == ErrorKind::Read || e.kind() == ErrorKind::Open;
            if (tries >= kSettleTries || !settling) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            const FileStamp after = stampAt(path);
            const bool missing = after == FileStamp{};
            if (after == before && !missing) throw;
        }
    }
}
void truncate(int fd, std::uint64_t size, const std::string& path);

// Puts `bytes` in place of the file at `path` (open here as `oldFd`) whole:
// written beside it, every byte checked and synced, then renamed over it,
// so that another program reading the file sees the old one or the new one,
// never a mix of the two. Closes oldFd and returns a descriptor of the new
// file, opened for reading and writing, with the old file's permissions.
// On failure the old file stays as it was (oldFd too), nothing is left
// beside it, and Error (Write) names `path` and the cause.
int replaceWhole(const std::string& path, int oldFd, const void* bytes, std::size_t n);

// The lock a program holds on an index file while it changes the file in
// place (a write lock on the index file's byte 0x7FFFFFFE, past any page):
// two programs never change the pages of one index at once. Waits at most
// kIndexLockMs; then Error (Write) names `path` and `op`. Once a wait for a
// file has run out, this program's next changes of that file only try,
// without waiting again, until one of them gets the lock: a run that stops
// on a held index (and takes back what it wrote) waits for it once, not
// once for every write it tries.
constexpr int kIndexLockMs = 5000;
class IndexWriteLock {
public:
    IndexWriteLock(int fd, const std::string& path, const char* op);
    ~IndexWriteLock();
    IndexWriteLock(const IndexWriteLock&) = delete;
    IndexWriteLock& operator=(const IndexWriteLock&) = delete;

private:
    int fd_;
};

// Waits at most `millis` until no other program holds the lock above on
// the index file at `path` (a host path): true when none does (or the file
// cannot be opened: its writer then finds that out). For a writer that
// would rather stop before its first change than half way.
bool indexWriterGone(const std::string& path, int millis);

// The change counter an index write leaves (even), from the one the file
// has: while the write's pages go in, the file holds the odd number before
// it (a reader's sign of a writer at work, indexkeypages.h). Another
// program may have left an odd count: the next odd one is taken then.
inline std::uint32_t writtenCounter(std::uint32_t was) { return (was | 1u) + 1u; }

// Syncs the folder that holds `path` (a new name in it reaches the disk);
// false when it cannot be opened or synced.
bool syncFolderOf(const std::string& path);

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
