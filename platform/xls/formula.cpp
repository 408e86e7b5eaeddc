#include "platform/xls/formula.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/xls/biff2.h"

namespace xls {
namespace {

// Parentheses may nest this deep in a formula text; deeper is refused rather
// than recursed into.
constexpr int kMaxDepth = 64;

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putDouble(std::vector<std::uint8_t>& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A number constant: tInt for whole numbers 0..65535, else tNum.
void putConstant(std::vector<std::uint8_t>& out, double d) {
    if (d >= 0 && d <= 65535 && std::trunc(d) == d) {
        out.push_back(biff2::tInt);
        put16(out, static_cast<std::uint16_t>(d));
    } else {
        out.push_back(biff2::tNum);
        putDouble(out, d);
    }
}

class Parser {
public:
    Parser(std::string_view text, const ArgumentEvaluator& eval) : s_(text), eval_(eval) {}

    std::vector<std::uint8_t> run() {
        skipSpace();
        if (pos_ == s_.size()) throw FormulaError("empty formula", 0);
        expr(0);
        skipSpace();
        if (pos_ != s_.size()) throw FormulaError("unexpected \"" + std::string(1, s_[pos_]) + "\"", pos_);
        return std::move(out_);
    }

private:
    void skipSpace() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool peek(char c) {
        skipSpace();
        return pos_ < s_.size() && s_[pos_] == c;
    }

    void expr(int depth) {
        term(depth);
        while (peek('+') || peek('-')) {
            char op = s_[pos_++];
            term(depth);
            out_.push_back(op == '+' ? biff2::tAdd : biff2::tSub);
        }
    }

    void term(int depth) {
        unary(depth);
        while (peek('*') || peek('/')) {
            char op = s_[pos_++];
            unary(depth);
            out_.push_back(op == '*' ? biff2::tMul : biff2::tDiv);
        }
    }

    void unary(int depth) {
        if (depth > kMaxDepth) throw FormulaError("formula nested too deeply", pos_);
        if (peek('-') || peek('+')) {
            char op = s_[pos_++];
            unary(depth + 1);
            out_.push_back(op == '-' ? biff2::tUminus : biff2::tUplus);
            return;
        }
        primary(depth);
    }

    void primary(int depth) {
        skipSpace();
        if (pos_ >= s_.size()) throw FormulaError("formula ends where a value is expected", pos_);
        char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            expr(depth + 1);
            if (!peek(')')) throw FormulaError("\")\" expected", pos_);
            ++pos_;
            out_.push_back(biff2::tParen);
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            number();
            return;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
            std::string name = upper(s_.substr(start, pos_ - start));
            if ((name == "_SUM" || name == "_CELL") && peek('(')) {
                function(name, start);
                return;
            }
            variable(s_.substr(start, pos_ - start), start);
            return;
        }
        throw FormulaError("unexpected \"" + std::string(1, c) + "\"", pos_);
    }

    void number() {
        std::size_t start = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        std::string lit(s_.substr(start, pos_ - start));
        if (lit == ".") throw FormulaError("number expected", start);
        putConstant(out_, std::strtod(lit.c_str(), nullptr));
    }

    // A bare name: its value now, as a constant.
    void variable(std::string_view name, std::size_t at) {
        xb::Value v = eval_(name);
        if (!v.isNumber())
            throw FormulaError("\"" + std::string(name) + "\" is not a number", at);
        putConstant(out_, v.num());
    }

    // The argument texts between the parentheses at pos_, split at the commas
    // that are not inside parentheses or quotes.
    std::vector<std::pair<std::string, std::size_t>> arguments() {
        skipSpace();
        ++pos_;  // '('
        std::vector<std::pair<std::string, std::size_t>> args;
        std::size_t argStart = pos_;
        int nest = 0;
        char quote = 0;
        for (; pos_ < s_.size(); ++pos_) {
            char c = s_[pos_];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                quote = ']';
            } else if (c == '(' || c == '{') {
                ++nest;
            } else if ((c == ')' || c == '}') && nest > 0) {
                --nest;
            } else if (c == ')' || (c == ',' && nest == 0)) {
                args.emplace_back(trim(s_.substr(argStart, pos_ - argStart)), argStart);
                if (c == ')') {
                    ++pos_;
                    return args;
                }
                argStart = pos_ + 1;
            }
        }
        throw FormulaError("\")\" missing", s_.size());
    }

    // A whole-numbered argument.
    long wholeArgument(const std::string& name, int n, const std::pair<std::string, std::size_t>& arg) {
        if (arg.first.empty())
            throw FormulaError("argument " + std::to_string(n) + " of " + name + " is empty", arg.second);
        xb::Value v = eval_(arg.first);
        if (!v.isNumber())
            throw FormulaError("argument " + std::to_string(n) + " of " + name + " (" + arg.first +
                                   ") is not a number",
                               arg.second);
        double d = v.num();
        double r = std::round(d);
        if (!std::isfinite(d) || std::fabs(d - r) > 1e-7 || std::fabs(r) > 1e9)
            throw FormulaError("argument " + std::to_string(n) + " of " + name + " (" + arg.first +
                                   ") is not a whole number",
                               arg.second);
        return static_cast<long>(r);
    }

    // Row word of a reference: a 1-based row, row 0 wrapping to the last row.
    std::uint16_t rowWord(long row, const std::string& name, std::size_t at) {
        if (row < 0 || row > biff2::kMaxRows)
            throw FormulaError(name + " names row " + std::to_string(row) + ", beyond the sheet's " +
                                   std::to_string(biff2::kMaxRows) + " rows",
                               at);
        long r0 = row == 0 ? biff2::kMaxRows - 1 : row - 1;
        return static_cast<std::uint16_t>(r0 | biff2::kRowRelative | biff2::kColRelative);
    }
    std::uint8_t colByte(long col, const std::string& name, std::size_t at) {
        if (col < 1 || col > biff2::kMaxCols)
            throw FormulaError(name + " names column " + std::to_string(col) + ", beyond the sheet's " +
                                   std::to_string(biff2::kMaxCols) + " columns",
                               at);
        return static_cast<std::uint8_t>(col - 1);
    }

    void function(const std::string& name, std::size_t at) {
        auto args = arguments();
        std::size_t want = name == "_SUM" ? 4 : 2;
        if (args.size() != want)
            throw FormulaError(name + " takes " + std::to_string(want) + " arguments, not " +
                                   std::to_string(args.size()),
                               at);
        std::vector<long> n;
        for (std::size_t i = 0; i < args.size(); ++i)
            n.push_back(wholeArgument(name, static_cast<int>(i + 1), args[i]));
        if (name == "_CELL") {
            out_.push_back(biff2::tRefV);
            put16(out_, rowWord(n[0], name, at));
            out_.push_back(colByte(n[1], name, at));
            return;
        }
        std::uint16_t r1 = rowWord(n[0], name, at), r2 = rowWord(n[2], name, at);
        std::uint8_t c1 = colByte(n[1], name, at), c2 = colByte(n[3], name, at);
        // The block is the same whichever corner comes first.
        if ((r1 & biff2::kRowMask) > (r2 & biff2::kRowMask)) std::swap(r1, r2);
        if (c1 > c2) std::swap(c1, c2);
        out_.push_back(biff2::tAreaR);
        put16(out_, r1);
        put16(out_, r2);
        out_.push_back(c1);
        out_.push_back(c2);
        out_.push_back(biff2::tFuncVarV);
        out_.push_back(1);  // one argument
        out_.push_back(biff2::kFuncSum);
    }

    std::string_view s_;
    const ArgumentEvaluator& eval_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> out_;
};

std::string colName(int col0) {
    std::string s;
    int c = col0 + 1;
    while (c > 0) {
        int r = (c - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + r));
        c = (c - 1) / 26;
    }
    return s;
}

std::string cellName(std::uint16_t rowWord, std::uint8_t col) {
    return colName(col) + std::to_string((rowWord & biff2::kRowMask) + 1);
}

std::string numberText(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

}  // namespace

std::vector<std::uint8_t> compileFormula(std::string_view text, const ArgumentEvaluator& eval) {
    return Parser(text, eval).run();
}

std::string decodeFormula(std::span<const std::uint8_t> t) {
    std::vector<std::string> stack;
    std::size_t i = 0;
    auto need = [&](std::size_t n) {
        if (i + n > t.size()) throw FormulaError("formula tokens cut short", i);
    };
    auto pop = [&]() {
        if (stack.empty()) throw FormulaError("formula tokens out of balance", i);
        std::string s = std::move(stack.back());
        stack.pop_back();
        return s;
    };
    while (i < t.size()) {
        std::uint8_t tok = t[i++];
        switch (tok) {
        case biff2::tAdd: case biff2::tSub: case biff2::tMul: case biff2::tDiv: {
            std::string b = pop(), a = pop();
            static const char ops[] = "+-*/";
            stack.push_back(a + ops[tok - biff2::tAdd] + b);
            break;
        }
        case biff2::tUplus:
        case biff2::tUminus:
        case biff2::tParen: {
            std::string a = pop();
            std::string s(tok == biff2::tParen ? "(" : tok == biff2::tUplus ? "+" : "-");
            s.append(a);
            if (tok == biff2::tParen) s.push_back(')');
            stack.push_back(std::move(s));
            break;
        }
        case biff2::tInt:
            need(2);
            stack.push_back(std::to_string(t[i] | (t[i + 1] << 8)));
            i += 2;
            break;
        case biff2::tNum: {
            need(8);
            std::uint64_t bits = 0;
            for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(t[i + k]) << (8 * k);
            double d;
            std::memcpy(&d, &bits, 8);
            stack.push_back(numberText(d));
            i += 8;
            break;
        }
        case 0x24: case 0x44: case 0x64: {  // tRef, any class
            need(3);
            stack.push_back(cellName(static_cast<std::uint16_t>(t[i] | (t[i + 1] << 8)), t[i + 2]));
            i += 3;
            break;
        }
        case 0x25: case 0x45: case 0x65: {  // tArea, any class
            need(6);
            auto r1 = static_cast<std::uint16_t>(t[i] | (t[i + 1] << 8));
            auto r2 = static_cast<std::uint16_t>(t[i + 2] | (t[i + 3] << 8));
            stack.push_back(cellName(r1, t[i + 4]) + ":" + cellName(r2, t[i + 5]));
            i += 6;
            break;
        }
        case 0x22: case 0x42: case 0x62: {  // tFuncVar, any class
            need(2);
            int argc = t[i] & 0x7F;
            int fn = t[i + 1];
            i += 2;
            if (static_cast<std::size_t>(argc) > stack.size())
                throw FormulaError("formula tokens out of balance", i);
            std::vector<std::string> args(stack.end() - argc, stack.end());
            stack.resize(stack.size() - argc);
            std::string s = fn == biff2::kFuncSum ? "SUM(" : "FUNC" + std::to_string(fn) + "(";
            for (int k = 0; k < argc; ++k) s += (k ? "," : "") + args[k];
            stack.push_back(s + ")");
            break;
        }
        default:
            throw FormulaError("unknown formula token " + std::to_string(tok), i - 1);
        }
    }
    if (stack.size() != 1) throw FormulaError("formula tokens out of balance", i);
    return stack.back();
}

}  // namespace xls
