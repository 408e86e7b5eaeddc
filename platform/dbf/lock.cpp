#include "platform/dbf/lock.h"

#include <fcntl.h>
#include <unistd.h>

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

bool heldByAnother(int fd, std::int64_t start, std::int64_t len) {
    struct flock fl {};
    fl.l_type = F_RDLCK;  // in conflict with a write lock only
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace dbf::lock
