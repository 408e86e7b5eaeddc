// The real runner in windows of a private X server, driven from outside as a
// person would: started with the Qt back end at one scale (a dialog unit is
// 2 pixels), keys and clicks sent with xdotool, the screen read back with
// ImageMagick's import. Every tool it runs and every wait is bounded by the
// clock, so a test that drives it ends on a loaded machine too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testx {

class XServer;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A screen region as the server shows it (RGB, 8 bits a channel).
struct Pixels {
    int w = 0, h = 0;
    std::string rgb;
    int gray(int x, int y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * w + x) * 3;
        return (p[0] * 11 + p[1] * 16 + p[2] * 5) / 32;
    }
    // Pixels darker than a light background (text, frames) in [x0,x1) x
    // [y0,y1), clipped to the region.
    int ink(int x0, int y0, int x1, int y1) const;
    // The share of the region's pixels whose gray passes `pred`.
    double share(bool (*pred)(int)) const;
    // The bytes of [x0,x1) x [y0,y1), row after row.
    std::string region(int x0, int y0, int x1, int y1) const;
};

// Runs a shell command line, ended after `seconds` whatever it waits for;
// what it printed on its standard output.
std::string shell(const std::string& cmd, int seconds = 20);

class XProgram {
public:
    // Starts `bin arg` on the server `x` with the Qt back end, the caller's
    // environment less its display and reportes settings, then `env`
    // ("NAME=value", replacing a variable of that name); standard output and
    // error go to `dir`/stderr.txt, the current folder is `dir`/out (made).
    XProgram(const XServer& x, const std::string& bin, const std::string& arg, const std::filesystem::path& dir,
             const std::vector<std::string>& env);
    // Ends the program: asked to end, killed after 10 s.
    ~XProgram();
    XProgram(const XProgram&) = delete;
    XProgram& operator=(const XProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits at most `limit` for the program to end: its exit status, 128 +
    // the signal that ended it, or -1 while it still runs.
    int ended(std::chrono::milliseconds limit);

    // xdotool on the program's server; what it printed.
    std::string xdo(const std::string& args) const;
    // The shown window whose title matches `title` (a regular expression),
    // looked for until `limit` has passed; an empty Rect when there is none.
    Rect window(const std::string& title, std::chrono::milliseconds limit) const;
    // The same as shown now, without waiting.
    Rect shown(const std::string& title) const;
    // The screen inside `r`, saved as `dir`/shot.ppm and read back; empty
    // when it could not be read.
    Pixels grab(const Rect& r, const std::string& shot) const;

private:
    std::string display_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int status_ = -1;  // how it ended, once ended() saw it end
};

}  // namespace testx
