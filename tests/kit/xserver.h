// A private X server for tests that need real windows: Xvfb started on a
// display number it picks itself (-displayfd), stopped when the object goes.
// With it, what every real-window test needs to end on a busy machine: waits
// bounded by the clock (never by a count of tries, which a loaded machine
// stretches) and a watchdog that ends a run that hangs anyway.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testx {

class XServer {
public:
    // Starts Xvfb (1280x1024, 24 bits); ok() tells whether it runs and
    // why() why not ("Xvfb not found" when it is not installed).
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    // ":N"
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_, why_;
};

// The full path of a program found on PATH, or "".
std::string findProgram(const std::string& name);

// Checks `ready` every `step` until it holds or `limit` of wall time has
// passed (sleeping in between: for tests that drive another process);
// returns whether it held. It is checked once more at the end, so a slow
// machine that answers just at the limit still passes.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(100));

// Ends the test program when it is still running `limit` after the watchdog
// was made: writes the test that was running to stderr, calls `last` (kill
// a child, say), and exits with 1, so that a hang fails the run inside the
// test runner's bound instead of running into its timeout. Disarmed when it
// goes. Xvfb servers started by the program go with it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit, std::function<void()> last = {});
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread t_;
};

}  // namespace testx
