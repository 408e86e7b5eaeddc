// Fuzz target: the workbook writer's formulas and what they give. The input
// is a sheet, one cell a line, written as a workbook step writes it:
//   <row> <col> = <formula text>     a formula cell ("_SUM(1,1,NC13,1)*2")
//   <row> <col> <value>              a value cell: 'text' or "text", D<day
//                                    number>, T or F, N (nil), X<16 hex
//                                    digits> (the bits of a double), else a
//                                    number
//   ! <hex digits>                   a token array for the token reader
// Rows and columns may be anything; the writer refuses what the sheet cannot
// hold. Formula arguments are worked out by a small evaluator of numbers,
// the row counters NROW, NC13 and NCONTA, and + and - (no run-time function
// is reachable from an input). Circles, blocks that hold their own cell,
// cells written twice and cells written after the formulas that read them
// all come out of such lines.
//
// After End the workbook is read back with the kit's reader, which must
// take it, and every formula cell's stored result is checked against a
// plain model of the sheet: a formula that reaches itself through the
// formula cells of its blocks gives #VALUE!, any other one what
// evaluateFormula gives over the sheet as the reader sees it, each formula
// cell holding its own model result.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/value.h"
#include "platform/xls/biff2.h"
#include "platform/xls/formula.h"
#include "platform/xls/reader.h"
#include "platform/xls/workbook.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

constexpr std::size_t kMaxLines = 400;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A whole number at the front of s (s moves past it).
std::optional<long> whole(std::string_view& s) {
    s = trim(s);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    const std::size_t digits = i;
    while (i < s.size() && i < digits + 9 && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return std::nullopt;
    const long v = std::strtol(std::string(s.substr(0, i)).c_str(), nullptr, 10);
    s.remove_prefix(i);
    return v;
}

// The formula arguments: numbers and the row counters joined by + and -.
xb::Value argument(std::string_view text) {
    double total = 0;
    int sign = 1;
    std::string_view s = trim(text);
    if (s.empty()) return xb::Value();
    while (!s.empty()) {
        double term;
        if (s.front() >= '0' && s.front() <= '9') {
            std::size_t i = 0;
            while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.') && i < 24) ++i;
            term = std::strtod(std::string(s.substr(0, i)).c_str(), nullptr);
            s.remove_prefix(i);
        } else {
            std::size_t i = 0;
            while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z') || s[i] == '_' ||
                                    (i > 0 && s[i] >= '0' && s[i] <= '9')))
                ++i;
            std::string name(s.substr(0, i));
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            s.remove_prefix(i);
            if (name == "NROW") term = 0;
            else if (name == "NC13") term = 5;
            else if (name == "NCONTA") term = 2;
            else if (name == "TASA") term = 16;
            else if (name == "HUGE") term = 1e308;
            else if (name == "NAN") term = std::bit_cast<double>(~std::uint64_t{0});
            else return xb::Value();
        }
        total += sign * term;
        s = trim(s);
        if (s.empty()) break;
        if (s.front() != '+' && s.front() != '-') return xb::Value();
        sign = s.front() == '-' ? -1 : 1;
        s.remove_prefix(1);
        s = trim(s);
    }
    return xb::Value::number(total);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::uint8_t> hexBytes(std::string_view s) {
    std::vector<std::uint8_t> out;
    int hi = -1;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) continue;
        if (hi < 0) hi = d;
        else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | d));
            hi = -1;
        }
    }
    return out;
}

xb::Value cellValue(std::string_view s) {
    s = trim(s);
    if (s.empty() || s == "N") return xb::Value();
    if (s == "T" || s == "F") return xb::Value::logical(s == "T");
    if (s.front() == '\'' || s.front() == '"') {
        s.remove_prefix(1);
        if (!s.empty() && (s.back() == '\'' || s.back() == '"')) s.remove_suffix(1);
        return xb::Value::text(std::string(s));
    }
    if (s.front() == 'D') {
        s.remove_prefix(1);
        const long long d = std::strtoll(std::string(s).c_str(), nullptr, 10);
        return xb::Value::date(static_cast<std::int32_t>(static_cast<std::uint32_t>(d)));
    }
    if (s.front() == 'X') {
        std::uint64_t bits = 0;
        for (std::uint8_t b : hexBytes(s.substr(1))) bits = bits << 8 | b;
        return xb::Value::number(std::bit_cast<double>(bits));
    }
    return xb::Value::number(std::strtod(std::string(s).c_str(), nullptr));
}

// ---- the model ---------------------------------------------------------------

// The sheet as the reader sees it: the last record of each cell.
class ModelSheet : public xls::CellSource {
public:
    explicit ModelSheet(const xls::WorkbookRead& rd) {
        for (std::size_t i = 0; i < rd.cells.size(); ++i) at_[{rd.cells[i].row - 1, rd.cells[i].column - 1}] = i;
    }

    const xls::CellRead* at(int row, int col, const xls::WorkbookRead& rd, std::size_t* index = nullptr) const {
        auto it = at_.find({row, col});
        if (it == at_.end()) return nullptr;
        if (index) *index = it->second;
        return &rd.cells[it->second];
    }

    xls::CellValue cell(int row, int column) const override { return valueAt(row, column); }

    void block(const xls::CellBlock& b, const std::function<void(const xls::CellValue&)>& visit) const override {
        for (const auto& [col, row] : inside(b)) {
            const xls::CellValue v = valueAt(row, col);
            if (v.kind != xls::CellValue::Kind::Empty) visit(v);
        }
    }

    // The cells of a block that the sheet holds, column by column from the
    // top, as (column, row).
    std::vector<std::pair<int, int>> inside(const xls::CellBlock& b) const {
        std::vector<std::pair<int, int>> out;
        for (const auto& [key, i] : at_)
            if (key.first >= b.firstRow && key.first <= b.lastRow && key.second >= b.firstCol && key.second <= b.lastCol)
                out.emplace_back(key.second, key.first);
        std::sort(out.begin(), out.end());
        return out;
    }

    const xls::WorkbookRead* rd = nullptr;
    std::map<std::size_t, xls::CellValue>* results = nullptr;  // formula cell index -> model result

private:
    xls::CellValue valueAt(int row, int col) const {
        std::size_t i = 0;
        const xls::CellRead* c = at(row, col, *rd, &i);
        if (!c) return {};
        using K = xls::CellRead::Kind;
        switch (c->kind) {
        case K::Blank: return {};
        case K::Integer:
        case K::Number: return xls::CellValue::ofNumber(c->number);
        case K::Label: return c->text.empty() ? xls::CellValue{} : xls::CellValue::ofText(c->text);
        case K::Boolean: return xls::CellValue::ofNumber(c->boolean ? 1 : 0);
        case K::Error: return xls::CellValue::ofError(static_cast<std::uint8_t>(c->errorCode));
        case K::Formula: return results->at(i);
        }
        return {};
    }

    std::map<std::pair<int, int>, std::size_t> at_;  // (row, col), 0-based -> index in rd.cells
};

// The formula cells (indexes in rd.cells) that formula i reads.
std::vector<std::size_t> reads(const xls::WorkbookRead& rd, const ModelSheet& sheet, std::size_t i) {
    std::vector<std::size_t> out;
    for (const xls::CellBlock& b : xls::formulaReferences(rd.cells[i].tokens))
        for (const auto& [c, r] : sheet.inside(b)) {
            std::size_t j = 0;
            const xls::CellRead* cell = sheet.at(r, c, rd, &j);
            if (cell && cell->kind == xls::CellRead::Kind::Formula) out.push_back(j);
        }
    return out;
}

void checkModel(const xls::WorkbookRead& rd) {
    ModelSheet sheet(rd);
    std::map<std::size_t, xls::CellValue> results;
    sheet.rd = &rd;
    sheet.results = &results;
    std::vector<std::size_t> formulas;
    for (std::size_t i = 0; i < rd.cells.size(); ++i)
        if (rd.cells[i].kind == xls::CellRead::Kind::Formula) formulas.push_back(i);
    std::map<std::size_t, std::vector<std::size_t>> edges;
    for (std::size_t i : formulas) edges[i] = reads(rd, sheet, i);
    // In a circle: reaches itself.
    std::set<std::size_t> circle;
    for (std::size_t i : formulas) {
        std::set<std::size_t> seen;
        std::vector<std::size_t> todo = edges[i];
        while (!todo.empty()) {
            const std::size_t j = todo.back();
            todo.pop_back();
            if (j == i) {
                circle.insert(i);
                break;
            }
            if (seen.insert(j).second) todo.insert(todo.end(), edges[j].begin(), edges[j].end());
        }
    }
    // Worked out once everything read is: rounds until none is left.
    for (std::size_t i : circle) results[i] = xls::CellValue::ofError(xls::biff2::kErrorValue);
    bool progress = true;
    while (progress) {
        progress = false;
        for (std::size_t i : formulas) {
            if (results.count(i)) continue;
            bool ready = true;
            for (std::size_t j : edges[i]) ready = ready && results.count(j);
            if (!ready) continue;
            results[i] = xls::evaluateFormula(rd.cells[i].tokens, sheet);
            progress = true;
        }
    }
    for (std::size_t i : formulas) {
        const xls::CellRead& c = rd.cells[i];
        const xls::CellValue& want = results.at(i);
        using K = xls::CellRead::Kind;
        bool same = false;
        switch (want.kind) {
        case xls::CellValue::Kind::Number:
            same = c.result == K::Number && std::memcmp(&c.number, &want.number, sizeof(double)) == 0;
            break;
        case xls::CellValue::Kind::Text: same = c.result == K::Label && c.text == want.text.substr(0, 255); break;
        case xls::CellValue::Kind::Error: same = c.result == K::Error && c.errorCode == want.error; break;
        case xls::CellValue::Kind::Empty: break;
        }
        if (!same) {
            std::fprintf(stderr, "formula at row %d, column %d (%s) stores another result than the model's\n", c.row,
                         c.column, c.formula.c_str());
            std::abort();
        }
        if (c.result == K::Number && !std::isfinite(c.number)) {
            std::fprintf(stderr, "formula at row %d, column %d stores a number that is not finite\n", c.row, c.column);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    static const std::string path = fuzz::scratch() + "/FUZZ.XLS";
    std::string_view all(reinterpret_cast<const char*>(data), size);
    xb::rt().reset();
    bool ended = false;
    std::vector<std::vector<std::uint8_t>> rawTokens;
    {
        xls::Registry reg;
        reg.format("#,##0.00");
        reg.font({"Arial", 10, true});
        std::optional<xls::Workbook> wb;
        try {
            wb.emplace(path, false, reg);
        } catch (const xb::Error&) {
            return 0;
        }
        wb->setArgumentEvaluator(argument);
        std::size_t lines = 0;
        while (!all.empty() && lines++ < kMaxLines) {
            const std::size_t nl = all.find('\n');
            std::string_view line = all.substr(0, nl);
            all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
            line = trim(line);
            if (line.empty()) continue;
            if (line.front() == '!') {
                rawTokens.push_back(hexBytes(line.substr(1)));
                continue;
            }
            const auto row = whole(line);
            const auto col = whole(line);
            if (!row || !col) continue;
            line = trim(line);
            try {
                if (!line.empty() && line.front() == '=')
                    wb->Formula(static_cast<int>(*row), static_cast<int>(*col), line.substr(1), {1, 1});
                else
                    wb->Say(static_cast<int>(*row), static_cast<int>(*col), cellValue(line));
            } catch (const xb::Error&) {
            }
        }
        try {
            wb->End();
            ended = true;
        } catch (const xb::Error&) {
        }
    }
    if (!ended) return 0;
    xls::WorkbookRead rd;
    try {
        rd = xls::readWorkbook(path);
    } catch (const xb::Error& e) {
        std::fprintf(stderr, "the kit's reader refuses the workbook written: %s\n", e.description().c_str());
        std::abort();
    }
    checkModel(rd);
    // Token arrays of any bytes, as a damaged file carries them.
    ModelSheet sheet(rd);
    std::map<std::size_t, xls::CellValue> none;
    for (std::size_t i = 0; i < rd.cells.size(); ++i)
        if (rd.cells[i].kind == xls::CellRead::Kind::Formula) none[i] = xls::CellValue::ofNumber(0);
    sheet.rd = &rd;
    sheet.results = &none;
    for (const auto& t : rawTokens) {
        try {
            (void)xls::decodeFormula(t);
        } catch (const xls::FormulaError&) {
        }
        try {
            (void)xls::formulaReferences(t);
        } catch (const xls::FormulaError&) {
        }
        try {
            const xls::CellValue v = xls::evaluateFormula(t, sheet);
            if (v.kind == xls::CellValue::Kind::Number && !std::isfinite(v.number)) std::abort();
        } catch (const xls::FormulaError&) {
        }
    }
    xb::rt().reset();
    return 0;
}
