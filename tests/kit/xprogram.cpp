/*
 * Runs the program under test as a child process on a given X display and inspects what it shows
 * from outside. The constructor spawns it with a rebuilt environment, its output going to
 * stderr.txt and its working directory set to out, both under dir; ended and the destructor reap
 * it. shown, window and grab query the display through xdotool and ImageMagick's import, every
 * command bounded in time by shell, and the captured PPM is parsed into Pixels, whose helpers
 * count dark pixels or copy raw bytes.
 */
#include "tests/kit/xprogram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/kit/xserver.h"

// The parent's environment, read by the constructor to pass it on to the child.
extern char** environ;

namespace testx {

namespace fs = std::filesystem;

// Counts pixels darker than gray 110 in [x0,x1) by [y0,y1), clipped to the image, so a box partly
// outside counts only its inside.
int Pixels::ink(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) n += gray(x, y) < 110;
    return n;
}

double Pixels::share(bool (*pred)(int)) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += pred(gray(x, y));
    // A fraction of all pixels, e.g. 25 matches in a 10x10 image give 0.25; an empty image gives
    // 0.
    return w > 0 && h > 0 ? static_cast<double>(n) / (w * h) : 0;
}

std::string Pixels::region(int x0, int y0, int x1, int y1) const {
    std::string s;
    // Raw RGB bytes, 3 per pixel, row by row; the bounds are not clipped, so they must lie within
    // the image.
    for (int y = y0; y < y1; ++y)
        s += rgb.substr((static_cast<size_t>(y) * w + x0) * 3, static_cast<size_t>(x1 - x0) * 3);
    return s;
}

std::string shell(const std::string& cmd, int seconds) {
    std::string out;
    // timeout sends TERM after `seconds` and KILL 5 s later, so a hung command cannot hold up the
    // test.
    const std::string bounded = "timeout -k 5 " + std::to_string(seconds) + " sh -c '" + [&] {
        std::string q;
        // Each single quote becomes '\'' (close, escaped quote, reopen), so cmd survives inside sh
        // -c '...'.
        for (char c : cmd) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q;
    }() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(bounded.c_str(), "r"), ::pclose);
    // A failed popen yields empty output, as does a command that prints nothing.
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    return out;
}

XProgram::XProgram(const XServer& x, const std::string& bin, const std::string& arg, const fs::path& dir,
                   const std::vector<std::string>& env)
    : display_(x.display()), dir_(dir) {
    fs::create_directories(dir_ / "out");
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // rfind(prefix, 0) is 0 only when v starts with prefix, so nonzero results keep every
        // inherited variable except those set below.
        if (v.rfind("DISPLAY=", 0) && v.rfind("QT_QPA_PLATFORM=", 0) && v.rfind("REPORTES_", 0) &&
            v.rfind("WAYLAND_DISPLAY=", 0))
            vars.push_back(v);
    }
    std::vector<std::string> own = {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "REPORTES_KIT=qt",
                                    "REPORTES_KIT_SCALE=1"};
    own.insert(own.end(), env.begin(), env.end());
    // Each entry replaces any earlier one of the same name, so env from the caller overrides the
    // defaults, e.g. "REPORTES_KIT_SCALE=2" wins over "=1".
    for (const auto& v : own) {
        const std::string name = v.substr(0, v.find('=') + 1);
        std::erase_if(vars, [&](const std::string& o) { return o.rfind(name, 0) == 0; });
        vars.push_back(v);
    }
    std::vector<char*> envp;
    // envp points into the strings of vars, which live until after the spawn.
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = bin, argument = arg;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stdout goes to stderr.txt, truncated each run, and stderr is a copy of it, so both streams
    // land in one file.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const std::string cwd = (dir_ / "out").string();
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // posix_spawn does not search PATH, so bin must be a path; a failed spawn leaves pid_ at -1,
    // which ended and the destructor treat as no child.
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
}

int XProgram::ended(std::chrono::milliseconds limit) {
    // With no child left, the status saved by the call that reaped it is returned again.
    if (pid_ <= 0) return status_;
    int status = 0;
    if (!waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit, std::chrono::milliseconds(50)))
        return -1;
    pid_ = -1;
    // The exit code when it exited, 128 plus the signal when killed (SIGKILL gives 137), -1
    // otherwise.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return status_;
}

XProgram::~XProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waits up to 10 s after SIGTERM, then kills and reaps with a blocking wait so no zombie
    // remains.
    const bool gone = waitUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(10),
                                std::chrono::milliseconds(50));
    if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string XProgram::xdo(const std::string& args) const {
    return shell("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
}

Rect XProgram::shown(const std::string& title) const {
    // Only the first id xdotool prints is used; title goes inside single quotes as given.
    std::istringstream ids(xdo("search --onlyvisible --name '" + title + "'"));
    std::string id;
    if (!(ids >> id)) return {};
    std::istringstream g(xdo("getwindowgeometry --shell " + id));
    Rect r;
    for (std::string line; std::getline(g, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string k = line.substr(0, eq);
        const int v = std::atoi(line.c_str() + eq + 1);
        if (k == "X") r.x = v;
        if (k == "Y") r.y = v;
        if (k == "WIDTH") r.w = v;
        if (k == "HEIGHT") r.h = v;
    }
    // X, Y, WIDTH and HEIGHT come from the KEY=VALUE lines; a zero width counts as not shown.
    return r.w > 0 ? r : Rect{};
}

Rect XProgram::window(const std::string& title, std::chrono::milliseconds limit) const {
    Rect found;
    // Polls every 100 ms up to limit; returns the empty Rect if the window never appears.
    waitUntil([&] { return (found = shown(title)).w > 0; }, limit, std::chrono::milliseconds(100));
    return found;
}

Pixels XProgram::grab(const Rect& r, const std::string& shot) const {
    const fs::path ppm = dir_ / (shot + ".ppm");
    // Crops the root window to r; +repage drops the crop offset and depth 8 makes each sample one
    // byte.
    shell("DISPLAY=" + display_ + " import -window root -crop " + std::to_string(r.w) + "x" + std::to_string(r.h) +
          "+" + std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage -depth 8 ppm:" + ppm.string() +
          " 2>/dev/null");
    Pixels p;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> p.w >> p.h >> max;
    // Skips the single whitespace byte that ends a binary PPM header.
    in.get();
    // Anything but a P6 image with maxval 255 and a positive size is rejected as an empty Pixels.
    if (magic != "P6" || max != 255 || p.w <= 0 || p.h <= 0) return {};
    p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
    // w*h*3 bytes are read, e.g. 15000 for a 100x50 shot; a short file gives an empty result.
    in.read(p.rgb.data(), static_cast<std::streamsize>(p.rgb.size()));
    if (!in) return {};
    return p;
}

}  // namespace testx
