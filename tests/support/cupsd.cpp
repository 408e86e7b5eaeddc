/*
 * Builds a private CUPS scheduler inside a fresh temporary folder and tears it down again. The
 * constructor writes the scheduler's configuration, three PPDs and printers.conf before starting
 * cupsd, then polls its socket until it answers. Only after that does it set pid_, which is what
 * ok() reports. The destructor stops the process and deletes the folder. The PDF helpers shell out
 * to poppler's tools through run(), so every check of a queue's output file is bounded in time.
 */
#include "tests/support/cupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace testcups {
namespace {

using Clock = std::chrono::steady_clock;

void write(const fs::path& p, const std::string& text, fs::perms perms) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

// A file that cannot be opened reads as "", which suits logs that cupsd may not have written yet.
std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A printer description: a PDF printer of Letter, Legal and A4 paper whose
// jobs go through the scheduler's pdftopdf filter (page ranges, copies,
// paper) and out to the device unchanged.
std::string ppd(const std::string& name, const std::string& paper) {
    std::string t = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TESTPDF.PPD\"\n"
                    "*Manufacturer: \"Prueba\"\n*Product: \"(" + name + ")\"\n*ModelName: \"" + name + "\"\n"
                    "*ShortNickName: \"" + name + "\"\n*NickName: \"" + name + "\"\n"
                    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
                    "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
                    "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*cupsManualCopies: True\n*DefaultResolution: 300dpi\n"
                    "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n";
    struct Size {
        const char* key;
        const char* name;
        int w, h;
    };
    // Sizes are in PostScript points, 72 to the inch: Letter is 8.5 x 11 in, which gives 612 x
    // 792.
    const std::array<Size, 3> sizes{{{"Letter", "US Letter", 612, 792}, {"Legal", "US Legal", 612, 1008},
                                     {"A4", "A4", 595, 842}}};
    // PageSize and PageRegion both default to `paper`, so ppd("Carta", "Letter") makes Letter the
    // default for both.
    for (const char* ui : {"PageSize", "PageRegion"}) {
        t += std::string("*OpenUI *") + ui + ": PickOne\n*OrderDependency: 10 AnySetup *" + ui + "\n*Default" + ui +
             ": " + paper + "\n";
        for (const auto& s : sizes)
            t += std::string("*") + ui + " " + s.key + "/" + s.name + ": \"<</PageSize[" + std::to_string(s.w) + " " +
                 std::to_string(s.h) + "]>>setpagedevice\"\n";
        t += std::string("*CloseUI: *") + ui + "\n";
    }
    t += "*DefaultImageableArea: " + paper + "\n";
    // Each imageable area leaves an 18 pt margin on every side, so A4 gives "18 18 577 824".
    for (const auto& s : sizes)
        t += std::string("*ImageableArea ") + s.key + "/" + s.name + ": \"18 18 " + std::to_string(s.w - 18) + " " +
             std::to_string(s.h - 18) + "\"\n";
    t += "*DefaultPaperDimension: " + paper + "\n";
    for (const auto& s : sizes)
        t += std::string("*PaperDimension ") + s.key + "/" + s.name + ": \"" + std::to_string(s.w) + " " +
             std::to_string(s.h) + "\"\n";
    return t;
}

std::string queue(const std::string& tag, const std::string& name, const fs::path& out, bool accepting,
                  const std::string& reason) {
    std::string t = "<" + tag + " " + name + ">\nInfo " + name + "\nDeviceURI file://" + out.string() +
                    "\nState Idle\nAccepting " + (accepting ? "Yes" : "No") + "\nShared No\n";
    if (!reason.empty()) t += "StateMessage " + reason + "\n";
    return t + "</" + tag + ">\n";
}

// Readiness test: true as soon as a connect on the Unix socket succeeds. The probe socket is
// closed straight away.
bool answers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Returns the first executable of the three usual locations. It returns "" when none is found,
// which the constructor turns into why_.
std::string cupsdProgram() {
    for (const char* p : {"/usr/sbin/cupsd", "/sbin/cupsd", "/usr/local/sbin/cupsd"})
        if (::access(p, X_OK) == 0) return p;
    return "";
}

// Runs a command line, its standard output; ended after `seconds`.
std::string run(const std::string& cmd, int seconds = 30) {
    // timeout sends TERM after `seconds` and KILL 5 s later, so a hung tool cannot stall the test.
    // Stderr is dropped, and a failed popen yields "".
    const std::string line = "timeout -k 5 " + std::to_string(seconds) + " " + cmd + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Single quotes keep a path with spaces as one shell argument.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

Scheduler::Scheduler() {
    const std::string cupsd = cupsdProgram();
    if (cupsd.empty()) {
        why_ = "cupsd is not installed (Debian package cups; tools/install-deps.sh installs it)";
        return;
    }
    // mkdtemp fills in the XXXXXX in place. dir_ is set only when it succeeds, so the destructor
    // removes nothing otherwise.
    std::string tmpl = (fs::temp_directory_path() / "reportes-cups-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        why_ = std::string("cannot make a folder for the scheduler: ") + std::strerror(errno);
        return;
    }
    dir_ = tmpl;
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_, open);
    for (const char* d : {"conf", "conf/ppd", "spool", "cache", "state", "log"}) fs::create_directories(dir_ / d);
    // The scheduler runs its filters as an unprivileged user when it runs as
    // root: they write here.
    for (const char* d : {"out", "tmp"}) {
        fs::create_directories(dir_ / d);
        fs::permissions(dir_ / d, fs::perms::all);
    }
    const fs::path conf = dir_ / "conf";
    const auto file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    // The scheduler listens only on the private socket, and every location is open with no
    // authentication.
    write(conf / "cupsd.conf",
          "Listen " + socket() +
              "\nLogLevel info\nBrowsing No\nDefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n"
              "</Location>\n",
          file);
    write(conf / "cups-files.conf",
          "FileDevice Yes\nServerRoot " + conf.string() + "\nRequestRoot " + (dir_ / "spool").string() +
              "\nTempDir " + (dir_ / "tmp").string() + "\nCacheDir " + (dir_ / "cache").string() + "\nStateDir " +
              (dir_ / "state").string() + "\nErrorLog " + (dir_ / "log/error_log").string() + "\nAccessLog " +
              (dir_ / "log/access_log").string() + "\nPageLog " + (dir_ / "log/page_log").string() +
              "\nPrintcap " + (dir_ / "state/printcap").string() + "\n",
          file);
    write(conf / "ppd/Oficina.ppd", ppd("Oficina", "A4"), file);
    write(conf / "ppd/Carta.ppd", ppd("Carta", "Letter"), file);
    write(conf / "ppd/Rechaza.ppd", ppd("Rechaza", "A4"), file);
    write(conf / "printers.conf",
          queue("DefaultPrinter", "Oficina", output("Oficina"), true, "") +
              queue("Printer", "Carta", output("Carta"), true, "") +
              queue("Printer", "Rechaza", output("Rechaza"), false, "Sin papel en la bandeja"),
          fs::perms::owner_read | fs::perms::owner_write);

    // The argument strings are built before fork, so the child only calls open, dup2 and execl.
    const std::string confArg = (conf / "cupsd.conf").string(), filesArg = (conf / "cups-files.conf").string();
    const std::string logArg = (dir_ / "log/cupsd.out").string();
    const pid_t pid = ::fork();
    // -f keeps cupsd in the foreground, so `pid` is the scheduler itself and waitpid can watch it.
    // Its output goes to log/cupsd.out, and exit code 127 marks an exec failure.
    if (pid == 0) {
        const int fd = ::open(logArg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(cupsd.c_str(), cupsd.c_str(), "-f", "-c", confArg.c_str(), "-s", filesArg.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        why_ = std::string("cannot start cupsd: ") + std::strerror(errno);
        return;
    }
    // Polls every 50 ms, first checking for an early exit (reported with both logs) and then the
    // socket. After 30 s the process is killed. Every failure path returns before pid_ is set, so
    // ok() stays false.
    const auto until = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            why_ = "cupsd ended at once (status " + std::to_string(status) + "): " + read(dir_ / "log/cupsd.out") +
                   read(dir_ / "log/error_log");
            return;
        }
        if (answers(socket())) break;
        if (Clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            why_ = "cupsd did not answer on " + socket() + " within 30 s: " + read(dir_ / "log/error_log");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = pid;
}

// Sends SIGTERM, then polls every 50 ms for up to 10 s before SIGKILL. remove_all with an
// error_code keeps the destructor from throwing.
Scheduler::~Scheduler() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void Scheduler::serveThisProcess() const {
    ::setenv("CUPS_SERVER", socket().c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
}

// Errors are ignored, so a missing out folder simply removes nothing.
void Scheduler::clearOutput() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "out", ec)) fs::remove(e.path(), ec);
}

bool Scheduler::waitIdle(std::chrono::seconds limit) const {
    const auto until = Clock::now() + limit;
    for (;;) {
        cups_job_t* jobs = nullptr;
        // Asks for the active jobs of all users, not just this process's own jobs.
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(n, jobs);
        // Checking the last status as well keeps a failed request that returns no jobs from
        // counting as idle.
        if (n == 0 && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return true;
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string Scheduler::log() const { return read(dir_ / "log/error_log"); }

int pdfPages(const fs::path& pdf) {
    const std::string info = run("pdfinfo " + quoted(pdf));
    const auto at = info.find("Pages:");
    // atoi skips the padding after "Pages:", so "Pages:          3" gives 3. When the line is
    // absent, for example because pdfinfo failed, the result is -1.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdfPageSize(const fs::path& pdf) {
    const std::string info = run("pdfinfo " + quoted(pdf));
    auto at = info.find("Page size:");
    if (at == std::string::npos) return "";
    // Skips the spaces after the 10 characters of "Page size:", so "Page size:      595 x 842 pts
    // (A4)" yields "595 x 842".
    at = info.find_first_not_of(' ', at + 10);
    const auto end = info.find(" pts", at);
    return info.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string pdfText(const fs::path& pdf, int page) {
    // Page 0 adds no range, so the whole document is read. Page 2 gives " -f 2 -l 2". The final
    // "-" sends the text to standard output.
    std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return run("pdftotext -layout" + range + " " + quoted(pdf) + " -");
}

}  // namespace testcups
