// A read-only shared mapping of a table file, so that a record reached at
// random (a seek, a step through an index order, a GOTO) is read without a
// system call.
//
// The mapping is of the file, not of a copy: it sees this process's writes
// and other processes' writes and appends as soon as they are made. It is
// made larger than the file (room to grow), and the reader only looks at
// bytes that the file held when it last checked its length. When the file
// outgrows it, it is made again at the same address, inside address space
// set aside for that.
//
// The file's current length bounds every read through the map. A page that
// another program cut short keeps its bytes up to the new end and shows
// bytes 0 after it, without a fault. So a read is taken as inside the file
// when a byte other than 0 stands at its last byte or after it in the same
// page (bytes past a file's end are always 0): the usual case, a record
// ending in a blank or a digit, or followed by the next record's deletion
// flag. Otherwise the file's length is asked (one system call).
//
// A file that another program cuts short under the mapping would make the
// next touch of a page past its new end raise SIGBUS and end the process.
// A guard catches that: its handler puts a page of zero bytes in place of
// the missing one and marks the map as faulted, and the reader, which checks
// faulted() after touching a record, drops the map and reads the file
// instead (which then tells what is missing). The handler only acts on
// addresses inside a map of this kind; any other SIGBUS goes to the handler
// that was there before (or ends the process as usual).
//
// Memory: the map is of the whole file, however large. Its pages are the
// system's file cache, shared with every other reader of the file and
// dropped by the system when memory is needed; they count in the process's
// resident size but are none of its own (anonymous) memory, which a map
// does not grow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dbf {

class FileMap {
public:
    // Address space set aside for a map to grow into in place (at least
    // four times the mapping): growing keeps the map where it is, so a
    // record read through it stays readable.
    static constexpr std::uint64_t kReserve = 1ull << 30;

    FileMap() = default;
    ~FileMap() { unmap(); }
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the file `fd` whose length is `fileLength`, with room to grow.
    // False (and nothing mapped) when the system refuses or every guard slot
    // is in use; the caller then reads with pread.
    bool map(int fd, std::uint64_t fileLength);
    void unmap();
    // Unmaps and forgets that a page was found missing: for a file read
    // afresh (another program replaced it), which copy() may map again.
    void reset() {
        unmap();
        given_up_ = false;
    }

    bool mapped() const { return base_ != nullptr; }
    // Whether [offset, offset + length) lies inside the mapping (not
    // whether the file holds it: see reaches()).
    bool covers(std::uint64_t offset, std::uint64_t length) const {
        return base_ && offset + length <= capacity_;
    }
    // Whether the file `fd` still holds the byte before `end`, which lies
    // in a page of the map that has just been touched: proven by a byte
    // other than 0 at end - 1 or after it in that page, else by the file's
    // length as it is now. Call faulted() after it.
    bool reaches(int fd, std::uint64_t end);
    const char* at(std::uint64_t offset) const { return base_ + offset; }
    std::uint64_t capacity() const { return capacity_; }
    // Whether a page of this map was found missing (the file was cut short)
    // since it was made. Asked after every read through the map: one load.
    bool faulted() const { return fault_ && fault_->load(std::memory_order_acquire); }

    // Copies [offset, offset + length) of the file `fd` into `out` through
    // the map, mapping the file as it is now when the map does not reach so
    // far (for the pages of an index, read one at a time). False when it
    // cannot: the range is not inside the file as it is now (past its end,
    // even inside its last page, or cut off by another program), the system
    // refuses the map, or a page was found missing (the map is then dropped
    // and never made again); the caller reads the file instead, which tells
    // what is wrong.
    bool copy(int fd, std::uint64_t offset, void* out, std::size_t length);

    // Asks the system to set up the page tables of the first `length` bytes
    // (inside the file) at once, for a walk about to touch most of them:
    // far cheaper than a page fault at each new page, and the memory can
    // then be asked for records ahead. Nothing happens where the system
    // cannot.
    void populate(std::uint64_t length) const;
private:
    const char* base_ = nullptr;
    std::uint64_t capacity_ = 0;  // bytes mapped
    std::uint64_t length_ = 0;    // the file's length when last asked
    std::uint64_t reserved_ = 0;  // bytes of address space held from base_
    int slot_ = -1;               // guard slot
    const std::atomic<bool>* fault_ = nullptr;  // the guard slot's mark of a missing page
    bool given_up_ = false;       // copy(): a page was found missing once
};

}  // namespace dbf
