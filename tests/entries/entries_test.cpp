// Every registered report entry runs its main road on the demo company.
//
// The lines of tests/entries/*.entries (format and checks: README.md there)
// are run with the real `reportes` binary, headless, on a demo company
// written once by demo-store (with the print engine, kvrlanza and the label
// templates installed). The lines are shared out among a few lanes that run
// side by side; each lane works on its own copy of the company, as one
// user's machine would, and runs its lines one after the other, so that no
// two lines meet on a work table. A line is over when reportes and every
// program it started (kvrlanza) have ended.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/helpers.h"
#include "core/startup.h"
#include "launcher/install.h"
#include "tests/support/recompute.h"
#include "platform/kit/printjob.h"
#include "tests/support/pdflayout.h"

namespace {

namespace fs = std::filesystem;

// Lanes that run lines side by side, each on its own copy of the company.
constexpr int kLanes = 4;
// A line (reportes and the programs it started) that takes longer is stuck.
constexpr int kLineSeconds = 180;
// The descriptor through which the test sees that a line's programs have all
// ended: the write end of a pipe, inherited by reportes and by what it
// starts; the read end reports end of file once the last of them is gone.
constexpr int kTreeFd = 100;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits at every occurrence of `sep`, each part trimmed.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const auto at = s.find(sep, from);
        out.push_back(trim(s.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos) return out;
        from = at + sep.size();
    }
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ---- the lines ---------------------------------------------------------------------------

struct Line {
    std::string where;                   // "accounts.entries:4"
    std::string name;                    // unique line name
    std::string expression;              // the argument of reportes
    std::vector<std::string> workbooks;  // files the run writes and xlrd reads
    std::vector<std::string> actions;    // script lines, {Y} and {Y-1} unresolved

    // The entry the expression calls: the name before its first "(".
    std::string entry() const { return upper(trim(expression.substr(0, expression.find('(')))); }
};

struct Lines {
    std::vector<Line> lines;
    std::vector<std::string> errors;
};

Lines readLines(const fs::path& dir) {
    Lines r;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".entries") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::set<std::string> names;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            const std::string t = trim(text);
            if (t.empty() || t[0] == '#') continue;
            Line l;
            l.where = f.filename().string() + ":" + std::to_string(n);
            const auto parts = split(t, " | ");
            if (parts.size() != 4 || parts[0].empty() || parts[1].empty() || parts[2].empty()) {
                r.errors.push_back(l.where + ": not NAME | EXPRESSION | WORKBOOKS | ACTIONS: " + t);
                continue;
            }
            l.name = parts[0];
            l.expression = parts[1];
            if (parts[2] != "-")
                for (const auto& w : split(parts[2], ","))
                    if (!w.empty()) l.workbooks.push_back(w);
            if (!parts[3].empty() && parts[3] != "-")
                for (const auto& a : split(parts[3], " ; "))
                    if (!a.empty()) l.actions.push_back(a);
            if (l.name.find_first_of("/\\ ") != std::string::npos || l.name == "." || l.name == "..")
                r.errors.push_back(l.where + ": the line name \"" + l.name + "\" must be one word without slashes");
            else if (!names.insert(upper(l.name)).second)
                r.errors.push_back(l.where + ": the line name \"" + l.name + "\" is used twice");
            else if (l.expression.find('(') == std::string::npos)
                r.errors.push_back(l.where + ": the expression \"" + l.expression + "\" calls no entry");
            else
                r.lines.push_back(std::move(l));
        }
    }
    return r;
}

// The entries that the runner registers, as its start-up leaves them.
std::vector<std::string> registered() {
    core::registerCore();
    return core::registeredEntries();
}

// {Y} and {Y-1} replaced by the working year and the year before.
std::string withYear(std::string s, int year) {
    for (const auto& [mark, y] : {std::pair{std::string("{Y-1}"), year - 1}, std::pair{std::string("{Y}"), year}})
        for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark))
            s.replace(at, mark.size(), std::to_string(y));
    return s;
}

// ---- the checks of a finished run --------------------------------------------------------------

// A rule: a line of only '=', '-', '_' and '*' (and blanks).
bool isRule(const std::string& s) {
    return s.find_first_not_of(" ") != std::string::npos && s.find_first_not_of("=-_* ") == std::string::npos;
}

// The pages of a text dump ("--- page N ---" heads), each a list of lines.
std::vector<std::vector<std::string>> pagesOf(const std::string& dump) {
    std::vector<std::vector<std::string>> pages;
    std::istringstream in(dump);
    for (std::string s; std::getline(in, s);) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        if (s.rfind("--- page ", 0) == 0) {
            pages.emplace_back();
            continue;
        }
        if (pages.empty()) pages.emplace_back();
        pages.back().push_back(s);
    }
    return pages;
}

std::string digitsMasked(std::string s) {
    for (char& c : s)
        if (c >= '0' && c <= '9') c = '9';
    return s;
}

// How many lines at the top of every page are its heads: the lines down to
// the first page's second rule (the rules above and below a listing's
// column heads), or its only rule, and at least down to the listing's
// "Pagina" line; none when it has neither (labels). In a job of several
// pages, also the lines that every page begins with, digits masked (the page
// number and the clock change), unless the pages are the same throughout.
std::size_t headLines(const std::vector<std::vector<std::string>>& pages) {
    if (pages.empty()) return 0;
    const auto& first = pages[0];
    std::size_t rules = 0, heads = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (isRule(first[i]) && rules < 2) {
            ++rules;
            heads = std::max(heads, i + 1);
        }
        if (first[i].rfind("Pagina ", 0) == 0) heads = std::max(heads, i + 1);
    }
    if (pages.size() > 1) {
        std::size_t shortest = first.size();
        for (const auto& p : pages) shortest = std::min(shortest, p.size());
        std::size_t n = 0;
        for (bool same = true; same && n < shortest;) {
            for (const auto& p : pages) same = same && digitsMasked(p[n]) == digitsMasked(first[n]);
            if (same) ++n;
        }
        if (n < shortest) heads = std::max(heads, n);
    }
    return heads;
}

// A figure that is not zero: a digit 1 to 9 (a code, a number, a date, an
// amount; the zero totals of an empty listing carry none).
bool holdsFigure(const std::string& s) { return s.find_first_of("123456789") != std::string::npos; }

// The detail lines of a dump: on each page, below its heads, the lines that
// hold a figure that is not zero.
int detailLines(const std::string& dump) {
    const auto pages = pagesOf(dump);
    const std::size_t heads = headLines(pages);
    int n = 0;
    for (const auto& p : pages)
        for (std::size_t i = heads; i < p.size(); ++i)
            if (holdsFigure(p[i])) ++n;
    return n;
}

// The text dumps of the print jobs a transcript names: "print job [...]:
// ... -> NAME.pdf, NAME.txt" (a listing) and "preview opened [...]: ... ->
// NAME.pdf, NAME.txt" (the launcher's preview).
std::vector<std::string> dumpsNamed(const std::string& transcript) {
    std::vector<std::string> out;
    std::istringstream in(transcript);
    for (std::string s; std::getline(in, s);) {
        if (s.rfind("print job [", 0) != 0 && s.rfind("preview opened [", 0) != 0) continue;
        const auto arrow = s.rfind(" -> ");
        if (arrow == std::string::npos) continue;
        std::string files = s.substr(arrow + 4);
        if (auto p = files.find(" ("); p != std::string::npos) files.erase(p);
        for (const auto& f : split(files, ","))
            if (f.size() > 4 && f.substr(f.size() - 4) == ".txt") out.push_back(f);
    }
    return out;
}

// The output folders of the programs a transcript says were started
// ("start program: EXE ARGS"): the folder named after the program's file
// beside the transcript; "" for a start that failed.
std::vector<std::string> programsStarted(const std::string& transcript) {
    std::vector<std::string> out;
    std::istringstream in(transcript);
    for (std::string s; std::getline(in, s);) {
        if (s.rfind("start program failed", 0) == 0) {
            out.push_back({});
            continue;
        }
        const std::string mark = "start program: ";
        if (s.rfind(mark, 0) != 0) continue;
        std::string exe = s.substr(mark.size());
        const auto slash = exe.find_last_of('/');
        const auto blank = exe.find(' ', slash == std::string::npos ? 0 : slash);
        if (blank != std::string::npos) exe.erase(blank);
        out.push_back(fs::path(exe).filename().string());
    }
    return out;
}

// What python3-xlrd says of a workbook: "" when it reads it and finds a
// sheet, else its complaint.
std::string xlrdComplaint(const fs::path& xls) {
    const fs::path said = fs::path(xls).concat(".xlrd");
    // The system's interpreter, where python3-xlrd is installed (a python3
    // earlier on PATH may be another one).
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " -c 'import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\n"
                            "assert b.nsheets > 0, \"no sheet\"\nb.sheet_by_index(0).nrows' '" +
                            xls.string() + "' > '" + said.string() + "' 2>&1";
    if (std::system(cmd.c_str()) == 0) return {};
    const std::string s = slurp(said);
    return s.empty() ? "python3-xlrd could not read it" : s;
}

// ---- formula cells against the spreadsheet program ----------------------------------------------

// LibreOffice converting every workbook of the run takes a few seconds to
// start and a fraction of a second per workbook (half a minute on an idle
// machine, a minute and a half beside the whole suite); a run longer than
// this is stuck and is killed.
constexpr int kRecomputeSeconds = 360;

// A formula cell's stored result as python3-xlrd reads it.
struct StoredResult {
    int row = 0, col = 0;  // 1-based
    std::string kind;      // number, text, bool, error
    std::string value;
};

// Whether LibreOffice's recompute of a cell (as its CSV export gives it,
// numbers plain) is the stored result.
bool sameResult(const StoredResult& s, const std::string& shown) {
    if (s.kind != "number") return shown == s.value;
    std::string t = shown;
    double scale = 1;
    if (!t.empty() && t.back() == '%') {
        t.pop_back();
        scale = 0.01;
    }
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    char* end = nullptr;
    const double lo = std::strtod(t.c_str(), &end) * scale;
    if (t.empty() || end != t.c_str() + t.size()) return false;
    const double stored = std::stod(s.value);
    return std::fabs(lo - stored) <= 1e-9 * std::max(1.0, std::fabs(lo));
}

// Each formula cell of every workbook the lines wrote stores what
// LibreOffice works out when it opens and recomputes the sheet. All the
// workbooks go through one LibreOffice run. Returns the cells that differ,
// one failure per workbook; nothing when LibreOffice is not installed.
std::vector<std::pair<const Line*, std::string>> storedResultsDiffer(const std::vector<Line>& lines,
                                                                    const fs::path& runs) {
    std::vector<std::pair<const Line*, std::string>> failures;
    if (report_test::soffice().empty()) {
        std::fprintf(stderr, "LibreOffice is not installed: stored formula results not compared\n");
        return failures;
    }
    const fs::path dir = runs / "recompute";
    fs::remove_all(dir);
    fs::create_directories(dir);

    // The workbooks written, and what xlrd reads in their formula cells.
    std::vector<std::pair<const Line*, fs::path>> books;
    for (const auto& line : lines)
        for (const auto& w : line.workbooks)
            if (const fs::path p = runs / "lines" / line.name / "out" / w; fs::exists(p)) books.emplace_back(&line, p);
    if (books.empty()) return failures;
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string cmd = "timeout -k 10 120 " + python + " '" + FORMULA_RESULTS + "'";
    for (const auto& b : books) cmd += " '" + b.second.string() + "'";
    const fs::path said = dir / "stored.txt";
    cmd += " > '" + said.string() + "' 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        failures.emplace_back(nullptr, "python3-xlrd could not read the stored formula results:\n" + slurp(said));
        return failures;
    }
    std::map<std::string, std::vector<StoredResult>> stored;
    {
        std::istringstream in(slurp(said));
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> f;  // not trimmed: a text result keeps its blanks
            std::istringstream fields(l);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f.size() == 4 && !l.empty() && l.back() == '\t') f.emplace_back();
            if (f.size() != 5) continue;  // a file xlrd cannot read: the line's own check names it
            stored[f[0]].push_back({std::stoi(f[1]), std::stoi(f[2]), f[3], f[4]});
        }
    }

    // The workbooks with formulas, each under a name of its own, converted
    // in one run.
    std::vector<std::pair<const Line*, fs::path>> withFormulas;
    std::vector<fs::path> copies;
    for (const auto& b : books) {
        if (!stored.count(b.second.string())) continue;
        withFormulas.push_back(b);
        copies.push_back(dir / (std::to_string(copies.size() + 1) + "_" + b.second.filename().string()));
        fs::copy_file(b.second, copies.back());
    }
    const auto sheets =
        report_test::recomputedAll(copies, dir / "csv", report_test::Numbers::Plain, kRecomputeSeconds);
    for (std::size_t i = 0; i < withFormulas.size(); ++i) {
        const auto& [line, book] = withFormulas[i];
        const auto& rows = sheets[i];
        const std::string name = book.filename().string();
        if (rows.empty()) {
            failures.emplace_back(line, "LibreOffice did not recompute " + name + " (within " +
                                            std::to_string(kRecomputeSeconds) + " s for all the workbooks)");
            continue;
        }
        std::string wrong;
        int differ = 0;
        for (const auto& s : stored[book.string()]) {
            std::string shown;
            if (s.row <= static_cast<int>(rows.size())) {
                const auto& r = rows[static_cast<std::size_t>(s.row - 1)];
                if (s.col <= static_cast<int>(r.size())) shown = r[static_cast<std::size_t>(s.col - 1)];
            }
            if (sameResult(s, shown)) continue;
            if (++differ <= 10)
                wrong += "\n  row " + std::to_string(s.row) + ", column " + std::to_string(s.col) + ": stored " +
                         s.kind + " " + s.value + ", LibreOffice " + (shown.empty() ? "(empty)" : shown);
        }
        if (differ)
            failures.emplace_back(line, name + ": " + std::to_string(differ) +
                                            " formula cells store another result than LibreOffice works out:" +
                                            wrong);
    }
    return failures;
}

// ---- the printed pages --------------------------------------------------------------------------

// What a print job's PDF breaks of the rules of a printed page: every word
// inside the printable area (the paper less the kit's margin on every side)
// and no text line drawn over another. A few faults are named, then how
// many there are.
std::vector<std::string> printedPageFaults(const fs::path& pdf) {
    constexpr std::size_t kNamed = 5;
    std::string error;
    const auto pages = pdf_layout::read(pdf, &error);
    if (pages.empty()) return {error};
    std::vector<std::string> faults;
    const auto note = [&](const std::vector<std::string>& found, const std::string& what) {
        if (found.empty()) return;
        std::string s = std::to_string(found.size()) + " " + what + ":";
        for (std::size_t i = 0; i < found.size() && i < kNamed; ++i) s += "\n    " + found[i];
        if (found.size() > kNamed) s += "\n    ...";
        faults.push_back(s);
    };
    note(pdf_layout::outsidePrintableArea(pages, kit::PrintJob::kMarginIn * 72.0),
         "word(s) outside the printable area");
    note(pdf_layout::overprinted(pages), "pair(s) of words drawn over each other");
    return faults;
}

// ---- running a line ---------------------------------------------------------------------------

struct Outcome {
    std::vector<std::string> failures;
};

// Runs one line on a lane's drive and checks what it left.
Outcome runLine(const Line& line, const fs::path& drive, const fs::path& runs, int year) {
    Outcome o;
    auto fail = [&](const std::string& what) { o.failures.push_back(what); };

    const fs::path dir = runs / line.name;
    const fs::path out = dir / "out";  // the current folder and the kit's output folder
    fs::remove_all(dir);
    fs::create_directories(out);
    const fs::path script = dir / "script.txt";
    {
        std::ofstream s(script, std::ios::binary);
        for (const auto& a : line.actions) s << withYear(a, year) << "\n";
    }
    // A program the run starts (kvrlanza) closes its preview.
    const fs::path childScript = dir / "child-script.txt";
    std::ofstream(childScript, std::ios::binary) << "close-preview\n";

    // Everything the child needs is made before fork (only exec-safe calls
    // follow it).
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("REPORTES_", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("REPORTES_DRIVE=" + drive.string());
    env.push_back("REPORTES_KIT=headless");
    env.push_back("REPORTES_SCRIPT=" + script.string());
    env.push_back("REPORTES_OUT=" + out.string());
    env.push_back("REPORTES_CHILD_SCRIPT=" + childScript.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string bin = REPORTES_BIN, arg = line.expression;
    char* argv[] = {bin.data(), arg.data(), nullptr};
    const std::string outDir = out.string();
    const std::string errPath = (dir / "stderr.txt").string();

    int tree[2];
    if (::pipe2(tree, O_CLOEXEC) != 0) {
        fail("cannot make a pipe");
        return o;
    }
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(outDir.c_str()) != 0) _exit(126);
        if (errFd >= 0) {
            ::dup2(errFd, 1);
            ::dup2(errFd, 2);
        }
        if (tree[1] == kTreeFd) ::fcntl(kTreeFd, F_SETFD, 0);
        else ::dup2(tree[1], kTreeFd);  // the copy is inherited across exec
        ::execve(argv[0], argv, envp.data());
        _exit(127);
    }
    ::close(tree[1]);
    if (errFd >= 0) ::close(errFd);
    if (pid < 0) {
        ::close(tree[0]);
        fail("cannot start reportes");
        return o;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Then every program it started: end of file on the pipe.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLineSeconds);
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{tree[0], POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) {
            char buf[64];
            const ssize_t n = ::read(tree[0], buf, sizeof buf);
            if (n == 0) {
                ended = true;
                break;
            }
        }
    }
    ::close(tree[0]);

    const std::string said = slurp(dir / "stderr.txt");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("reportes ended with " +
             (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status))) +
             (said.empty() ? "" : ":\n" + said));
    if (!ended) fail("a program the run started was still running after " + std::to_string(kLineSeconds) + " s");

    // No error.log, the dumps of every print job, in the run's folder and in
    // the folders of the programs it started.
    int jobs = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        const fs::path& p = e.path();
        const std::string rel = fs::relative(p, out).string();
        if (p.filename() == "error.log") fail(rel + " was written:\n" + slurp(p));
        if (p.filename() != "transcript.txt") continue;
        // Every control of every dialog shown is in view: none lies over
        // another (the kit says so when a dialog opens).
        {
            std::istringstream in(slurp(p));
            for (std::string t; std::getline(in, t);)
                if (t.rfind("controls overlap: ", 0) == 0) fail(rel + ": " + t);
        }
        // Every program the run started ran: its own transcript is there.
        for (const auto& program : programsStarted(slurp(p))) {
            if (program.empty()) fail(rel + ": a program could not be started");
            else if (!fs::exists(p.parent_path() / program / "transcript.txt"))
                fail(rel + ": the program " + program + " was started and left no transcript");
        }
        for (const auto& d : dumpsNamed(slurp(p))) {
            ++jobs;
            const fs::path dump = p.parent_path() / d;
            const std::string name = fs::relative(dump, out).string();
            if (!fs::exists(dump)) fail("the print job's dump " + name + " is missing");
            else if (detailLines(slurp(dump)) == 0) fail("the print job's dump " + name + " has no detail line");
            const fs::path pdf = fs::path(dump).replace_extension(".pdf");
            const std::string pdfName = fs::relative(pdf, out).string();
            if (!fs::exists(pdf)) fail("the print job's PDF " + pdfName + " is missing");
            else
                for (const auto& f : printedPageFaults(pdf)) fail("the print job's PDF " + pdfName + ": " + f);
        }
    }
    for (const auto& w : line.workbooks) {
        const fs::path xls = out / w;
        if (!fs::exists(xls)) {
            fail("the workbook " + w + " was not written");
            continue;
        }
        if (const std::string c = xlrdComplaint(xls); !c.empty()) fail("python3-xlrd cannot read " + w + ": " + c);
    }
    if (!o.failures.empty()) {
        std::string t = slurp(out / "transcript.txt");
        o.failures.push_back("transcript (" + out.string() + "/transcript.txt):\n" + t);
    }
    return o;
}

// The working year of the demo company: the year of FECHA in its settings.
int workingYear(const fs::path& drive) {
    const std::string ini = slurp(drive / "VURUZORE" / "exe" / "VURUZORE.Ini");
    std::smatch m;
    if (std::regex_search(ini, m, std::regex(R"(FECHA=\d\d/\d\d/(\d{4}))"))) return std::stoi(m[1]);
    return 0;
}

// ---- the tests ----------------------------------------------------------------------------------

TEST(EveryEntry, HasALine) {
    const Lines l = readLines(ENTRIES_DIR);
    for (const auto& e : l.errors) ADD_FAILURE() << e;
    std::set<std::string> called;
    for (const auto& line : l.lines) called.insert(line.entry());
    const auto entries = registered();
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries)
        EXPECT_TRUE(called.count(e)) << "the registered entry " << e << " has no line in tests/entries/*.entries";
    const std::set<std::string> known(entries.begin(), entries.end());
    for (const auto& line : l.lines)
        EXPECT_TRUE(known.count(line.entry()))
            << line.where << ": line " << line.name << " calls " << line.entry() << ", which is not registered";
}

TEST(EveryEntry, RunsOnTheDemoCompany) {
    const Lines l = readLines(ENTRIES_DIR);
    ASSERT_FALSE(l.lines.empty());
    const fs::path runs = ENTRIES_RUNS_DIR;
    fs::remove_all(runs);
    fs::create_directories(runs);

    // The demo company, written once, with the launcher's files.
    const fs::path demo = runs / "demo";
    const std::string make = std::string("'") + DEMO_STORE_BIN + "' '" + demo.string() +
                             "' --seed 1 --scale 1 --quiet > '" + (runs / "demo.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << slurp(runs / "demo.log");
    launcher::installPrintEngine(demo.string(), launcher::builtSources());
    const int year = workingYear(demo);
    ASSERT_GT(year, 0) << "no FECHA in the demo's settings file";

    // One copy of it per lane.
    const int lanes = std::min<int>(kLanes, static_cast<int>(l.lines.size()));
    std::vector<fs::path> drives;
    for (int i = 0; i < lanes; ++i) {
        drives.push_back(runs / ("drive" + std::to_string(i + 1)));
        fs::copy(demo, drives.back(), fs::copy_options::recursive);
    }

    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::map<std::string, Outcome> outcomes;
    std::vector<std::thread> threads;
    for (int i = 0; i < lanes; ++i)
        threads.emplace_back([&, i] {
            for (std::size_t k; (k = next++) < l.lines.size();) {
                Outcome o = runLine(l.lines[k], drives[static_cast<std::size_t>(i)], runs / "lines", year);
                std::lock_guard<std::mutex> g(m);
                outcomes[l.lines[k].name] = std::move(o);
            }
        });
    for (auto& t : threads) t.join();

    for (const auto& line : l.lines)
        for (const auto& f : outcomes[line.name].failures)
            ADD_FAILURE() << line.where << ": line " << line.name << " (" << line.expression << "): " << f;

    for (const auto& [line, f] : storedResultsDiffer(l.lines, runs)) {
        if (line) ADD_FAILURE() << line->where << ": line " << line->name << " (" << line->expression << "): " << f;
        else ADD_FAILURE() << f;
    }
}

}  // namespace
