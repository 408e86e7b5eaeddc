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
// A file that another program cuts short under the mapping would make the
// next touch of a page past its new end raise SIGBUS and end the process.
// A guard catches that: its handler puts a page of zero bytes in place of
// the missing one and marks the map as faulted, and the reader, which checks
// faulted() after touching a record, drops the map and reads the file
// instead (which then tells what is missing). The handler only acts on
// addresses inside a map of this kind; any other SIGBUS goes to the handler
// that was there before (or ends the process as usual).
//
// Resident memory: the pages touched through a map count in the process's
// resident size although they are the system's file cache. A touch of one
// byte does not map one page: the system maps the cached pages around a
// fault too (its "fault-around", 64 KiB aligned windows by default), so a
// read at random maps about 50 KiB. The reader tells the map what it
// touched (touched()); the map counts the windows first touched since its
// pages were last released, and when they could hold more than
// kResidentBudget it releases them all. What a table keeps mapped is then
// bounded by bytes, whatever the table's size and the way it is read. (A
// table larger than that bound is not mapped at all: a read at random
// through a map whose pages are released again and again takes a fault
// that costs more than a pread.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dbf {

class FileMap {
public:
    // Bytes one first touch can bring into the resident set: the system's
    // fault-around window (fault_around_bytes, 64 KiB unless changed).
    static constexpr std::uint64_t kWindow = 64ull << 10;
    // Bytes of touched windows above which a map's pages are released.
    static constexpr std::uint64_t kResidentBudget = 4ull << 20;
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

    bool mapped() const { return base_ != nullptr; }
    // Whether [offset, offset + length) lies inside the mapping.
    bool covers(std::uint64_t offset, std::uint64_t length) const {
        return base_ && offset + length <= capacity_;
    }
    const char* at(std::uint64_t offset) const { return base_ + offset; }
    std::uint64_t capacity() const { return capacity_; }
    // Whether a page of this map was found missing (the file was cut short)
    // since it was made. Asked after every read through the map: one load.
    bool faulted() const { return fault_ && fault_->load(std::memory_order_acquire); }
    // Drops the pages touched so far from the process's resident set (they
    // stay in the system's file cache and come back on the next touch).
    void release();
    // Counts a touch of [offset, offset + length) (inside the mapping): the
    // windows it reaches that were not touched since the last release. When
    // those could hold more than kResidentBudget bytes, the pages are
    // released first (pointers into the map stay good: a released page
    // comes back on its next touch). Returns whether it released.
    bool touched(std::uint64_t offset, std::uint64_t length);
    // Bytes of windows touched since the last release (at most
    // kResidentBudget + the windows of one touch).
    std::uint64_t residentBound() const { return resident_; }

private:
    const char* base_ = nullptr;
    std::uint64_t capacity_ = 0;  // bytes mapped
    std::uint64_t reserved_ = 0;  // bytes of address space held from base_
    int slot_ = -1;               // guard slot
    const std::atomic<bool>* fault_ = nullptr;  // the guard slot's mark of a missing page
    std::vector<std::uint64_t> windows_;  // one bit per kWindow bytes: touched since the last release
    std::uint64_t resident_ = 0;          // bytes of the windows marked in windows_
};

}  // namespace dbf
