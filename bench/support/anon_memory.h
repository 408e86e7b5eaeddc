// The memory figure of the benchmarks: anonymous memory, the pages a program
// allocated for itself (heap, stacks, private copies), `RssAnon` in
// /proc/<pid>/status. The resident size is not the figure: it also counts
// the clean file pages of the tables a run maps, which belong to the
// system's file cache and are dropped by it when memory is needed.
//
// The system keeps no peak of anonymous memory, so the peak is sampled:
// every millisecond while a child runs (the parent reads the child's status
// between its checks for the end), or on a thread of this process
// (SelfAnonPeak). A rise and fall within one
// millisecond can be missed; the memory a report holds for its duration
// cannot.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace bench_memory {

// RssAnon of process `pid` (0: this process) in kB; -1 when it cannot be
// read (the process has ended).
inline long rssAnonKb(pid_t pid = 0) {
    const std::string path = pid ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return -1;
    buf[n] = 0;
    const char* at = std::strstr(buf, "RssAnon:");
    return at ? std::strtol(at + 8, nullptr, 10) : -1;
}

// The peak of this process's anonymous memory from construction on, sampled
// every millisecond on a thread of its own.
class SelfAnonPeak {
public:
    SelfAnonPeak() : thread_([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~SelfAnonPeak() {
        stop_ = true;
        thread_.join();
    }
    SelfAnonPeak(const SelfAnonPeak&) = delete;
    SelfAnonPeak& operator=(const SelfAnonPeak&) = delete;

    // The largest anonymous memory seen so far, in kB (now included).
    long peakKb() {
        sample();
        return peak_.load();
    }

private:
    void sample() {
        const long kb = rssAnonKb();
        long was = peak_.load();
        while (kb > was && !peak_.compare_exchange_weak(was, kb)) {}
    }
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

}  // namespace bench_memory
