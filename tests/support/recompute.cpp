// A workbook recomputed by LibreOffice headless (see recompute.h).
#include "tests/support/recompute.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace report_test {

std::string soffice() {
    for (const char* s : {"soffice", "libreoffice"}) {
        const std::string cmd = std::string("command -v ") + s + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return s;
    }
    return "";
}

Recomputed::Recomputed(const std::string& office, const std::filesystem::path& xls) {
    const auto dir = xls.parent_path();
    const std::string cmd = office + " -env:UserInstallation=file://" + dir.string() +
                            "/profile --headless --convert-to csv --outdir '" + dir.string() + "' '" +
                            xls.string() + "' >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
    std::ifstream in(dir / (xls.stem().string() + ".csv"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : line) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells.push_back(cell);
        rows_.push_back(cells);
    }
}

double Recomputed::num(int row, int col) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return -1e99;
    const auto& r = rows_[static_cast<std::size_t>(row - 1)];
    std::string s = col - 1 < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col - 1)] : "";
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    try {
        return s.empty() ? -1e99 : std::stod(s);
    } catch (const std::exception&) {
        return -1e99;
    }
}

}  // namespace report_test
