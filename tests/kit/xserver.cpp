/*
 * Starts a private Xvfb and gives tests clock-bounded waits. XServer forks Xvfb with -displayfd
 * aimed at a pipe, reads back the display number it writes, and keeps the pid so the destructor
 * can stop and reap it; findProgram locates Xvfb on PATH first. waitUntil polls a condition by
 * wall time, and Watchdog runs a thread that either is disarmed by its destructor or ends the
 * whole process once its limit passes.
 */
#include "tests/kit/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testx {

// PATH entries are split at ':' and an empty entry means the current folder, so "a::b" tries a,
// then ., then b; with no PATH at all "/usr/bin:/bin" is searched.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // Looping while at <= size lets a trailing ':' produce a last empty entry, which becomes ".".
    while (at <= p.size()) {
        size_t end = p.find(':', at);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(at, end - at);
        if (dir.empty()) dir = ".";
        std::string full = dir + "/" + name;
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
        at = end + 1;
    }
    return {};
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds step) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The sleep runs even when it passes the deadline, so the wait can overrun the limit by up to
    // one step plus the final check.
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(step);
    }
    return ready();
}

Watchdog::Watchdog(std::chrono::seconds limit, std::function<void()> last)
    : t_([this, limit, last = std::move(last)] {
          std::unique_lock lock(m_);
          // The predicate form returns true only when the destructor set done_; a timeout falls
          // through to the report and exit.
          if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
          const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
          std::fprintf(stderr, "\nwatchdog: still running after %lld s%s%s%s; the run is ended as failed\n",
                       static_cast<long long>(limit.count()), t ? " in " : "", t ? t->test_suite_name() : "",
                       t ? (std::string(".") + t->name()).c_str() : "");
          std::fflush(stderr);
          if (last) last();
          // _Exit skips destructors and atexit handlers, so a hung test cannot block the exit.
          std::_Exit(1);
      }) {}

Watchdog::~Watchdog() {
    {
        // done_ is set under the mutex so the thread's predicate cannot miss it between its check
        // and its wait.
        std::lock_guard lock(m_);
        done_ = true;
    }
    cv_.notify_all();
    t_.join();
}

XServer::XServer() {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) {
        why_ = "Xvfb not found";
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The server goes with the test, even when the test dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        // The write end of the pipe stays open across execv, so Xvfb writes its display number to
        // that descriptor.
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv{xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset", nullptr};
        ::execv(xvfb.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display number it took once it accepts clients; a
    // loaded machine may take a good while to start it.
    std::string got;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // After EINTR the loop recomputes the time left, so the whole wait stays within 60 s.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    while (!got.empty() && (got.back() == '\n' || got.back() == ' ')) got.pop_back();
    // After trimming, only digits count: "1\n" gives ":1"; anything else kills and reaps the
    // child.
    if (got.empty() || got.find_first_not_of("0123456789") != std::string::npos) {
        why_ = "Xvfb did not start";
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    display_ = ":" + got;
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace testx
