#include "platform/dbf/filemap.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace dbf {
namespace {

// Maps the guard watches over. The handler reads this table, so it is a
// fixed array of atomics (no allocation, no lock in the handler). A slot is
// live while `begin` is not 0.
constexpr int kSlots = 1024;

struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};

Slot g_slots[kSlots];
struct sigaction g_previous;
std::size_t g_pageSize = 4096;

void chain(int sig, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // No handler before ours: back to the default action; returning makes
    // the faulting access happen again, which now ends the process.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
}

void onSigbus(int sig, siginfo_t* info, void* context) {
    const auto addr = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    for (Slot& s : g_slots) {
        std::uintptr_t b = s.begin.load(std::memory_order_acquire);
        if (b == 0 || addr < b || addr >= s.end.load(std::memory_order_acquire)) continue;
        // A page of the file is gone: zero bytes in its place, so the access
        // completes; the reader sees faulted() and stops using the map.
        void* page = reinterpret_cast<void*>(addr & ~(std::uintptr_t(g_pageSize) - 1));
        void* r = ::mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (r == MAP_FAILED) break;  // cannot recover: let the default act
        s.faulted.store(true, std::memory_order_release);
        return;
    }
    chain(sig, info, context);
}

void installGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        long ps = ::sysconf(_SC_PAGESIZE);
        if (ps > 0) g_pageSize = static_cast<std::size_t>(ps);
        struct sigaction sa {};
        sa.sa_sigaction = &onSigbus;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previous);
    });
}

int takeSlot() {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

// Room to grow beyond the file: an eighth of it, at least 1 MiB, so that a
// run of appends remaps seldom.
std::uint64_t withRoom(std::uint64_t length) {
    std::uint64_t room = std::max<std::uint64_t>(length / 8, 1ull << 20);
    std::uint64_t total = length + room;
    return (total + g_pageSize - 1) / g_pageSize * g_pageSize;
}

}  // namespace

bool FileMap::map(int fd, std::uint64_t fileLength) {
    if (sizeof(void*) < 8) return false;  // address space too small to map tables
    const std::uint64_t capacity = withRoom(fileLength);
    if (base_ && capacity <= reserved_) {
        // Grow in place: the same addresses keep showing the same bytes of
        // the file, so a record read before stays readable.
        void* p = ::mmap(const_cast<char*>(base_), static_cast<std::size_t>(capacity), PROT_READ,
                         MAP_SHARED | MAP_FIXED, fd, 0);
        if (p == MAP_FAILED) {
            unmap();
            return false;
        }
        capacity_ = capacity;
        length_ = fileLength;
        return true;
    }
    unmap();
    installGuard();
    int slot = takeSlot();
    if (slot < 0) return false;
    // Address space for the file to grow into (nothing is allocated).
    const std::uint64_t reserve = std::max<std::uint64_t>(capacity * 4, kReserve);
    void* r = ::mmap(nullptr, static_cast<std::size_t>(reserve), PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* p = r == MAP_FAILED ? MAP_FAILED
                              : ::mmap(r, static_cast<std::size_t>(capacity), PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
    if (p == MAP_FAILED) {
        if (r != MAP_FAILED) ::munmap(r, static_cast<std::size_t>(reserve));
        g_slots[slot].taken.store(false);
        return false;
    }
    Slot& s = g_slots[slot];
    s.faulted.store(false, std::memory_order_relaxed);
    s.end.store(reinterpret_cast<std::uintptr_t>(p) + reserve, std::memory_order_release);
    s.begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    base_ = static_cast<const char*>(p);
    capacity_ = capacity;
    length_ = fileLength;
    reserved_ = reserve;
    slot_ = slot;
    fault_ = &s.faulted;
    return true;
}

void FileMap::unmap() {
    if (!base_) return;
    Slot& s = g_slots[slot_];
    s.begin.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(base_), static_cast<std::size_t>(reserved_));
    s.end.store(0, std::memory_order_release);
    s.faulted.store(false, std::memory_order_relaxed);
    s.taken.store(false, std::memory_order_release);
    base_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    reserved_ = 0;
    slot_ = -1;
    fault_ = nullptr;
}

void FileMap::populate(std::uint64_t length) const {
#ifdef MADV_POPULATE_READ
    length = std::min(length, capacity_);
    length -= length % g_pageSize;
    if (base_ && length) ::madvise(const_cast<char*>(base_), static_cast<std::size_t>(length), MADV_POPULATE_READ);
#else
    (void)length;
#endif
}

bool FileMap::reaches(int fd, std::uint64_t end) {
    if (!base_ || end == 0 || end > capacity_) return false;
    // The rest of the page of the last byte: a byte other than 0 there was
    // read from the file, which therefore reaches at least that far.
    const std::uint64_t last = end - 1;
    const std::uint64_t pageEnd = std::min(capacity_, (last / g_pageSize + 1) * g_pageSize);
    for (const char* p = base_ + last; p < base_ + pageEnd; ++p)
        if (*static_cast<const volatile char*>(p) != 0) return true;
    // All 0 to the end of the page: true bytes 0, or bytes past an end
    // that another program has just cut; the length tells which.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    length_ = static_cast<std::uint64_t>(st.st_size);
    return end <= length_;
}

bool FileMap::copy(int fd, std::uint64_t offset, void* out, std::size_t length) {
    if (given_up_) return false;
    const std::uint64_t end = offset + length;
    if (!covers(offset, length) || end > length_) {
        // Past what the map shows, or past the length known: the file may
        // have grown since; as it is now, it must hold the whole range.
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (end > size) return false;
        if (!covers(offset, length)) {
            if (!map(fd, size)) return false;
        } else {
            length_ = size;
        }
    }
    if (length == 0) return true;
    std::memcpy(out, at(offset), length);
    const bool inside = reaches(fd, end);
    if (faulted()) {
        unmap();
        given_up_ = true;
        return false;
    }
    return inside;
}

}  // namespace dbf
