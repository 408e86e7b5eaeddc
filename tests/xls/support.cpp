/*
 * Makes scratch folders with random names under the temporary folder, which the destructor
 * removes. Also runs shell commands and collects their standard output, and single-quotes text for
 * the shell.
 */
#include "tests/xls/support.h"

#include <array>
#include <cstdio>
#include <random>
#include <sys/wait.h>

namespace xlstest {

ScratchDir::ScratchDir(const std::string& tag) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("reportes-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int run(const std::string& command, std::string& out) {
    out.clear();
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    // A command that ends by a signal, or one popen could not start, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // Each quote closes the quoting, adds an escaped quote, then reopens it.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace xlstest
