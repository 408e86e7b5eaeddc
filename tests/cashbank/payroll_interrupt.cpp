// A library the payroll posting tests load into the reportes child
// (LD_PRELOAD) to stop it at a chosen write. It watches the files whose
// names contain one of the texts of PAYROLL_WATCH (comma-separated, without
// regard to letter case: "D2401CD.,D2401MD.,INFCONT1.JRN"), counts every
// write(2)/pwrite(2) to them, and at the write numbered PAYROLL_AT (1-based)
// either kills the process before the write is made (PAYROLL_MODE=kill,
// SIGKILL: what a power cut or kill -9 leaves) or fails that one write with
// ENOSPC (PAYROLL_MODE=enospc: a full disk). After every counted write the
// count so far is written into the file PAYROLL_COUNT, so a clean run tells
// how many writes a posting makes.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFd = 65536;
std::atomic<bool> g_watched[kMaxFd];
std::atomic<long> g_count{0};

struct Config {
    std::vector<std::string> watch;
    long at = 0;
    bool kill = false;
    std::string countFile;
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const Config& config() {
    static const Config c = [] {
        Config k;
        if (const char* w = std::getenv("PAYROLL_WATCH")) {
            std::string all = upper(w);
            std::size_t from = 0;
            while (from <= all.size()) {
                const auto comma = all.find(',', from);
                std::string part = all.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                if (!part.empty()) k.watch.push_back(part);
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        }
        if (const char* a = std::getenv("PAYROLL_AT")) k.at = std::atol(a);
        if (const char* m = std::getenv("PAYROLL_MODE")) k.kill = std::strcmp(m, "kill") == 0;
        if (const char* f = std::getenv("PAYROLL_COUNT")) k.countFile = f;
        return k;
    }();
    return c;
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void track(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFd || !path) return;
    const char* slash = std::strrchr(path, '/');
    const std::string name = upper(slash ? slash + 1 : path);
    bool watched = false;
    for (const auto& w : config().watch)
        if (name.find(w) != std::string::npos) watched = true;
    g_watched[fd] = watched;
}

void saveCount(long n) {
    const Config& c = config();
    if (c.countFile.empty()) return;
    using OpenFn = int (*)(const char*, int, ...);
    static OpenFn realOpen = real<OpenFn>("open");
    const int fd = realOpen(c.countFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    char buf[32];
    const int len = std::snprintf(buf, sizeof buf, "%ld\n", n);
    using WriteFn = ssize_t (*)(int, const void*, size_t);
    static WriteFn realWrite = real<WriteFn>("write");
    [[maybe_unused]] ssize_t w = realWrite(fd, buf, static_cast<size_t>(len));
    ::close(fd);
}

// Called before a write to fd: false when the write is to fail.
bool beforeWrite(int fd) {
    if (fd < 0 || fd >= kMaxFd || !g_watched[fd]) return true;
    const long n = ++g_count;
    const Config& c = config();
    if (c.at > 0 && n == c.at) {
        if (c.kill) ::kill(::getpid(), SIGKILL);
        saveCount(n);
        errno = ENOSPC;
        return false;
    }
    saveCount(n);
    return true;
}

mode_t modeArg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    using Fn = int (*)(const char*, int, ...);
    static Fn f = real<Fn>("open");
    const int fd = f(path, flags, mode);
    track(fd, path);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    using Fn = int (*)(const char*, int, ...);
    static Fn f = real<Fn>("open64");
    const int fd = f(path, flags, mode);
    track(fd, path);
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    using Fn = int (*)(int, const char*, int, ...);
    static Fn f = real<Fn>("openat");
    const int fd = f(dirfd, path, flags, mode);
    track(fd, path);
    return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    using Fn = int (*)(int, const char*, int, ...);
    static Fn f = real<Fn>("openat64");
    const int fd = f(dirfd, path, flags, mode);
    track(fd, path);
    return fd;
}

int close(int fd) {
    if (fd >= 0 && fd < kMaxFd) g_watched[fd] = false;
    using Fn = int (*)(int);
    static Fn f = real<Fn>("close");
    return f(fd);
}

ssize_t write(int fd, const void* buf, size_t n) {
    if (!beforeWrite(fd)) return -1;
    using Fn = ssize_t (*)(int, const void*, size_t);
    static Fn f = real<Fn>("write");
    return f(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    if (!beforeWrite(fd)) return -1;
    using Fn = ssize_t (*)(int, const void*, size_t, off_t);
    static Fn f = real<Fn>("pwrite");
    return f(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
    if (!beforeWrite(fd)) return -1;
    using Fn = ssize_t (*)(int, const void*, size_t, off64_t);
    static Fn f = real<Fn>("pwrite64");
    return f(fd, buf, n, off);
}

}  // extern "C"
