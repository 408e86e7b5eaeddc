/*
 * Turns a formula text into BIFF2 formula tokens, works those tokens out against cell values,
 * lists the cell blocks they name, and turns them back into a readable text. Parser is a
 * recursive-descent parser (expr, term, unary, primary) that writes each operator after its
 * operands, so out_ is in postfix order. Bare names and the arguments of _SUM and _CELL are
 * evaluated through the ArgumentEvaluator while compiling and written as constants or references.
 * readToken decodes one token for both formulaReferences and evaluateFormula; the evaluator runs a
 * stack of values and blocks, and only SUM takes blocks. decodeFormula walks the same bytes with
 * its own stack of strings, and every bad text or token array throws FormulaError with a position.
 */
#include "platform/xls/formula.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "platform/xls/biff2.h"

namespace xls {
namespace {

// Parentheses may nest this deep in a formula text; deeper is refused rather
// than recursed into.
constexpr int kMaxDepth = 64;

// Uppercases byte by byte, going through unsigned char so bytes above 127 are not passed to
// toupper as negative values; used so "_sum" and "_Sum" match.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Strips whitespace at both ends; an all-blank text gives an empty string, which wholeArgument
// refuses.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Low byte first, as every BIFF2 field is stored.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Copies the double's bit pattern and writes it low byte first, the layout biff2::readDouble reads
// back.
void putDouble(std::vector<std::uint8_t>& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A number constant: tInt for whole numbers 0..65535, else tNum.
void putConstant(std::vector<std::uint8_t>& out, double d) {
    // Only whole values 0..65535 fit tInt's unsigned 16 bits: 12 becomes tInt 0C 00 (3 bytes),
    // while 12.5, -1 or 70000 become tNum with 8 bytes (9 bytes).
    if (d >= 0 && d <= 65535 && std::trunc(d) == d) {
        out.push_back(biff2::tInt);
        put16(out, static_cast<std::uint16_t>(d));
    } else {
        out.push_back(biff2::tNum);
        putDouble(out, d);
    }
}

// Reads s_ left to right through pos_ and appends tokens to out_; because run moves out_ away,
// each Parser is used once.
class Parser {
public:
    Parser(std::string_view text, const ArgumentEvaluator& eval) : s_(text), eval_(eval) {}

    // A text such as "1 2" stops after the first expr with pos_ at "2", so it is refused as an
    // unexpected character rather than silently cut.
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
    // Skips blanks before looking but consumes nothing, so operators may have spaces around them
    // and the caller still reads the operator at pos_.
    bool peek(char c) {
        skipSpace();
        return pos_ < s_.size() && s_[pos_] == c;
    }

    // Left-associative and looser than term: "1-2-3" gives 1 2 tSub 3 tSub.
    void expr(int depth) {
        term(depth);
        while (peek('+') || peek('-')) {
            char op = s_[pos_++];
            term(depth);
            out_.push_back(op == '+' ? biff2::tAdd : biff2::tSub);
        }
    }

    // Binds tighter than expr: "1+2*3" gives 1 2 3 tMul tAdd.
    void term(int depth) {
        unary(depth);
        while (peek('*') || peek('/')) {
            char op = s_[pos_++];
            unary(depth);
            out_.push_back(op == '*' ? biff2::tMul : biff2::tDiv);
        }
    }

    // Every primary passes through here, so this one check bounds both chains of signs and nested
    // parentheses. A sign binds tighter than * and /: "-2*3" gives 2 tUminus 3 tMul, and "--5"
    // gives 5 tUminus tUminus.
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

    // The first character picks the form: "(" a group, a digit or "." a number, a letter or "_" a
    // name.
    void primary(int depth) {
        skipSpace();
        if (pos_ >= s_.size()) throw FormulaError("formula ends where a value is expected", pos_);
        char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            expr(depth + 1);
            if (!peek(')')) throw FormulaError("\")\" expected", pos_);
            ++pos_;
            // tParen only keeps the parentheses for display; evaluateFormula treats it as doing
            // nothing and decodeFormula puts them back.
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
            // Only these two names followed by "(" (blanks allowed between) are calls; any other
            // name, or these without "(", is read as a variable.
            if ((name == "_SUM" || name == "_CELL") && peek('(')) {
                function(name, start);
                return;
            }
            // The evaluator gets the name as written, not the uppercased copy.
            variable(s_.substr(start, pos_ - start), start);
            return;
        }
        throw FormulaError("unexpected \"" + std::string(1, c) + "\"", pos_);
    }

    // No sign and no exponent here (signs are unary operators): "3." and ".5" are read, a lone "."
    // is refused, and "1.2.3" stops after "1.2" so run reports the second ".".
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
        // The name's value is fixed into the formula now; the tokens keep no link to the name.
        xb::Value v = eval_(name);
        if (!v.isNumber())
            throw FormulaError("\"" + std::string(name) + "\" is not a number", at);
        putConstant(out_, v.num());
    }

    // The argument texts between the parentheses at pos_, split at the commas
    // that are not inside parentheses or quotes.
    std::vector<std::pair<std::string, std::size_t>> arguments() {
        // Scans the raw text instead of parsing it, so an argument can be any text the evaluator
        // reads. Quotes end at the same quote, "[" at "]", and commas inside ( ) or { } do not
        // split: "(1,(2,3),4)" gives "1", "(2,3)", "4", and "()" gives one empty argument. Each
        // start position is kept for error messages.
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
        // The text ended before the ")" that closes the list.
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
    // Columns 1..256 become 0..255 and fit one byte; unlike rows, column 0 is refused.
    std::uint8_t colByte(long col, const std::string& name, std::size_t at) {
        if (col < 1 || col > biff2::kMaxCols)
            throw FormulaError(name + " names column " + std::to_string(col) + ", beyond the sheet's " +
                                   std::to_string(biff2::kMaxCols) + " columns",
                               at);
        return static_cast<std::uint8_t>(col - 1);
    }

    // Every argument is evaluated and checked as a whole number before any is checked as a row or
    // column. _CELL writes one 4-byte tRefV; _SUM takes row, column, row, column and writes a
    // 6-byte tAreaR then a 3-byte SUM call with one argument.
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

    // A view of the caller's text, which has to outlive the Parser; compileFormula keeps both
    // within one call.
    std::string_view s_;
    const ArgumentEvaluator& eval_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> out_;
};

// Bijective base 26: 0 gives "A", 25 "Z", 255 "IV"; for 26, c = 27 gives 'A' and c = 1, then 'A'
// and c = 0, so "AA".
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

// Drops the relative flags and shows the row 1-based: word 0xC004 with column 2 gives "C5".
std::string cellName(std::uint16_t rowWord, std::uint8_t col) {
    return colName(col) + std::to_string((rowWord & biff2::kRowMask) + 1);
}

// %.15g keeps up to 15 significant digits, so 0.1 prints as "0.1" and not as its binary expansion.
std::string numberText(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// ---- reading a token array ------------------------------------------------

// One token of an array this kit writes.
struct Token {
    // Only the fields named for op are set; the others stay zero.
    enum class Op { Add, Sub, Mul, Div, Plus, Minus, Paren, Number, Ref, Area, Func };
    Op op;
    double number = 0;  // Number
    CellBlock block;    // Ref (one cell), Area
    int argc = 0;       // Func
    int function = 0;   // Func: index in the spreadsheet's function table
};

// Callers check with need first that both bytes are there.
std::uint16_t rd16(std::span<const std::uint8_t> t, std::size_t i) {
    return static_cast<std::uint16_t>(t[i] | (t[i + 1] << 8));
}

// The token at t[i]; i moves past it.
Token readToken(std::span<const std::uint8_t> t, std::size_t& i) {
    auto need = [&](std::size_t n) {
        if (i + n > t.size()) throw FormulaError("formula tokens cut short", i);
    };
    const std::size_t at = i;
    const std::uint8_t tok = t[i++];
    Token k{};
    switch (tok) {
    case biff2::tAdd: k.op = Token::Op::Add; break;
    case biff2::tSub: k.op = Token::Op::Sub; break;
    case biff2::tMul: k.op = Token::Op::Mul; break;
    case biff2::tDiv: k.op = Token::Op::Div; break;
    case biff2::tUplus: k.op = Token::Op::Plus; break;
    case biff2::tUminus: k.op = Token::Op::Minus; break;
    case biff2::tParen: k.op = Token::Op::Paren; break;
    case biff2::tInt:
        need(2);
        k.op = Token::Op::Number;
        k.number = rd16(t, i);
        i += 2;
        break;
    case biff2::tNum: {
        need(8);
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(t[i + b]) << (8 * b);
        std::memcpy(&k.number, &bits, 8);
        k.op = Token::Op::Number;
        i += 8;
        break;
    }
    case 0x24: case 0x44: case 0x64: {  // tRef, any class
        need(3);
        k.op = Token::Op::Ref;
        // The relative flags are masked off, leaving the 0-based row.
        k.block.firstRow = k.block.lastRow = rd16(t, i) & biff2::kRowMask;
        k.block.firstCol = k.block.lastCol = t[i + 2];
        i += 3;
        break;
    }
    case 0x25: case 0x45: case 0x65: {  // tArea, any class
        need(6);
        k.op = Token::Op::Area;
        int r1 = rd16(t, i) & biff2::kRowMask, r2 = rd16(t, i + 2) & biff2::kRowMask;
        int c1 = t[i + 4], c2 = t[i + 5];
        // Ordered so firstRow <= lastRow and firstCol <= lastCol whichever corner came first.
        k.block = {std::min(r1, r2), std::max(r1, r2), std::min(c1, c2), std::max(c1, c2)};
        i += 6;
        break;
    }
    case 0x22: case 0x42: case 0x62: {  // tFuncVar, any class
        need(2);
        k.op = Token::Op::Func;
        // The top bit of the count byte is not part of the count.
        k.argc = t[i] & 0x7F;
        k.function = t[i + 1];
        i += 2;
        break;
    }
    default:
        throw FormulaError("unknown formula token " + std::to_string(tok), at);
    }
    return k;
}

// ---- working a token array out ---------------------------------------------

// Two figures whose sum is below this share of their size cancel: the rest
// is the error of their binary fractions (2^-48, a little above the 15
// significant digits the spreadsheet program keeps).
constexpr double kCancel = 1.0 / 281474976710656.0;

// Example: 0.1 + 0.2 gives 0.30000000000000004; minus 0.3 leaves about 5.6e-17, below 0.3 times
// 2^-48 (about 1.07e-15), so the result is 0.
double cancelled(double sum, double size) { return std::fabs(sum) <= size * kCancel ? 0.0 : sum; }

// a + b, 0 when they cancel.
double approxAdd(double a, double b) {
    const double r = a + b;
    if ((a < 0) != (b < 0)) return cancelled(r, std::max(std::fabs(a), std::fabs(b)));
    return r;
}

// A text that reads as a number: blanks around it, a sign, digits with at
// most one decimal point (at least one digit), an exponent.
bool textNumber(const std::string& s, double& out) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    std::size_t i = b;
    bool negative = false;
    if (i < e && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t body = i;
    int digits = 0;
    bool point = false;
    for (; i < e; ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) ++digits;
        else if (s[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < e && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expDigits = j;
        while (j < e && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (j == expDigits) return false;
        i = j;
    }
    if (i != e) return false;
    // from_chars reads no leading '+' and no leading '.'; give it "0." then.
    std::string digitsText = s.substr(body, e - body);
    if (digitsText[0] == '.') digitsText.insert(digitsText.begin(), '0');
    double d = 0;
    auto r = std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), d);
    if (r.ec != std::errc() || r.ptr != digitsText.data() + digitsText.size()) return false;
    out = negative ? -d : d;
    return true;
}

// A value as + - * / want it: a number, or the error that stands instead.
struct Figure {
    double number = 0;
    std::uint8_t error = 0;
    bool failed = false;
};

// Empty cells and empty texts count as 0, texts that read as numbers convert, any other text is
// #VALUE!, and errors pass on.
Figure figure(const CellValue& v) {
    switch (v.kind) {
    case CellValue::Kind::Empty: return {};
    case CellValue::Kind::Number: return {v.number};
    case CellValue::Kind::Error: return {0, v.error, true};
    case CellValue::Kind::Text: {
        double d;
        if (v.text.empty()) return {};
        if (textNumber(v.text, d)) return {d};
        return {0, biff2::kErrorValue, true};
    }
    }
    return {};
}

// A number result: #NUM! when it is not a finite number; never -0.
CellValue numberResult(double d) {
    if (!std::isfinite(d)) return CellValue::ofError(biff2::kErrorNum);
    return CellValue::ofNumber(d == 0 ? 0.0 : d);
}

// The evaluation stack holds values and blocks (the arguments of SUM).
using Item = std::variant<CellValue, CellBlock>;

// Inside a block only numbers and errors count, and texts and empty cells are skipped; an argument
// that is a value goes through figure, so a number text is added and other text is #VALUE!. The
// first error found is the result.
CellValue sum(const std::vector<Item>& args, const CellSource& cells) {
    // Compensated summation (Neumaier): a column of amounts in cents adds up
    // to the cent however long it is.
    double total = 0, carry = 0, size = 0;
    std::optional<std::uint8_t> error;
    auto add = [&](double d) {
        const double t = total + d;
        // carry collects the low-order bits the larger of the two lost in the addition, and is
        // added back at the end.
        carry += std::fabs(total) >= std::fabs(d) ? (total - t) + d : (d - t) + total;
        total = t;
        size = std::max(size, std::fabs(d));
    };
    for (const Item& a : args) {
        if (error) break;
        if (const CellBlock* b = std::get_if<CellBlock>(&a)) {
            // The visitor cannot stop the walk, so after an error it ignores the remaining cells.
            cells.block(*b, [&](const CellValue& v) {
                if (error) return;
                if (v.kind == CellValue::Kind::Error) error = v.error;
                else if (v.kind == CellValue::Kind::Number) add(v.number);
            });
            continue;
        }
        const Figure f = figure(std::get<CellValue>(a));
        if (f.failed) error = f.error;
        else add(f.number);
    }
    if (error) return CellValue::ofError(*error);
    // The final total is cancelled against the largest single amount added, so amounts that should
    // net to zero give 0.
    return numberResult(cancelled(total + carry, size));
}

}  // namespace

// Each factory sets only the field of its kind; the others keep their defaults.
CellValue CellValue::ofNumber(double d) {
    CellValue v;
    v.kind = Kind::Number;
    v.number = d;
    return v;
}

CellValue CellValue::ofText(std::string t) {
    CellValue v;
    v.kind = Kind::Text;
    v.text = std::move(t);
    return v;
}

CellValue CellValue::ofError(std::uint8_t code) {
    CellValue v;
    v.kind = Kind::Error;
    v.error = code;
    return v;
}

// Reads every token, so a cut or unknown token array throws here too; blocks come in token order,
// duplicates kept.
std::vector<CellBlock> formulaReferences(std::span<const std::uint8_t> tokens) {
    std::vector<CellBlock> blocks;
    for (std::size_t i = 0; i < tokens.size();) {
        const Token k = readToken(tokens, i);
        if (k.op == Token::Op::Ref || k.op == Token::Op::Area) blocks.push_back(k.block);
    }
    return blocks;
}

// Runs the tokens as a postfix program; pop throws when a token needs more values than the stack
// holds.
CellValue evaluateFormula(std::span<const std::uint8_t> tokens, const CellSource& cells) {
    std::vector<Item> stack;
    std::size_t i = 0;
    auto pop = [&]() {
        if (stack.empty()) throw FormulaError("formula tokens out of balance", i);
        Item v = std::move(stack.back());
        stack.pop_back();
        return v;
    };
    // A value where + - * / want one; a block there is #VALUE!.
    auto operand = [&]() {
        Item v = pop();
        if (std::holds_alternative<CellBlock>(v)) return Figure{0, biff2::kErrorValue, true};
        return figure(std::get<CellValue>(v));
    };
    while (i < tokens.size()) {
        const Token k = readToken(tokens, i);
        switch (k.op) {
        case Token::Op::Add:
        case Token::Op::Sub:
        case Token::Op::Mul:
        case Token::Op::Div: {
            // The right operand was pushed last, so it comes off first: for "8-2" the stack is [8,
            // 2] and b is 2.
            const Figure b = operand();
            const Figure a = operand();
            // When both sides hold errors, the left one's code is the result.
            if (a.failed || b.failed) {
                stack.emplace_back(CellValue::ofError(a.failed ? a.error : b.error));
                break;
            }
            double r = 0;
            // Subtraction adds the negation so the same cancellation applies to a - b.
            if (k.op == Token::Op::Add) r = approxAdd(a.number, b.number);
            else if (k.op == Token::Op::Sub) r = approxAdd(a.number, -b.number);
            else if (k.op == Token::Op::Mul) r = a.number * b.number;
            else if (b.number == 0) {
                stack.emplace_back(CellValue::ofError(biff2::kErrorDiv0));
                break;
            } else r = a.number / b.number;
            stack.emplace_back(numberResult(r));
            break;
        }
        case Token::Op::Minus: {
            const Figure a = operand();
            stack.emplace_back(a.failed ? CellValue::ofError(a.error) : numberResult(-a.number));
            break;
        }
        // Neither token changes the top value; a unary plus on a text leaves it a text.
        case Token::Op::Plus:
        case Token::Op::Paren:
            if (stack.empty()) throw FormulaError("formula tokens out of balance", i);
            break;
        case Token::Op::Number:
            // A tNum holding a NaN or infinity becomes #NUM! at once.
            stack.emplace_back(numberResult(k.number));
            break;
        case Token::Op::Ref:
            // The cell's value goes on as it is; any conversion happens when an operator takes it.
            stack.emplace_back(cells.cell(k.block.firstRow, k.block.firstCol));
            break;
        case Token::Op::Area:
            // A block is kept as a block; only SUM uses it, and operand turns it into #VALUE!.
            stack.emplace_back(k.block);
            break;
        case Token::Op::Func: {
            // SUM is the only function this evaluator works out; any other index throws.
            if (k.function != biff2::kFuncSum)
                throw FormulaError("function " + std::to_string(k.function) + " is not one this kit writes", i);
            if (static_cast<std::size_t>(k.argc) > stack.size())
                throw FormulaError("formula tokens out of balance", i);
            // The arguments keep their written order, the first one being the deepest on the
            // stack.
            std::vector<Item> args(std::make_move_iterator(stack.end() - k.argc),
                                   std::make_move_iterator(stack.end()));
            stack.resize(stack.size() - static_cast<std::size_t>(k.argc));
            stack.emplace_back(sum(args, cells));
            break;
        }
        }
    }
    // Exactly one item must be left: tokens 1 2 with no operator leave two and throw.
    if (stack.size() != 1) throw FormulaError("formula tokens out of balance", i);
    Item last = std::move(stack.back());
    // A formula that is a bare block has no single value and gives #VALUE!.
    if (std::holds_alternative<CellBlock>(last)) return CellValue::ofError(biff2::kErrorValue);
    CellValue v = std::get<CellValue>(std::move(last));
    // A reference to an empty cell gives 0.
    if (v.kind == CellValue::Kind::Empty) return CellValue::ofNumber(0);
    // A reference to a cell that holds no finite number (a NaN or an
    // infinity that reached a number record) gives #NUM!, as a computed one
    // does.
    if (v.kind == CellValue::Kind::Number && !std::isfinite(v.number)) return CellValue::ofError(biff2::kErrorNum);
    return v;
}

// The evaluator is called for each bare name and each function argument in text order while
// compiling.
std::vector<std::uint8_t> compileFormula(std::string_view text, const ArgumentEvaluator& eval) {
    return Parser(text, eval).run();
}

// Rebuilds infix text without spaces; parentheses appear only where tParen tokens stand, so text
// compiled by Parser comes back with its grouping.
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
            // cellName drops the relative flags, so references print in plain A1 form without "$".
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
            // Function indexes other than SUM are shown as "FUNC" and their number.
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
