// Runs the real `reportes` binary headless on a fixture store, for the end to
// end tests of every report area: the store is written under a drive root of
// the test's own (runs/<name>/drive below the test's working folder), the
// script of what the user does is played, and what the run left (transcript,
// text dumps of the print jobs, workbook facts as python3-xlrd reads them) is
// collected.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace report_test {

struct Result {
    int status = -1;                             // exit status of reportes
    std::string transcript;                      // the kit's transcript
    std::map<std::string, std::string> dumps;    // print-job dumps by file name
    std::filesystem::path out;                   // the current folder of the run
    std::string stderrText;

    // The one dump of the run ("" when there is none).
    std::string dump() const;
    bool hasFile(const std::string& name) const;
};

// Calls `writeStore` with runs/<name>/drive (emptied first) and runs
// reportes there with `entry` ("INFVENC()") and the script lines. `earlier`:
// files (name, bytes) left in the run's current folder before it starts, as
// an earlier run left them.
Result run(const std::string& name, const std::function<void(const std::filesystem::path&)>& writeStore,
           const std::string& entry, const std::vector<std::string>& script,
           const std::map<std::string, std::string>& earlier = {});

// The text of a dump with the clock and today's date masked: "Hora :hh:mm:ss"
// and "Fecha:" + today's date become "Hora :HH:MM:SS" and "Fecha:TODAY".
std::string masked(std::string dump);

// Today's date as "dd/mm/yyyy".
std::string today();

// A workbook as python3-xlrd reads it.
class Sheet {
public:
    explicit Sheet(const std::filesystem::path& xls);

    struct Cell {
        std::string type, value, font, format, border;
        int align = 0;
    };
    const Cell* cell(int row, int col) const;
    // The values of a row from column 1 to `lastCol`, joined with "|" (an
    // empty cell gives an empty field; a formula cell its formula in
    // brackets, "[SUM(G10:G14)]").
    std::string row(int r, int lastCol) const;
    std::string formula(int row, int col) const;  // "" when none
    std::vector<int> breaks() const { return breaks_; }
    std::string header() const { return header_; }
    std::string footer() const { return footer_; }
    double width(int col) const;
    int lastRow() const { return lastRow_; }
    const std::string& facts() const { return facts_; }

private:
    std::map<std::pair<int, int>, Cell> cells_;
    std::map<std::pair<int, int>, std::string> formulas_;
    std::map<int, double> widths_;
    std::vector<int> breaks_;
    std::string header_, footer_, facts_;
    int lastRow_ = 0;
};

}  // namespace report_test
