// Helpers shared by the workbook tests: a scratch folder per test, the run's
// variables reset, and running a command for its output.
#pragma once

#include <filesystem>
#include <string>

namespace xlstest {

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    const std::filesystem::path& path() const { return dir_; }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// Runs a shell command; returns its exit status and fills `out` with its
// standard output.
int run(const std::string& command, std::string& out);

// Quotes a text for the shell.
std::string shellQuote(const std::string& s);

}  // namespace xlstest
