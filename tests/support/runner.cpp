/*
 * Runs the reportes binary in a clean folder per test and collects what it left, and reads
 * workbooks through an external Python script into a Sheet. run() rebuilds runs/<name>, lets the
 * caller write the store, seeds earlier files, writes the script and runs the binary with
 * environment variables pointing at those paths. It then gathers the exit status, transcript,
 * stderr and every other .txt file of the output folder. masked() and today() make dumps
 * comparable from day to day. Sheet parses the script's line-oriented facts into maps keyed by
 * (row, column).
 */
#include "tests/support/runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/xbase/date.h"

#ifndef REPORTES_BIN
// A build may define the binary's path; the default is looked up on the PATH by the shell.
#define REPORTES_BIN "reportes"
#endif
#ifndef XLS_FACTS
#define XLS_FACTS "xls_facts.py"
#endif

namespace report_test {

namespace {

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string quote(const std::string& s) {
    std::string o = "'";
    for (char c : s) o += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return o + "'";
}

}  // namespace

// dumps is ordered by file name, so with several dumps this returns the alphabetically first.
std::string Result::dump() const { return dumps.empty() ? std::string() : dumps.begin()->second; }

bool Result::hasFile(const std::string& name) const { return std::filesystem::exists(out / name); }

Result run(const std::string& name, const std::function<void(const std::filesystem::path&)>& writeStore,
           const std::string& entry, const std::vector<std::string>& script,
           const std::map<std::string, std::string>& earlier) {
    // Absolute, so the paths stay valid after the command changes into out. Whatever an earlier
    // run of the same name left is removed below.
    const auto base = std::filesystem::absolute(std::filesystem::path("runs") / name);
    std::filesystem::remove_all(base);
    const auto drive = base / "drive";
    Result r;
    r.out = base / "out";
    std::filesystem::create_directories(r.out);
    std::filesystem::remove_all(drive);
    writeStore(drive);
    // Seeded before the run starts. A seeded .txt file is also collected afterwards as a dump.
    for (const auto& [file, bytes] : earlier) {
        std::ofstream f(r.out / file, std::ios::binary);
        f << bytes;
    }
    {
        std::ofstream s(base / "script.txt", std::ios::binary);
        for (const auto& l : script) s << l << "\n";
    }
    // Runs inside out, with the drive, script and output passed in the environment and a 120 s
    // limit. stdout and stderr go to files in base, outside out, so they are never taken as dumps.
    const std::string cmd = "cd " + quote(r.out.string()) + " && REPORTES_KIT=headless" +
                            " REPORTES_DRIVE=" + quote(drive.string()) +
                            " REPORTES_SCRIPT=" + quote((base / "script.txt").string()) +
                            " REPORTES_OUT=" + quote(r.out.string()) +
                            " QT_QPA_PLATFORM=offscreen timeout 120 " + quote(REPORTES_BIN) + " " +
                            quote(entry) + " >" + quote((base / "stdout.txt").string()) + " 2>" +
                            quote((base / "stderr.txt").string());
    const int st = std::system(cmd.c_str());
    // A run ended by a signal gives -1. When timeout ends the run, its own exit code (124) is what
    // remains.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.transcript = slurp(r.out / "transcript.txt");
    r.stderrText = slurp(base / "stderr.txt");
    for (const auto& e : std::filesystem::directory_iterator(r.out)) {
        if (e.path().extension() != ".txt" || e.path().filename() == "transcript.txt") continue;
        r.dumps[e.path().filename().string()] = slurp(e.path());
    }
    return r;
}

std::string today() { return xb::date::dtoc(xb::date::today()); }

std::string masked(std::string dump) {
    // The clock is masked by pattern. The date is masked by a literal search for today's date
    // only, so other dates after "Fecha:" stay visible.
    dump = std::regex_replace(dump, std::regex("Hora :[0-9]{2}:[0-9]{2}:[0-9]{2}"), "Hora :HH:MM:SS");
    const std::string t = "Fecha:" + today();
    for (std::size_t p = dump.find(t); p != std::string::npos; p = dump.find(t, p))
        dump.replace(p, t.size(), "Fecha:TODAY");
    return dump;
}

Sheet::Sheet(const std::filesystem::path& xls) {
    // The system's interpreter, where python3-xlrd is installed (a python3
    // earlier on the PATH may be another installation).
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // stderr is merged into facts_, and the script's exit status is not looked at. A failing
    // script therefore leaves its message in facts() and no cells.
    const std::string cmd = python + " " + quote(XLS_FACTS) + " " + quote(xls.string()) + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    // Thrown only when popen itself fails.
    if (!p) throw std::runtime_error("cannot run " + cmd);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) facts_.append(buf, n);
    ::pclose(p);
    std::istringstream in(facts_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind;
        ls >> kind;
        if (kind == "cell") {
            int r, c;
            Cell cell;
            // A cell line holds kind, row, column and type, then the value and, after the last " |
            // ", the attributes. "cell 3 2 text Total | font=F fmt=General border=0 align=1" gives
            // the value "Total". rfind keeps any " | " inside the value.
            ls >> r >> c >> cell.type;
            std::string rest;
            std::getline(ls, rest);
            const auto bar = rest.rfind(" | ");
            cell.value = rest.substr(1, bar == std::string::npos ? std::string::npos : bar - 1);
            std::smatch m;
            const std::string attrs = bar == std::string::npos ? "" : rest.substr(bar + 3);
            // Only when all four attributes match are they stored; otherwise font, format and
            // border stay empty and align stays 0.
            if (std::regex_search(attrs, m, std::regex("font=(.+?) fmt=(.*) border=(\\d+) align=(\\d+)"))) {
                cell.font = m[1];
                cell.format = m[2];
                cell.border = m[3];
                cell.align = std::stoi(m[4]);
            }
            cells_[{r, c}] = cell;
            // Only cell lines raise lastRow_; formula, break and width lines never do.
            lastRow_ = std::max(lastRow_, r);
        } else if (kind == "formula") {
            int r, c;
            std::string f;
            // The formula is read as a single token, ending at the first blank.
            ls >> r >> c >> f;
            formulas_[{r, c}] = f;
        } else if (kind == "break") {
            int r;
            ls >> r;
            breaks_.push_back(r);
        } else if (kind == "width") {
            int c;
            double w;
            ls >> c >> w;
            widths_[c] = w;
        } else if (kind == "header" || kind == "footer") {
            std::string rest;
            std::getline(ls, rest);
            (kind == "header" ? header_ : footer_) = rest.empty() ? rest : rest.substr(1);
        }
    }
}

const Sheet::Cell* Sheet::cell(int row, int col) const {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

std::string Sheet::formula(int row, int col) const {
    auto it = formulas_.find({row, col});
    return it == formulas_.end() ? std::string() : it->second;
}

// A formula wins over a value in the same cell. Trailing empty fields are cut, so a row with only
// a, empty and c in columns 1 to 3 gives "a||c" for any lastCol from 3 up.
std::string Sheet::row(int r, int lastCol) const {
    std::string s;
    for (int c = 1; c <= lastCol; ++c) {
        if (c > 1) s += "|";
        const std::string f = formula(r, c);
        if (!f.empty()) {
            s += "[" + f + "]";
        } else if (const Cell* cell = this->cell(r, c)) {
            s += cell->value;
        }
    }
    while (!s.empty() && s.back() == '|') s.pop_back();
    return s;
}

double Sheet::width(int col) const {
    auto it = widths_.find(col);
    // 0 when the facts gave the column no width.
    return it == widths_.end() ? 0 : it->second;
}

}  // namespace report_test
