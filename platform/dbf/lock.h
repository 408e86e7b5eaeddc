// Byte-range locks on a table file, the way the xBase drivers coordinate
// processes on one machine or on a network share. The locks are open-file-
// description locks (fcntl F_OFD_SETLK): they belong to one open of the file,
// so two opens in one process conflict like two processes do, and closing
// one open does not drop another's locks. They are advisory and lie past any
// real data, in the FoxPro manner of counting down from 0x7FFFFFFE:
//
//   0x7FFFFFFF                 open byte: every shared open holds a read lock
//                              on it, an exclusive open a write lock, so an
//                              exclusive open and any other open exclude
//                              each other (an exclusive read-only open takes
//                              its write lock through a descriptor open for
//                              writing where the user may write the file;
//                              where not, a read lock, and it looks whether
//                              any other open holds the byte)
//   0x7FFFFFFE                 header byte: held (write) while an append
//                              reads and raises the record count
//   0x7FFFFFFE - n             record n (write lock; read lock in a
//                              read-only open)
//   [0x7FFFFFFE - kMaxLockRecords, 0x7FFFFFFE]
//                              file lock: covers the header byte and every
//                              record byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dbf::lock {

inline constexpr std::int64_t kOpenByte = 0x7FFFFFFF;
inline constexpr std::int64_t kHeaderByte = 0x7FFFFFFE;
// Records that the file lock covers (and that can be locked one by one).
inline constexpr std::int64_t kMaxLockRecords = 0x3FFFFFFF;

enum class Kind { Read, Write };

// Tries to take a lock on [start, start+len) without waiting; false when
// another open holds a conflicting one. Errors other than a conflict
// (a file system without locks) count as success, as the drivers do.
bool tryLock(int fd, std::int64_t start, std::int64_t len, Kind kind);
// Tries for up to `millis` milliseconds, retrying every few milliseconds.
bool lockWithin(int fd, std::int64_t start, std::int64_t len, Kind kind, int millis);
void unlock(int fd, std::int64_t start, std::int64_t len);
// Whether another open holds a write lock on any of [start, start+len)
// (false where the file system keeps no locks).
bool heldByAnother(int fd, std::int64_t start, std::int64_t len);
// Whether another open holds any lock, read or write, on any of
// [start, start+len) (false where the file system keeps no locks). The
// open's own locks never count: a descriptor's locks do not conflict with
// each other, where a second descriptor of the same process would.
bool lockedByAnother(int fd, std::int64_t start, std::int64_t len);
// The write locks that other opens hold on [start, start+len), each cut to
// that range (a file lock covers many bytes), at most `most` of them (one
// system call each, and one more per range found empty).
struct Range {
    std::int64_t start = 0;
    std::int64_t len = 0;
};
std::vector<Range> heldByOthers(int fd, std::int64_t start, std::int64_t len, std::size_t most);

inline std::int64_t recordByte(std::uint32_t recno) { return kHeaderByte - recno; }
inline std::int64_t fileLockStart() { return kHeaderByte - kMaxLockRecords; }
inline std::int64_t fileLockLength() { return kMaxLockRecords + 1; }

}  // namespace dbf::lock
