#include "platform/dbf/lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace dbf::lock {
namespace {

int setLock(int fd, short type, std::int64_t start, std::int64_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;  // required for OFD locks
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

bool tryLock(int fd, std::int64_t start, std::int64_t len, Kind kind) {
    int err = setLock(fd, kind == Kind::Write ? F_WRLCK : F_RDLCK, start, len);
    if (err == 0) return true;
    if (err == EAGAIN || err == EACCES) return false;
    // No lock support where the file lives (ENOLCK, EINVAL ...): work
    // without coordination rather than refuse every open.
    return true;
}

bool lockWithin(int fd, std::int64_t start, std::int64_t len, Kind kind, int millis) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
        if (tryLock(fd, start, len, kind)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void unlock(int fd, std::int64_t start, std::int64_t len) {
    setLock(fd, F_UNLCK, start, len);
}

namespace {

// A lock of another open on [start, start+len) that a lock of `type` would
// conflict with (F_RDLCK: write locks only; F_WRLCK: any): its range, or
// false. An open's own locks are never reported (they conflict with
// nothing of it).
bool lockAt(int fd, short type, std::int64_t start, std::int64_t len, Range& held) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
    held.start = fl.l_start;
    held.len = fl.l_len;  // 0: to the end of every file
    return true;
}

bool writeLockAt(int fd, std::int64_t start, std::int64_t len, Range& held) {
    return lockAt(fd, F_RDLCK, start, len, held);
}

}  // namespace

bool heldByAnother(int fd, std::int64_t start, std::int64_t len) {
    Range held;
    return writeLockAt(fd, start, len, held);
}

bool lockedByAnother(int fd, std::int64_t start, std::int64_t len) {
    Range held;
    return lockAt(fd, F_WRLCK, start, len, held);
}

std::vector<Range> heldByOthers(int fd, std::int64_t start, std::int64_t len, std::size_t most) {
    // The system tells one conflicting lock of a range at a time: the parts
    // of the range on either side of it are asked again.
    std::vector<Range> found, open{{start, len}};
    while (!open.empty() && found.size() < most) {
        const Range r = open.back();
        open.pop_back();
        Range held;
        if (r.len <= 0 || !writeLockAt(fd, r.start, r.len, held)) continue;
        const std::int64_t end = r.start + r.len;
        const std::int64_t from = std::max(held.start, r.start);
        const std::int64_t to = held.len == 0 ? end : std::min(held.start + held.len, end);
        if (to <= from) continue;  // a system that answers outside the range asked
        found.push_back({from, to - from});
        open.push_back({r.start, from - r.start});
        open.push_back({to, end - to});
    }
    return found;
}

}  // namespace dbf::lock
