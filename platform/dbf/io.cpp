/*
 * Opens, reads, writes and checks the files of tables and indexes through POSIX calls, turning
 * each failure into an Error that names the operation and the path. The reads and writes take an
 * offset, retry when interrupted and loop until the bytes are moved. File stamps (device, inode,
 * size, times) show whether a file changed or another file took its path. replaceWhole swaps in a
 * whole new index file and hands back a descriptor to it. IndexWriteLock holds the header byte of
 * an index for as long as it lives and remembers vain waits across instances.
 */
#include "platform/dbf/io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dbf/advice.h"
#include "platform/dbf/error.h"
#include "platform/dbf/lock.h"
#include "platform/xbase/wholefile.h"

namespace dbf::io {

namespace {

// The words of a refused open after "no se puede abrir la tabla: ".
std::string reason(const xb::ReadStatus& st) {
    // When the status text already begins with the open prefix, only the rest is kept, so the
    // caller's own prefix is not said twice; any other text is kept whole.
    constexpr std::string_view kOpen = "no se puede abrir: ";
    if (st.problem.compare(0, kOpen.size(), kOpen) == 0) return st.problem.substr(kOpen.size());
    return st.problem;
}

}  // namespace

OpenedFile openDataFile(const std::string& path, bool readOnly, const char* op, const char* what) {
    OpenedFile f;
    f.readOnly = readOnly;
    xb::ReadStatus st = xb::openRegularFile(path, readOnly ? O_RDONLY : O_RDWR, f.fd);
    // Only a write open refused for permission or a read-only filesystem falls back; readOnly then
    // reports true, so the caller knows writes will fail.
    if (!st.ok() && !readOnly && (st.error == EACCES || st.error == EROFS)) {
        // A file the user may not write is still read (writes then fail).
        st = xb::openRegularFile(path, O_RDONLY, f.fd);
        f.readOnly = true;
    }
    if (!st.ok()) throw Error(ErrorKind::Open, op, path, advice::es(std::string("no se puede abrir ") + what + ": ") + reason(st));
    struct stat sb {};
    if (::fstat(f.fd, &sb) != 0) {
        // errno is saved before close, which may change it, and the descriptor is closed so a
        // failed open keeps none.
        const int e = errno;
        ::close(f.fd);
        throw Error(ErrorKind::Read, op, path, advice::es(std::string("no se puede leer ") + what + ": ") + xb::readCause(e));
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

// Returns fewer than n bytes only when the file ends first (pread gives 0); callers must check the
// count, as readHeader does.
std::size_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off, const std::string& path) {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Error(ErrorKind::Read, "READ", path, "no se puede leer: " + xb::readCause(errno));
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
            throw Error::writeFailed("WRITE", path, errno);
        }
        done += static_cast<std::size_t>(r);
    }
}

std::uint64_t fileSize(int fd, const std::string& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw Error(ErrorKind::Read, "STAT", path, advice::es("no se puede saber el tamaño del archivo: ") + xb::readCause(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t readHeader(int fd, const std::string& path, unsigned char* h, std::size_t n, std::uint64_t least) {
    const std::uint64_t size = fileSize(fd, path);
    // A file shorter than `least` and a header read cut short both count as a damaged index, not a
    // read error.
    if (size < least || readAt(fd, h, n, 0, path) < n)
        throw Error(ErrorKind::Corrupt, "INDEX", path,
                    advice::indexTooShort(size));
    return size;
}

namespace {

FileStamp stampOfStat(const struct stat& st) {
    FileStamp s;
    s.dev = static_cast<std::uint64_t>(st.st_dev);
    s.ino = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Times become nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005, so stamps compare as
    // single integers.
    s.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

}  // namespace

FileStamp stampOf(int fd) {
    struct stat st {};
    // When fstat fails, the stamp is a default FileStamp rather than an error.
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
    // A path that cannot be stat'ed, such as one removed, does not count as replaced here.
    if (::stat(path.c_str(), &st) != 0) return false;
    return static_cast<std::uint64_t>(st.st_dev) != stamp.dev || static_cast<std::uint64_t>(st.st_ino) != stamp.ino;
}

bool unchanged(int fd, const std::string& path, const FileStamp& stamp) {
    // A stamp whose device and inode are both zero never counts as unchanged, so the caller treats
    // the file as changed.
    if (stamp.ino == 0 && stamp.dev == 0) return false;
    // Both must hold: the open file's stamp is as recorded, and the path still names that same
    // device and inode.
    return stampOf(fd) == stamp && !replacedAtPath(path, stamp);
}

void truncate(int fd, std::uint64_t size, const std::string& path) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throw Error::writeFailed("TRUNCATE", path, errno);
}

int replaceWhole(const std::string& path, int oldFd, const void* bytes, std::size_t n) {
    // The one writer of whole files: written beside the target, every byte
    // checked and synced, renamed over it, the folder synced.
    xb::WholeFile out(path);
    if (!out.ok()) throw Error(ErrorKind::Write, "INDEX", path, advice::indexNotWritten(out.problem()));
    // A descriptor of the new file, taken before it is put in place.
    const int fd = ::open(out.tempPath().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        out.discard();
        throw Error(ErrorKind::Write, "INDEX", path, advice::indexNotWritten(xb::writeCause(e)));
    }
    out.write(std::string_view(static_cast<const char*>(bytes), n));
    if (const int e = out.commit(); e != 0) {
        // Put in place all the same when only the folder's sync failed.
        struct stat now {}, ours {};
        // The path counts as in place when it names the same device and inode as the new
        // descriptor.
        const bool inPlace = ::stat(path.c_str(), &now) == 0 && ::fstat(fd, &ours) == 0 &&
                             now.st_dev == ours.st_dev && now.st_ino == ours.st_ino;
        if (!inPlace) {
            ::close(fd);
            throw Error(ErrorKind::Write, "INDEX", path, advice::indexNotWritten(xb::writeCause(e)));
        }
    }
    ::close(oldFd);
    return fd;
}

namespace {

// The index files (device, inode) whose lock this program waited for in
// vain, until it next gets it.
std::vector<std::pair<dev_t, ino_t>>& waitedInVain() {
    static std::vector<std::pair<dev_t, ino_t>> files;
    return files;
}

}  // namespace

IndexWriteLock::IndexWriteLock(int fd, const std::string& path, const char* op) : fd_(fd) {
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    auto& vain = waitedInVain();
    const auto it = known ? std::find(vain.begin(), vain.end(), std::make_pair(st.st_dev, st.st_ino)) : vain.end();
    const bool waitedBefore = it != vain.end();
    // A file waited for in vain before is tried once with no wait, so a stuck writer costs one
    // full wait per file rather than one per write; success clears that note.
    if (lock::lockWithin(fd_, lock::kHeaderByte, 1, lock::Kind::Write, waitedBefore ? 0 : kIndexLockMs)) {
        if (waitedBefore) vain.erase(it);
        return;
    }
    // When fstat failed, the file cannot be recognised later, so it is not noted and the next
    // attempt waits in full again.
    if (known && !waitedBefore) vain.emplace_back(st.st_dev, st.st_ino);
    // The wait is given in seconds: a kIndexLockMs of 5000 reads as 5.
    throw Error(ErrorKind::Write, op, path, advice::indexWriterBusy(kIndexLockMs / 1000));
}

bool indexWriterGone(const std::string& path, int millis) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened has no writer to wait for.
    if (fd < 0) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    bool gone = false;
    // Polls every 10 ms; `gone` keeps the result of the last check, so a writer still present at
    // the deadline gives false.
    while (!(gone = !lock::heldByAnother(fd, lock::kHeaderByte, 1)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(fd);
    return gone;
}

IndexWriteLock::~IndexWriteLock() { lock::unlock(fd_, lock::kHeaderByte, 1); }

bool syncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "a.ntx" gives ".", "/a.ntx" gives "/", and "data/a.ntx" gives "data".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace dbf::io
