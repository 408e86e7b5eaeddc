#include "platform/dbf/io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dbf/error.h"
#include "platform/dbf/lock.h"
#include "platform/xbase/wholefile.h"

namespace dbf::io {

namespace {

// The words of a refused open after "cannot open the table: ".
std::string reason(const xb::ReadStatus& st) {
    constexpr std::string_view kOpen = "cannot be opened: ";
    if (st.problem.compare(0, kOpen.size(), kOpen) == 0) return st.problem.substr(kOpen.size());
    return st.problem;
}

}  // namespace

OpenedFile openDataFile(const std::string& path, bool readOnly, const char* op, const char* what) {
    OpenedFile f;
    f.readOnly = readOnly;
    xb::ReadStatus st = xb::openRegularFile(path, readOnly ? O_RDONLY : O_RDWR, f.fd);
    if (!st.ok() && !readOnly && (st.error == EACCES || st.error == EROFS)) {
        // A file the user may not write is still read (writes then fail).
        st = xb::openRegularFile(path, O_RDONLY, f.fd);
        f.readOnly = true;
    }
    if (!st.ok()) throw Error(ErrorKind::Open, op, path, std::string("cannot open ") + what + ": " + reason(st));
    struct stat sb {};
    if (::fstat(f.fd, &sb) != 0) {
        const int e = errno;
        ::close(f.fd);
        throw Error(ErrorKind::Read, op, path, std::string("cannot read ") + what + ": " + std::strerror(e));
    }
    f.size = static_cast<std::uint64_t>(sb.st_size);
    return f;
}

int openFileToWrite(const std::string& path, int flags, mode_t mode, ErrorKind kind, const char* op,
                    const std::string& doing) {
    int fd = -1;
    const xb::ReadStatus st = xb::openRegularFile(path, flags, fd, mode);
    if (!st.ok()) throw Error(kind, op, path, doing + ": " + reason(st));
    return fd;
}

std::size_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off, const std::string& path) {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorKind::Read, "READ", path, std::string("read failed: ") + std::strerror(errno));
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off, const std::string& path) {
    std::size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::pwrite(fd, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorKind::Write, "WRITE", path, std::string("write failed: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(r);
    }
}

std::uint64_t fileSize(int fd, const std::string& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw Error(ErrorKind::Read, "STAT", path, std::string("cannot read the file size: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

namespace {

FileStamp stampOfStat(const struct stat& st) {
    FileStamp s;
    s.dev = static_cast<std::uint64_t>(st.st_dev);
    s.ino = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

}  // namespace

FileStamp stampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return stampOfStat(st);
}

FileStamp stampAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stampOfStat(st);
}

bool replacedAtPath(const std::string& path, const FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return static_cast<std::uint64_t>(st.st_dev) != stamp.dev || static_cast<std::uint64_t>(st.st_ino) != stamp.ino;
}

bool unchanged(int fd, const std::string& path, const FileStamp& stamp) {
    if (stamp.ino == 0 && stamp.dev == 0) return false;
    return stampOf(fd) == stamp && !replacedAtPath(path, stamp);
}

void truncate(int fd, std::uint64_t size, const std::string& path) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw Error(ErrorKind::Write, "TRUNCATE", path, std::string("cannot truncate: ") + std::strerror(errno));
}

int replaceWhole(const std::string& path, int oldFd, const void* bytes, std::size_t n) {
    // Through a symbolic link, the file it names is the one replaced.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // Files beside it left by a writer cut short (killed between writing
    // and the rename): a writer holds a lock on its file until the rename,
    // so one whose lock can be taken is a leftover.
    {
        const std::size_t slash = target.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
        const std::string head = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".~";
        std::vector<std::string> left;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
                    name.find_first_not_of("0123456789", head.size()) == std::string::npos)
                    left.push_back(dir + "/" + name);
            }
            ::closedir(d);
        }
        for (const std::string& l : left) {
            const int fd = ::open(l.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            if (lock::tryLock(fd, lock::kHeaderByte, 1, lock::Kind::Write)) ::unlink(l.c_str());
            ::close(fd);
        }
    }
    const std::string beside = target + ".~" + std::to_string(::getpid());
    struct stat st {};
    const mode_t mode = ::fstat(oldFd, &st) == 0 ? (st.st_mode & 07777) : 0644;
    const int fd = ::open(beside.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw Error(ErrorKind::Write, "INDEX", path, std::string("cannot write the index: ") + std::strerror(errno));
    auto fail = [&](const char* what) {
        const int e = errno;
        ::close(fd);
        ::unlink(beside.c_str());
        throw Error(ErrorKind::Write, "INDEX", path, std::string(what) + std::strerror(e));
    };
    (void)::fchmod(fd, mode);  // the old file's, whatever the umask
    (void)lock::tryLock(fd, lock::kHeaderByte, 1, lock::Kind::Write);  // ours until the rename
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            fail("cannot write the index: ");
        }
        done += static_cast<std::size_t>(w);
    }
    if (::fsync(fd) != 0) fail("cannot write the index: ");
    if (::rename(beside.c_str(), target.c_str()) != 0) fail("cannot put the index in place: ");
    lock::unlock(fd, lock::kHeaderByte, 1);
    ::close(oldFd);
    return fd;
}

IndexWriteLock::IndexWriteLock(int fd, const std::string& path, const char* op) : fd_(fd) {
    if (!lock::lockWithin(fd_, lock::kHeaderByte, 1, lock::Kind::Write, kIndexLockMs))
        throw Error(ErrorKind::Write, op, path,
                    "another program is changing the index and did not finish within " +
                        std::to_string(kIndexLockMs / 1000) + " seconds");
}

IndexWriteLock::~IndexWriteLock() { lock::unlock(fd_, lock::kHeaderByte, 1); }

bool syncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace dbf::io
