// Waits that a test bounds: a piece of work run in a child process, or the
// real program run with a deadline. A child that has not ended by then is
// killed and the test says so, instead of hanging the whole suite: what is
// tested here is precisely that nothing waits for ever.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bounded {

// A bound generous enough for a loaded machine, far below "for ever".
inline constexpr int kSeconds = 30;

// Runs `work` in a child process and gives back the text it returns (or the
// text of the exception it throws, after "thrown: "); nullopt when the child
// has not ended within `seconds` (it is killed then).
inline std::optional<std::string> inChild(const std::function<std::string()>& work, int seconds = kSeconds) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string("no pipe for the child");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = work();
        } catch (const std::exception& e) {
            text = std::string("thrown: ") + e.what();
        } catch (...) {
            text = "thrown: (not an exception)";
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string text;
    bool ended = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0) continue;
        if (r == 0) break;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            ended = true;  // the child closed its end: it has finished
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (!ended) return std::nullopt;
    return text;
}

// How a bounded run of a program ended.
struct Run {
    bool ended = false;  // false: killed at the bound
    int status = -1;     // exit status (-1 when killed or signalled)
    double seconds = 0;  // how long it ran
};

// Runs `argv` (argv[0] the program's path) in `cwd` with `env` added to the
// environment and its output thrown away; kills it when it has not ended
// within `seconds`.
inline Run program(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                   const std::map<std::string, std::string>& env, int seconds = kSeconds) {
    std::filesystem::create_directories(cwd);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        std::vector<char*> args;
        std::vector<std::string> copy = argv;
        for (auto& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Run r;
    const auto until = start + std::chrono::seconds(seconds);
    int st = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &st, WNOHANG);
        if (w == pid) {
            r.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = r.ended && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A process of another program that holds a POSIX record lock (fcntl
// F_SETLK, as the business suite's runtime takes one) on the whole of a
// file until it is let go: for tests of the waits on a held file.
class LockHolder {
public:
    // `write`: an exclusive lock; else a shared one.
    LockHolder(const std::filesystem::path& file, bool write) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(file.c_str(), write ? O_RDWR : O_RDONLY);
            struct flock fl {};
            fl.l_type = static_cast<short>(write ? F_WRLCK : F_RDLCK);
            fl.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) ::_exit(2);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(3);
            while (::read(go[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        // Bounded: the child either signals or ends (its end closes the pipe).
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        held_ = ::poll(&p, 1, kSeconds * 1000) == 1 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    bool held() const { return held_; }
    void release() {
        if (go_ < 0) return;
        ::close(go_);
        go_ = -1;
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

}  // namespace bounded
