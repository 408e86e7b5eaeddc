// A private X server for tests that need real windows: Xvfb started on a
// display number it picks itself (-displayfd), stopped when the object goes.
#pragma once

#include <string>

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

}  // namespace testx
