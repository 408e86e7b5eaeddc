/*
 * Converts workbooks to CSV with a headless LibreOffice, which recomputes their formulas, and
 * reads each CSV back as rows of text cells. recomputedAll() builds one shell command for all the
 * workbooks and then reads each expected <stem>.csv. recomputed() is its single-workbook case with
 * a fixed folder and time limit, and Recomputed wraps that result for numeric lookups. Any failure
 * yields empty rows rather than an error.
 */
#include "tests/support/recompute.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace report_test {

// Probes with the shell's command -v, trying soffice first. The name found is later run as the
// command itself.
std::string soffice() {
    for (const char* s : {"soffice", "libreoffice"}) {
        const std::string cmd = std::string("command -v ") + s + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return s;
    }
    return "";
}

namespace {

// One CSV line into its cells (quotes group a cell that holds commas).
std::vector<std::string> csvCells(const std::string& l) {
    // Quote characters toggle grouping and are dropped from the cell: "1,047.99",x gives the cells
    // 1,047.99 and x. The last cell is always pushed, so an empty line gives one empty cell.
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (char c : l) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            cells.push_back(cell);
            cell.clear();
        } else
            cell += c;
    }
    cells.push_back(cell);
    return cells;
}

}  // namespace

bool haveLibreOffice() { return !soffice().empty(); }

namespace {

// Wraps the text in single quotes for the shell; each embedded ' is closed, escaped and reopened
// as '\''.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CsvRows readCsv(const std::filesystem::path& csv) {
    CsvRows rows;
    std::ifstream in(csv);
    for (std::string l; std::getline(in, l);) {
        // Drops a trailing CR so that CRLF lines give the same cells.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        rows.push_back(csvCells(l));
    }
    return rows;
}

}  // namespace

std::vector<CsvRows> recomputedAll(const std::vector<std::filesystem::path>& xls,
                                   const std::filesystem::path& outDir, Numbers numbers, int seconds) {
    std::vector<CsvRows> out(xls.size());
    const std::string office = soffice();
    // Even here the result has one (empty) entry per workbook, so callers can index it by
    // workbook.
    if (office.empty() || xls.empty()) return out;
    std::filesystem::create_directories(outDir);
    // Comma, double quote, UTF-8; then (first line 1, standard cells,
    // language, quoted as text, special numbers) whether numbers come as
    // shown.
    const std::string options = numbers == Numbers::AsShown ? "44,34,76" : "44,34,76,1,,0,false,true,false";
    // Its own profile folder: runs side by side never share one. A run that
    // hangs is ended (and killed 10 s later if it will not end).
    std::string cmd = "timeout -k 10 " + std::to_string(seconds) + " " + office +
                      " --headless -env:UserInstallation=file://" + (outDir / "profile").string() +
                      " --convert-to csv:\"Text - txt - csv (StarCalc)\":" + options + " --outdir " +
                      quoted(outDir.string());
    for (const auto& x : xls) {
        // Any old CSV is removed first, so a workbook this run fails to convert reads back empty
        // instead of from an earlier run.
        std::filesystem::remove(outDir / (x.stem().string() + ".csv"));
        cmd += " " + quoted(x.string());
    }
    cmd += " >/dev/null 2>&1";
    // A non-zero status, including the one timeout returns when it ends the run, leaves every
    // entry empty.
    if (std::system(cmd.c_str()) != 0) return out;
    for (std::size_t i = 0; i < xls.size(); ++i) out[i] = readCsv(outDir / (xls[i].stem().string() + ".csv"));
    return out;
}

CsvRows recomputed(const std::filesystem::path& xls, Numbers numbers) {
    // Output goes to a "recomputed" folder beside the workbook, with 300 seconds allowed.
    return recomputedAll({xls}, xls.parent_path() / "recomputed", numbers, 300).front();
}

Recomputed::Recomputed(const std::string&, const std::filesystem::path& xls) : rows_(recomputed(xls)) {}

double Recomputed::num(int row, int col) const {
    // Rows are 1-based, as on the sheet. -1e99 stands for any cell outside the rows, empty, or not
    // a number.
    if (row < 1 || row > static_cast<int>(rows_.size())) return -1e99;
    const auto& r = rows_[static_cast<std::size_t>(row - 1)];
    std::string s = col - 1 < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col - 1)] : "";
    // Commas are stripped because the AsShown export writes thousands separators: "1,047.99" reads
    // as 1047.99.
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    // stod throws on text that does not begin with a number, which also ends in -1e99.
    try {
        return s.empty() ? -1e99 : std::stod(s);
    } catch (const std::exception&) {
        return -1e99;
    }
}

}  // namespace report_test
