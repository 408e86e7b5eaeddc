/*
 * Writes files whole and reads them whole, and words their failures for the person. A WholeFile
 * resolves a link to its target, refuses a target that is no writable regular file, and opens a
 * fresh hidden sibling with O_EXCL; write() appends through stdio, finish() flushes, checks the
 * size, fsyncs and closes, and commit() renames over the target and syncs the folder. error_ keeps
 * only the first errno, and once it is set every later step fails or cleans up; done_ and
 * finished_ keep finish() and commit() from running twice. The reading side opens without
 * blocking, accepts only a regular file and never reads past the caller's bound.
 */
#include "platform/xbase/wholefile.h"

#include "platform/xbase/codepage.h"
#include "platform/xbase/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace xb {

namespace {

// Longest part of the target's name kept in the temporary name, so that
// "." + name + ".XXXXXX" stays within a file name's 255 bytes.
constexpr std::size_t kNameKept = 200;
// Attempts at a temporary name that no other file has.
constexpr int kNameAttempts = 64;

std::string randomSuffix() {
    // sizeof kChars counts the terminating zero byte, so the top index is sizeof - 2 and the zero
    // byte is never picked; the generator is seeded once per thread from random_device mixed with
    // the process id.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 gen{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string s(6, 'x');
    for (char& c : s) c = kChars[pick(gen)];
    return s;
}

ReadStatus failed(int e, std::string problem) {
    ReadStatus s;
    // An errno of 0 becomes EIO, so a failure is never mistaken for success by ok(), which tests
    // error == 0.
    s.error = e ? e : EIO;
    s.problem = std::move(problem);
    return s;
}

// What an open file is when it is not a regular file.
ReadStatus notRegular(mode_t m) {
    // Each kind of non-regular file gets its own errno as well as its words: EISDIR for a folder,
    // ENODEV for a device, EINVAL for a pipe, a socket or anything else.
    if (S_ISDIR(m)) return failed(EISDIR, "no es un archivo sino una carpeta");
    if (S_ISFIFO(m)) return failed(EINVAL, "no es un archivo sino una tuber\xED" "a (FIFO)");
    if (S_ISCHR(m) || S_ISBLK(m)) return failed(ENODEV, "no es un archivo sino un dispositivo");
    if (S_ISSOCK(m)) return failed(EINVAL, "no es un archivo sino un socket");
    return failed(EINVAL, "no es un archivo com\xFAn");
}

}  // namespace

namespace {

// The words of a system error that reading and writing share; nullptr for
// the others.
const char* sharedCause(int err) {
    // Returns nullptr for an errno that reading and writing word differently, so readCause and
    // writeCause handle those first and fall back to this.
    switch (err) {
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case ELOOP: return "la ruta da vueltas entre enlaces";
    case EIO: return "error de entrada/salida del disco";
    case EMFILE:
    case ENFILE: return "hay demasiados archivos abiertos";
    case ENOMEM: return "no queda memoria";
    case EBUSY:
    case ETXTBSY: return "el archivo est\xE1 en uso";
    case EROFS: return "el disco es de solo lectura";
    case ENOSPC: return "no queda espacio en el disco";
    case ESTALE: return "el archivo ya no est\xE1 en la unidad de red";
    default: return nullptr;
    }
}

std::string systemError(int err) {
    // The number goes first so that support can match it whatever language strerror answers in.
    return "error del sistema " + std::to_string(err) + " (" + std::strerror(err) + ")";
}

}  // namespace

std::string readCause(int err) {
    switch (err) {
    case ENOENT: return "no existe el archivo o su carpeta";
    case EACCES:
    case EPERM: return "no hay permiso para abrirlo";
    default: break;
    }
    // Read-only causes are checked first; an errno no table knows ends up as its number and
    // strerror text.
    if (const char* c = sharedCause(err)) return c;
    return systemError(err);
}

WholeFile::WholeFile(std::string target) : target_(std::move(target)) {
    namespace fs = std::filesystem;
    struct stat st {};
    bool exists = false;
    // lstat does not follow the link, so S_ISLNK is seen here; if weakly_canonical fails the path
    // stays as given and the rename would replace the link itself.
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link: the file it names is the one replaced, the link stays.
        std::error_code ec;
        fs::path real = fs::weakly_canonical(target_, ec);
        if (!ec) target_ = real.string();
    }
    // stat follows links; a target that does not exist is no error, and exists stays false so no
    // permissions are copied later.
    if (::stat(target_.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            // A folder, a pipe, a device: not put aside by an output.
            const ReadStatus why = notRegular(st.st_mode);
            problem_ = why.problem;
            // cause_ is filled here so that cause() reports what stands under the name rather than
            // writeCause of the errno.
            cause_ = notAFileCause(st.st_mode);
            fail(why.error);
            return;
        }
        // A file that may not be written is not replaced either.
        if (::access(target_.c_str(), W_OK) != 0) {
            // access can fail without setting errno; EACCES is assumed then so fail() is not
            // handed 0.
            fail(errno ? errno : EACCES);
            return;
        }
    }
    const fs::path p(target_);
    std::string name = p.filename().string();
    // A path ending in a slash, such as "out/", has an empty filename and cannot be a file.
    if (name.empty()) {
        fail(EISDIR);
        return;
    }
    // With 200 bytes kept the temporary name is at most 1 + 200 + 1 + 6 = 208 bytes.
    if (name.size() > kNameKept) name.resize(kNameKept);
    const fs::path dir = p.parent_path();
    int fd = -1;
    // O_EXCL makes open fail rather than reuse any existing file; only EEXIST is retried, up to 64
    // names, and any other error stops at once.
    for (int i = 0; i < kNameAttempts && fd < 0; ++i) {
        temp_ = (dir / ("." + name + "." + randomSuffix())).string();
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int e = errno ? errno : EEXIST;
        temp_.clear();
        fail(e);
        return;
    }
    // st still holds the target's stat here only when it exists; a failing fchmod leaves the
    // permissions a new file gets.
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);  // best effort: the file keeps its permissions
    file_ = ::fdopen(fd, "wb");
    // temp_ stays set after this failure, so the destructor's discard() unlinks the empty
    // temporary file.
    if (!file_) {
        int e = errno;
        ::close(fd);
        fail(e);
    }
}

WholeFile::~WholeFile() {
    // Any path that did not reach a successful commit, or an explicit discard, removes the
    // temporary file here.
    if (!done_) discard();
}

std::string WholeFile::problem() const {
    if (!problem_.empty()) return problem_;
    return error_ ? std::strerror(error_) : std::string();
}

std::string WholeFile::cause() const {
    if (!cause_.empty()) return cause_;
    return error_ ? writeCause(error_) : std::string();
}

void WholeFile::fail(int e) {
    // Only the first failure is kept; later ones usually follow from it.
    if (error_ == 0) error_ = e ? e : EIO;
}

bool WholeFile::write(std::string_view bytes) {
    if (error_ || !file_) {
        fail(EBADF);
        return false;
    }
    // fwrite only buffers, so a full disk may show only when finish() flushes; a short count here
    // records errno.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        fail(errno);
        return false;
    }
    return true;
}

int WholeFile::finish() {
    // After commit or discard the file is gone: the recorded error is returned, or EBADF when none
    // was recorded.
    if (done_) return error_ ? error_ : EBADF;
    if (finished_) return 0;
    if (!file_) fail(EBADF);
    if (!error_) {
        // ftello after the flush is the count of bytes handed over; a file whose st_size differs,
        // say 900 against 1000, is treated as EIO.
        if (std::fflush(file_) != 0 || std::ferror(file_)) fail(errno);
        // Every byte handed over is in the file, and on the disk.
        struct stat st {};
        const off_t end = ::ftello(file_);
        if (!error_ && (::fstat(::fileno(file_), &st) != 0 || end < 0)) fail(errno);
        if (!error_ && st.st_size != end) fail(EIO);
        if (!error_ && ::fsync(::fileno(file_)) != 0) fail(errno);
    }
    // The stream is closed even after a failure, and file_ is cleared so that discard() does not
    // close it a second time.
    if (file_ && std::fclose(file_) != 0) fail(errno);
    file_ = nullptr;
    if (error_) {
        discard();
        return error_;
    }
    finished_ = true;
    return 0;
}

int WholeFile::commit() {
    if (done_) return error_ ? error_ : EBADF;
    if (!finished_ && finish() != 0) return error_;
    // The temporary file sits in the target's folder, so this rename replaces the target in one
    // step, never leaving it half written.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
    if (error_) {
        discard();
        return error_;
    }
    // done_ is set before the folder sync, so a sync failure does not make the destructor unlink
    // anything; the file is already in place.
    done_ = true;
    // The folder too, so that the new name is on the disk (a file system
    // that cannot sync a folder, EINVAL, keeps its names another way).
    const std::string dir = std::filesystem::path(target_).parent_path().string();
    const int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        const int r = ::fsync(d);
        const int e = errno;
        ::close(d);
        // EINVAL and EROFS from the folder fsync are not failures; any other errno is recorded and
        // returned although the rename has succeeded.
        if (r != 0 && e != EINVAL && e != EROFS) return error_ = e;
    }
    return 0;
}

void WholeFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    // done_ makes a later finish() or commit() return the error instead of touching the removed
    // file.
    done_ = true;
}

std::string writeCause(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return "no hay permiso para escribir en esa carpeta";
    case ENOENT: return "la carpeta no existe";
    case EISDIR: return "ese nombre es el de una carpeta";
    case EDQUOT: return "se agot\xF3 la cuota del disco";
    case EFBIG: return "el archivo es demasiado grande";
    case ENXIO:
    case ENODEV: return "ese nombre es el de un dispositivo, no el de un archivo";
    // errno 0 still yields words, so a failure with no errno recorded is never told with an empty
    // cause.
    case 0: return "el archivo no se pudo escribir";
    default: break;
    }
    if (const char* c = sharedCause(err)) return c;
    return systemError(err);
}

std::string writeCause(const std::string& path, int err) {
    struct stat st {};
    // For ENOENT nothing stands under the name, so the stat is skipped.
    if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notAFileCause(st.st_mode);
    return writeCause(err);
}

std::string notAFileCause(mode_t m) {
    if (S_ISDIR(m)) return "ese nombre es el de una carpeta";
    if (S_ISFIFO(m)) return "ese nombre es el de una tuber\xED" "a, no el de un archivo";
    if (S_ISCHR(m) || S_ISBLK(m)) return "ese nombre es el de un dispositivo, no el de un archivo";
    if (S_ISSOCK(m)) return "ese nombre es el de un socket, no el de un archivo";
    return "ese nombre no es el de un archivo";
}

std::string notWritten(std::string_view file, std::string_view cause, std::string_view kind) {
    std::string s = "No se pudo grabar el archivo ";
    if (!kind.empty()) s.append(kind).append(" ");
    s.append(file).append(": ").append(cause);
    return s;
}

namespace {

// A size as a person reads it: kilobytes below 10 MB, else megabytes.
std::string sizeWords(unsigned long long bytes) {
    // Both units round up: 1500 bytes gives (1500 + 1023) >> 10 = 2 KB, and exactly 10 MB
    // (10485760 bytes) gives 10 MB.
    if (bytes < (10ull << 20)) return std::to_string((bytes + 1023) >> 10) + " KB";
    return std::to_string((bytes + (1ull << 20) - 1) >> 20) + " MB";
}

// The file's name and its folder, for the person: "Ventas_001.pdf en la
// carpeta /salida".
std::string nameInFolder(const std::string& hostPath, std::string_view shown) {
    namespace fs = std::filesystem;
    if (!shown.empty()) {
        const std::string s(shown);
        const std::size_t slash = s.find_last_of('/');
        // A name without a folder, one whose only slash leads it, or one ending in a slash is
        // shown as given; "/salida/Ventas_001.pdf" splits into the file and "/salida".
        if (slash == std::string::npos || slash == 0 || slash + 1 == s.size()) return s;
        return s.substr(slash + 1) + " en la carpeta " + s.substr(0, slash);
    }
    std::error_code ec;
    const fs::path whole = fs::absolute(hostPath, ec);
    // Host paths are converted to code page 1252 so that the sentence is in one encoding with the
    // Spanish words around it.
    if (ec || !whole.has_parent_path()) return cp::hostTo1252(hostPath);
    return cp::hostTo1252(whole.filename().string()) + " en la carpeta " + cp::hostTo1252(whole.parent_path().string());
}

}  // namespace

std::string roomLeft(const std::string& hostPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::absolute(hostPath, ec).parent_path();
    if (ec || dir.empty()) dir = ".";
    struct statvfs v {};
    if (::statvfs(dir.c_str(), &v) != 0) return {};
    // f_bavail times the fragment size is the room an unprivileged user may take; a failing
    // statvfs gives empty text and the caller says nothing of room.
    return sizeWords(static_cast<unsigned long long>(v.f_bavail) * v.f_frsize);
}

std::string earlierKept(const std::string& hostPath, std::string_view noun) {
    // Written beside the file and put in place only when whole: a file of
    // that name is as it was before the run.
    std::error_code ec;
    const std::string n(noun);
    // An error from exists() counts as no file and gives the second wording.
    return std::filesystem::exists(hostPath, ec)
               ? "el " + n + " que ya hab\xED" "a con ese nombre qued\xF3 como estaba"
               : "no qued\xF3 ning\xFAn " + n + " con ese nombre";
}

std::string wayOnAfterWrite(int err, std::string_view again) {
    if (err == ENOSPC || err == EDQUOT) return "libere espacio en el disco y " + std::string(again);
    return "corrija eso y " + std::string(again);
}

std::string outputNotWritten(std::string_view kind, const std::string& hostPath, int err, std::string cause,
                             std::string_view kept, std::string_view again, std::string_view shown) {
    // The parts join in a fixed order: sentence with file and cause, the room when the disk or
    // quota is full, what stayed of the earlier file, and what to do.
    if (cause.empty()) cause = writeCause(hostPath, err);
    if (err == ENOSPC || err == EDQUOT) {
        // The room the person has now (the temporary file is gone).
        const std::string room = roomLeft(hostPath);
        if (!room.empty()) cause += " (quedan " + room + " libres en esa carpeta)";
    }
    std::string s = notWritten(nameInFolder(hostPath, shown), cause, kind);
    if (!kept.empty()) s.append("; ").append(kept);
    return s + ": " + wayOnAfterWrite(err, again);
}

int writeWholeFile(const std::string& target, std::string_view bytes, std::string* problem, std::string* cause) {
    WholeFile f(target);
    // The result of write() is not needed: a failure sets error_, which ok() sees just after;
    // commit() runs finish() itself.
    if (f.ok()) f.write(bytes);
    const int e = f.ok() ? f.commit() : f.error();
    // problem and cause are only written on failure; on success the caller's strings are left as
    // they were.
    if (e && problem) *problem = f.problem();
    if (e && cause) *cause = f.cause();
    return e;
}

bool writeSystemFile(std::string_view systemPath, std::string_view bytes) {
    std::string_view name = systemPath;
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
    if (name.empty()) return false;
    return writeWholeFile(resolvePath(name), bytes) == 0;
}

// ---------------------------------------------------------------- reading

namespace {


std::string bytesText(unsigned long long n) { return std::to_string(n) + " bytes"; }

}  // namespace

ReadStatus openRegularFile(const std::string& path, int flags, int& fd, mode_t mode) {
    fd = -1;
    // O_NONBLOCK keeps open from waiting on a pipe without a writer; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    int f = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (f < 0) {
        const int e = errno;
        // A pipe opened for writing without a reader (ENXIO), a device that
        // would block: told as what stands there, not as the system's code.
        struct stat st {};
        // When the open fails on something other than a regular file, its kind is told instead of
        // the errno, such as ENXIO for a pipe with no reader.
        if (e != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegular(st.st_mode);
        return failed(e, "no se puede abrir: " + readCause(e));
    }
    struct stat st {};
    if (::fstat(f, &st) != 0) {
        const int e = errno;
        ::close(f);
        return failed(e, "no se puede examinar: " + readCause(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(f);
        return notRegular(st.st_mode);
    }
    const int fl = ::fcntl(f, F_GETFL);
    // The flag is cleared only after the file is known to be regular; a failure here closes the
    // descriptor and leaves fd at -1.
    if (fl < 0 || ::fcntl(f, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(f);
        return failed(e, "no se puede abrir: " + readCause(e));
    }
    fd = f;
    return {};
}

ReadStatus readOpenFile(int fd, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        return failed(e, "no se puede examinar: " + readCause(e));
    }
    if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
    const auto tooLarge = [&](unsigned long long size) {
        return failed(EFBIG, "es demasiado grande: " + bytesText(size) + ", m\xE1s de los " + bytesText(maxBytes) +
                                 " que puede tener un archivo de su clase");
    };
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes)
        return tooLarge(static_cast<unsigned long long>(st.st_size));
    // The size said now, and one byte more to see a file that grew meanwhile.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // When the buffer fills it doubles up to maxBytes + 1; a full buffer of that size proves
        // more than maxBytes bytes: with a bound of 1000 and a file grown from 100, 101 becomes
        // 202, and so on to 1001.
        if (got == bytes.size()) {
            if (bytes.size() > maxBytes) {
                bytes.clear();
                return tooLarge(got);
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
        }
        // pread reads at an explicit offset, so the descriptor's own position neither matters nor
        // moves; EINTR retries the same read.
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            bytes.clear();
            return failed(e, "no se pudo leer: " + readCause(e));
        }
        if (n == 0) break;  // the end (earlier than said when the file shrank meanwhile)
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return {};
}

ReadStatus readWholeFileOrPipe(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    struct stat st {};
    // A path that cannot be stat'ed or is no FIFO is left to readWholeFile, which reports its
    // failure in the usual words.
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return readWholeFile(path, maxBytes, bytes);
    // A pipe: opened blocking, so that the run waits for its writer.
    int fd = -1;
    // Opening a FIFO for reading blocks until a writer opens it; an interrupted open is tried
    // again.
    while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0) {
        const int e = errno;
        return failed(e, "no se puede abrir: " + readCause(e));
    }
    // Another file may stand under the name between the stat and the open, so the open descriptor
    // is checked again.
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {  // replaced meanwhile
        ::close(fd);
        return readWholeFile(path, maxBytes, bytes);
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            bytes.clear();
            return failed(e, "no se pudo leer: " + readCause(e));
        }
        if (n == 0) break;
        // The bound is checked before appending, so bytes never grows past maxBytes; the partial
        // content is dropped on refusal.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            bytes.clear();
            return failed(EFBIG, "es demasiado grande: m\xE1s de los " + bytesText(maxBytes) + " que puede tener un archivo de su clase");
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {};
}

ReadStatus readWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    ReadStatus s = openRegularFile(path, O_RDONLY, fd);
    if (!s.ok()) return s;
    // The descriptor is closed whether or not the read succeeded, and the status of the read is
    // returned.
    s = readOpenFile(fd, maxBytes, bytes);
    ::close(fd);
    return s;
}

}  // namespace xb
