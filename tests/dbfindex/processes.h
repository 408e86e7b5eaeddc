// Processes of the index tests that work beside each other: writers started
// together, each a process of its own, every wait bounded.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace idxtest {

// Processes started together: each runs its body once every one of them
// is there (a pipe closed by the parent), and tells what went wrong
// through a file. wait() ends them all by the limit given (400 s unless told).
class Writers {
public:
    explicit Writers(std::filesystem::path dir, std::chrono::seconds limit = std::chrono::seconds(400))
        : dir_(std::move(dir)), limit_(limit) {
        if (::pipe(go_) != 0) std::abort();
    }
    ~Writers() {
        for (pid_t p : pids_)
            if (p > 0) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
    }
    void start(const std::function<std::string()>& body) {
        const std::string report = (dir_ / ("writer" + std::to_string(pids_.size()) + ".txt")).string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go_[1]);
            char c;
            (void)!::read(go_[0], &c, 1);  // returns when the parent lets every writer go
            const std::string problem = body();
            std::ofstream(report) << problem;
            ::_exit(problem.empty() ? 0 : 1);
        }
        pids_.push_back(pid);
        reports_.push_back(report);
    }
    void go() {
        ::close(go_[0]);
        ::close(go_[1]);
    }
    // What went wrong in each writer ("" for one that did all it had to).
    std::vector<std::string> wait() {
        const auto until = std::chrono::steady_clock::now() + limit_;
        std::vector<std::string> out(pids_.size());
        for (std::size_t i = 0; i < pids_.size(); ++i) {
            int status = 0;
            pid_t got = 0;
            while ((got = ::waitpid(pids_[i], &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (got == 0) {
                ::kill(pids_[i], SIGKILL);
                ::waitpid(pids_[i], &status, 0);
                out[i] = "did not end in time";
            } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::ifstream in(reports_[i]);
                std::stringstream s;
                s << in.rdbuf();
                out[i] = s.str().empty() ? "ended abnormally" : s.str();
            }
            pids_[i] = -1;
        }
        return out;
    }

private:
    std::filesystem::path dir_;
    std::chrono::seconds limit_;
    int go_[2];
    std::vector<pid_t> pids_;
    std::vector<std::string> reports_;
};

}  // namespace idxtest
