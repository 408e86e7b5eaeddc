// Test fixtures of the runner core: a drive root in a temporary folder, the
// settings file, catalogue tables with their indexes, and runs of the
// reportes binary.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace fixture {

namespace fs = std::filesystem;

// A fresh drive root for one test, removed afterwards; the table engine's
// paths resolve under it while it lives.
class Drive {
public:
    explicit Drive(const std::string& name) {
        root_ = fs::temp_directory_path() / ("reportes_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "VURUZORE" / "exe");
        fs::create_directories(root_ / "VURUZORE" / "VUVAVU");
        dbf::path::setDriveRoot(root_.string());
    }
    ~Drive() { fs::remove_all(root_); }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const fs::path& root() const { return root_; }
    fs::path ini() const { return root_ / "VURUZORE" / "exe" / "VURUZORE.Ini"; }

    void writeIni(const std::string& text) const { std::ofstream(ini(), std::ios::binary) << text; }
    std::string readIni() const { return slurp(ini()); }

    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Creates a catalogue table (DBF and indexes) and appends rows: each row
    // a list of (field, value); a row whose first field is "*" is deleted.
    std::string table(const std::string& name,
                      const std::vector<std::vector<std::pair<std::string, xb::Value>>>& rows,
                      const std::string& dir3 = "\\VURUZORE\\") const {
        auto def = core::findTable(name);
        if (!def) throw std::runtime_error("no catalogue table " + name);
        std::string host = core::createTable(*def, dir3);
        {
            dbf::OpenOptions o;
            o.shared = false;
            o.driver = "DBFNTX";
            auto t = dbf::Table::open(host, o);
            for (const auto& row : rows) {
                t->append();
                bool del = false;
                for (const auto& [f, v] : row) {
                    if (f == "*") del = true;
                    else t->put(f, v);
                }
                if (del) t->deleteRecord();
            }
        }
        core::buildIndexes(*def, dir3);
        return host;
    }

private:
    fs::path root_;
};

// Runs the reportes binary headless in `cwd` with the drive root (empty:
// REPORTES_DRIVE unset); returns the exit code (-1 when it did not end
// normally). Its standard error goes to `stderrFile` when one is given.
inline int runReportes(const fs::path& drive, const fs::path& cwd, const std::vector<std::string>& args,
                       const std::string& script = {}, const fs::path& stderrFile = {}) {
#ifdef REPORTES_BIN
    fs::create_directories(cwd);
    std::string scriptPath;
    if (!script.empty()) {
        scriptPath = (cwd / "script.txt").string();
        std::ofstream(scriptPath) << script;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (drive.empty()) unsetenv("REPORTES_DRIVE");
        else setenv("REPORTES_DRIVE", drive.c_str(), 1);
        if (!stderrFile.empty()) {
            const int fd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) _exit(126);
            ::close(fd);
        }
        setenv("REPORTES_OUT", cwd.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (scriptPath.empty()) {
            setenv("REPORTES_KIT", "headless", 1);
            unsetenv("REPORTES_SCRIPT");
        } else {
            setenv("REPORTES_SCRIPT", scriptPath.c_str(), 1);
        }
        std::vector<char*> argv;
        std::string bin = REPORTES_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    (void)drive; (void)cwd; (void)args; (void)script; (void)stderrFile;
    return -2;
#endif
}

}  // namespace fixture
