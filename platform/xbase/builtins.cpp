// The run-time functions and the operator rules of the data language.
#include "platform/xbase/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/xbase/error.h"

namespace xb {

namespace {

// Every operator and builtin below ends its failing path with this call, and because it is
// noreturn a function returning Value needs no return after it. The offending values travel inside
// the Error, and desc defaults to kArgumentError.
[[noreturn]] void argError(std::string_view op, std::vector<Value> args, std::string desc = kArgumentError) {
    throw Error(std::string(op), std::move(args), std::move(desc), ErrorCode::ArgumentError);
}

// Only the space counts as a blank for the trim functions, so tabs and line ends survive TRIM,
// whereas EMPTY also skips them.
bool isBlank(char c) { return c == ' '; }

// Decimals carried by the result of an arithmetic operation (the display
// form of a computed number).
int decOf(const Value& v) { return v.displayDecimals(); }

}  // namespace

// ---- operators ---------------------------------------------------------

int compareText(std::string_view left, std::string_view right) {
    // The right text's length bounds the whole comparison: left bytes past n are never read, so
    // "ABCD" against "AB" gives 0, and an empty right text equals any left.
    std::size_t n = right.size();  // only as far as the right-hand text reaches
    std::size_t m = std::min(left.size(), n);
    // Codes and keys are short: a plain loop beats a library call.
    int c = 0;
    // Both branches compare the first m bytes as unsigned values; memcmp also orders by unsigned
    // char, so the sign of c is the same whichever branch runs.
    if (m <= 24) {
        for (std::size_t i = 0; i < m; ++i) {
            unsigned char a = static_cast<unsigned char>(left[i]), b = static_cast<unsigned char>(right[i]);
            if (a != b) {
                c = a < b ? -1 : 1;
                break;
            }
        }
    } else {
        c = std::memcmp(left.data(), right.data(), m);
    }
    // Reduces memcmp's arbitrary magnitude to -1 or 1.
    if (c != 0) return c < 0 ? -1 : 1;
    // The first m bytes agree here. When left covers all n bytes of right, the prefix rule makes
    // the two equal.
    if (left.size() >= n) return 0;
    // The left text is shorter than the right: it compares as if padded with
    // blanks to the right's length.
    for (std::size_t i = left.size(); i < n; ++i) {
        // A shorter left behaves as if padded with blanks. For "AB" against "AB  C", the two
        // blanks match and 'C' is above ' ', so the result is -1; a control byte below the blank
        // would give 1 instead.
        unsigned char r = static_cast<unsigned char>(right[i]);
        if (r != ' ') return ' ' < r ? -1 : 1;
    }
    return 0;
}

// Under the prefix rule "ABC" = "AB" holds but "AB" = "ABC" does not, so this equality is not
// symmetric.
bool textEquals(std::string_view left, std::string_view right) { return compareText(left, right) == 0; }

bool textExactEquals(std::string_view left, std::string_view right) {
    // Whole texts; trailing blanks are not ignored.
    if (left.size() != right.size()) return false;
    // Long texts use memcmp and short ones a byte loop; both give plain byte-for-byte equality of
    // the two whole texts.
    if (left.size() > 24) return std::memcmp(left.data(), right.data(), left.size()) == 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i]) return false;
    return true;
}

bool textContains(std::string_view needle, std::string_view hay) {
    // An empty needle counts as contained in any text, while at() gives 0 for the same empty
    // needle.
    if (needle.empty()) return true;
    return hay.find(needle) != std::string_view::npos;
}

// The sum carries no own width (-1) and the larger decimal count of the two operands, so 1.5 +
// 2.25 shows 2 decimals.
Value opAdd(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber())
        return Value::number(a.num() + b.num(), -1, std::max(decOf(a), decOf(b)));
    if (a.isText() && b.isText()) return Value::text(a.str() + b.str());
    // The day count is rounded half away from zero by llround, so a date plus 1.5 moves two days
    // forward.
    if (a.isDate() && b.isNumber()) return Value::date(a.day() + static_cast<DayNumber>(std::llround(b.num())));
    if (a.isNumber() && b.isDate()) return Value::date(b.day() + static_cast<DayNumber>(std::llround(a.num())));
    argError("+", {a, b});
}

Value opSub(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber())
        return Value::number(a.num() - b.num(), -1, std::max(decOf(a), decOf(b)));
    // The difference of two dates is a whole number of days and so carries 0 decimals.
    if (a.isDate() && b.isDate()) return Value::number(static_cast<double>(a.day()) - b.day(), -1, 0);
    if (a.isDate() && b.isNumber()) return Value::date(a.day() - static_cast<DayNumber>(std::llround(b.num())));
    if (a.isText() && b.isText()) {
        // The left text's trailing blanks move to the end of the result.
        std::string_view l = trimView(a.str());
        std::string r(l);
        r += b.str();
        // The blanks cut from the left text are re-added at the end, so the length is kept: "AB  "
        // - "CD" gives "ABCD  ".
        r.append(a.str().size() - l.size(), ' ');
        return Value::text(std::move(r));
    }
    argError("-", {a, b});
}

Value opMul(const Value& a, const Value& b) {
    // The decimal counts add up, as in written multiplication: 1.5 * 2.25 carries 3 decimals.
    if (a.isNumber() && b.isNumber()) return Value::number(a.num() * b.num(), -1, decOf(a) + decOf(b));
    argError("*", {a, b});
}

Value opDiv(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        // A zero divisor raises no error; the result is 0 with no decimals.
        if (b.num() == 0) return Value::number(0, -1, 0);  // division by zero gives 0
        double q = a.num() / b.num();
        // A whole quotient shows no decimals, so 6 / 3 displays as 2, while 1 / 3 gets
        // kDefaultDecimals.
        return Value::number(q, -1, (std::trunc(q) == q) ? 0 : kDefaultDecimals);
    }
    argError("/", {a, b});
}

Value opMod(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        if (b.num() == 0) return Value::number(0, -1, 0);
        double r = std::fmod(a.num(), b.num());
        // fmod keeps the dividend's sign, and this shifts the result to the divisor's sign:
        // fmod(-7, 3) = -1 becomes 2, and fmod(7, -3) = 1 becomes -2.
        if (r != 0 && ((r < 0) != (b.num() < 0))) r += b.num();
        return Value::number(r, -1, std::max(decOf(a), decOf(b)));
    }
    argError("%", {a, b});
}

Value opPow(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        double r = std::pow(a.num(), b.num());
        // An overflow or a NaN, such as (-8) ** 0.5, turns into 0 rather than an error.
        if (!std::isfinite(r)) r = 0;
        return Value::number(r, -1, std::trunc(r) == r ? 0 : kDefaultDecimals);
    }
    argError("**", {a, b});
}

Value opNeg(const Value& a) {
    // Unlike the binary operators, negation keeps the operand's own width and decimals.
    if (a.isNumber()) return Value::number(-a.num(), a.width(), a.decimals());
    argError("-", {a});
}

bool opCompare(std::string_view kind, const Value& a, const Value& b) {
    int c = 0;
    bool eqOnly = kind == "=" || kind == "==" || kind == "!=";
    if (a.type() != b.type()) {
        // A nil against another type gives false for = and ==, and true for !=. Any other pair of
        // mixed types throws, even under =.
        if ((a.isNil() || b.isNil()) && eqOnly) return kind == "!=";
        argError(kind, {a, b});
    }
    switch (a.type()) {
    case Type::Text:
        // Only == compares whole texts. The != operator goes through compareText and is therefore
        // the negation of the prefix rule =, not of ==.
        if (kind == "==") return textExactEquals(a.str(), b.str());
        c = compareText(a.str(), b.str());
        break;
    case Type::Number: c = a.num() < b.num() ? -1 : (a.num() > b.num() ? 1 : 0); break;
    case Type::Date: c = a.day() < b.day() ? -1 : (a.day() > b.day() ? 1 : 0); break;
    // With .F. as 0 and .T. as 1, the difference orders .F. before .T..
    case Type::Logical: c = static_cast<int>(a.log()) - static_cast<int>(b.log()); break;
    case Type::Nil: c = 0; break;
    case Type::Block:
        // Blocks have no order. They are equal only when blk() gives the same value, and <, <=, >
        // and >= on them throw.
        if (!eqOnly) argError(kind, {a, b});
        c = a.blk() == b.blk() ? 0 : 1;
        break;
    }
    if (kind == "=" || kind == "==") return c == 0;
    if (kind == "!=") return c != 0;
    if (kind == "<") return c < 0;
    if (kind == "<=") return c <= 0;
    if (kind == ">") return c > 0;
    if (kind == ">=") return c >= 0;
    // An unknown kind reaches this point even after both operands compared without error.
    argError(kind, {a, b}, "comparaci\xF3n desconocida");
}

bool truth(const Value& v, std::string_view operation) {
    // There is no coercion: a number, even 0 or 1, is rejected just like a text.
    if (!v.isLogical()) argError(operation, {v}, "error de argumento: se espera un valor l\xF3gico (.T. o .F.)");
    return v.log();
}

// ---- numbers -----------------------------------------------------------

namespace {
// Texts are bounded so that a typo, or a damaged index key, cannot ask for
// gigabytes: a length of 0 or less gives an empty text, one past the cap is
// refused.
constexpr long long kMaxText = 64 * 1024 * 1024;
// Negative lengths never raise an error and just give 0. Only a length above kMaxText throws,
// carrying the requested number.
std::size_t clampLen(long long n, std::string_view op) {
    if (n <= 0) return 0;
    if (n > kMaxText) argError(op, {Value::number(static_cast<double>(n))}, "texto demasiado largo (m\xE1s de 64 MB)");
    return static_cast<std::size_t>(n);
}
}  // namespace


double round(double x, int decimals) {
    // An infinity or a NaN comes back as 0, the same as in opPow.
    if (!std::isfinite(x)) return 0;
    // Powers of ten that a double holds exactly, without calling pow for
    // the usual decimals.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Negative decimals round to tens, hundreds and so on through pow. With decimals -2, 1250
    // gives v = 12.5, then 13, then 1300.
    double p = decimals >= 0 && decimals < 16 ? kPowers[decimals] : std::pow(10.0, decimals);
    double v = x * p;
    // If scaling overflows, x is returned as given and not rounded.
    if (!std::isfinite(v)) return x;
    double t = std::trunc(v);
    double frac = std::fabs(v - t);
    // A product that lands a hair below .5 through binary representation
    // (1.005 * 100 = 100.49999999999999) still rounds away from zero.
    double tol = std::fabs(v) * 4e-15 + 1e-300;
    double r;
    // frac is measured on |v|, so a negative value rounds away from zero too: -2.5 has t = -2 and
    // frac 0.5, and r becomes -3.
    if (frac >= 0.5 - tol) r = t + (v < 0 ? -1 : 1);
    else r = t;
    return r / p;
}

namespace {

// Past this many decimals a double's exact expansion has only zeros (the
// smallest subnormal has 1074 decimal places); the rest are appended.
constexpr int kExactDecimals = 1100;

// The digits of |x| rounded to `dec` decimals ("1234.50"), never "-0".
std::string plainDigits(double x, long long dec) {
    if (dec < 0) dec = 0;
    // Only up to kExactDecimals are formatted by snprintf. Any extra decimals requested are zeros
    // appended afterwards.
    const int exact = static_cast<int>(std::min<long long>(dec, kExactDecimals));
    // fabs clears the sign, including that of -0.0, so callers decide on the minus sign
    // themselves.
    double r = std::fabs(round(x, exact));
    // The first call only measures the text. The second writes it, and the size+1 lets the
    // terminating null land on the string's own trailing null.
    int n = std::snprintf(nullptr, 0, "%.*f", exact, r);
    std::string o(static_cast<std::size_t>(n), '\0');
    std::snprintf(o.data(), o.size() + 1, "%.*f", exact, r);
    if (dec > exact) o.append(static_cast<std::size_t>(dec - exact), '0');
    return o;
}

// The sign is judged on the rounded value. -0.004 at 2 decimals rounds to -0.0, which is not below
// 0, so it shows no minus sign.
bool isNegativeAfterRounding(double x, int dec) { return round(x, std::max(dec, 0)) < 0; }

}  // namespace

namespace {

// STR and STRZERO: the width bounded like every text length.
std::string strOf(double x, long long width, long long decimals, std::string_view op) {
    const std::size_t w = clampLen(width, op);
    if (w == 0) return "";
    // An infinity or a NaN fills the width with asterisks.
    if (!std::isfinite(x)) return std::string(w, '*');
    if (decimals < 0) decimals = 0;
    // At least one digit, the point and the decimals: wider than the width
    // never fits.
    if (decimals > 0 && static_cast<unsigned long long>(decimals) + 2 > w) return std::string(w, '*');
    std::string d = plainDigits(x, decimals);
    // The minus sign is decided on the same rounding as the digits, so a value that rounds to zero
    // shows no "-0".
    if (isNegativeAfterRounding(x, static_cast<int>(std::min<long long>(decimals, kExactDecimals))))
        d.insert(d.begin(), '-');
    // The minus sign counts toward the width: -123 at width 3 gives "***".
    if (d.size() > w) return std::string(w, '*');
    return std::string(w - d.size(), ' ') + d;
}

}  // namespace

std::string str(double x, long long width, long long decimals) { return strOf(x, width, decimals, "STR"); }

namespace {
void ownForm(const Value& v, int& width, int& dec) {
    // A value with its own width (a field's) keeps it. Otherwise the default width grows by the
    // point and the decimals.
    dec = v.displayDecimals();
    if (v.width() >= 0) {
        width = v.width();
    } else {
        width = kDefaultNumWidth + (dec > 0 ? dec + 1 : 0);
    }
}
}  // namespace

std::string str(const Value& number) {
    int w, d;
    ownForm(number, w, d);
    return str(number.num(), w, d);
}

std::string strzero(double x, long long width, long long decimals) {
    std::string s = strOf(x, width, decimals, "STRZERO");
    // An overflowed result is returned as asterisks and never zero-filled.
    if (s.find('*') != std::string::npos) return s;
    bool neg = false;
    // Each blank and the minus sign turn into zeros, and a minus found puts '-' first: " -12"
    // becomes "0012" and then "-012".
    for (char& c : s) {
        if (c == ' ') c = '0';
        else if (c == '-') { c = '0'; neg = true; }
    }
    if (neg) s[0] = '-';
    return s;
}

std::string strzero(const Value& number) {
    int w, d;
    ownForm(number, w, d);
    return strzero(number.num(), w, d);
}

Value val(std::string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t digitsStart = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    int dec = 0;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') { ++i; ++dec; }
    }
    // A text with no digits, including "-" or "." alone, gives 0 with no decimals. ".5" does
    // parse, as 0.5.
    if (i == digitsStart || (i == digitsStart + 1 && text[digitsStart] == '.')) return Value::number(0, -1, 0);
    std::string s(text.substr(start, i - start));
    // The copy holds only the sign, the digits and the point, so strtod never reads an exponent:
    // "1e5" gives 1.
    double d = std::strtod(s.c_str(), nullptr);
    // The decimals come from the digits written after the point: "12.50" carries 2.
    return Value::number(d, -1, dec);
}

// ---- TRANSFORM -----------------------------------------------------------

namespace {

struct Picture {
    std::string functions;  // the letters after "@", upper case
    std::string mask;       // the template
};

// "@Z 999.99" gives the functions "Z" and the mask "999.99". "@!" with no blank gives the function
// "!" and an empty mask; a picture without '@' is all mask.
Picture splitPicture(std::string_view pic) {
    Picture p;
    if (!pic.empty() && pic[0] == '@') {
        std::size_t sp = pic.find(' ');
        std::string_view f = pic.substr(1, sp == std::string_view::npos ? std::string_view::npos : sp - 1);
        for (char c : f) p.functions += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (sp != std::string_view::npos) p.mask = std::string(pic.substr(sp + 1));
    } else {
        p.mask = std::string(pic);
    }
    return p;
}

bool has(const std::string& f, char c) { return f.find(c) != std::string::npos; }

std::string transformNumber(double x, const Picture& p) {
    const std::string& f = p.functions;
    std::string out;
    // With no mask the number is shown as str() gives it, in its own display width; @B then
    // left-aligns it.
    if (p.mask.empty()) {
        Value v = Value::number(x);
        out = str(v);
        if (has(f, 'B')) out = ltrim(out);
    } else {
        const std::string& m = p.mask;
        std::size_t point = m.find('.');
        int decPlaces = 0, intPlaces = 0;
        // Each '9' or '#' counts as a digit place, split at the first '.': "9,999.99" has 4
        // integer places and 2 decimal places.
        for (std::size_t i = 0; i < m.size(); ++i) {
            bool digit = m[i] == '9' || m[i] == '#';
            if (!digit) continue;
            if (point != std::string::npos && i > point) ++decPlaces;
            else ++intPlaces;
        }
        bool neg = isNegativeAfterRounding(x, decPlaces);
        std::string digits = plainDigits(x, decPlaces);
        std::string intPart = digits.substr(0, digits.find('.'));
        std::string decPart = decPlaces > 0 ? digits.substr(digits.find('.') + 1) : "";
        // With no integer places, the lone "0" of 0.5 is dropped so that ".99" fits rather than
        // overflows.
        if (intPart == "0" && intPlaces == 0) intPart.clear();
        out = m;
        // There are more integer digits than places, as with 12345 in "999".
        bool overflow = static_cast<int>(intPart.size()) > intPlaces;
        // Integer places, filled from the right.
        std::vector<bool> isDigitPlace(m.size(), false);
        std::size_t intEnd = point == std::string::npos ? m.size() : point;
        int k = static_cast<int>(intPart.size()) - 1;
        std::size_t firstDigit = std::string::npos;
        // The integer digits fill from the right and the leftover places get blanks, so leading
        // zeros never appear.
        for (std::size_t i = intEnd; i-- > 0;) {
            if (m[i] == '9' || m[i] == '#') {
                isDigitPlace[i] = true;
                if (k >= 0) {
                    out[i] = intPart[static_cast<std::size_t>(k--)];
                    firstDigit = i;
                } else {
                    out[i] = ' ';
                }
            }
        }
        // Decimal places, filled from the left.
        std::size_t dk = 0;
        if (point != std::string::npos)
            for (std::size_t i = point + 1; i < m.size(); ++i)
                if (m[i] == '9' || m[i] == '#') {
                    isDigitPlace[i] = true;
                    // The decimal digits fill from the left, and any place beyond the digits gets
                    // '0'.
                    out[i] = dk < decPart.size() ? decPart[dk++] : '0';
                }
        // A comma shows only between two digits.
        for (std::size_t i = 0; i < intEnd; ++i) {
            if (m[i] != ',') continue;
            bool before = false, after = false;
            for (std::size_t j = i; j-- > 0;)
                if (isDigitPlace[j]) { before = out[j] >= '0' && out[j] <= '9'; break; }
            for (std::size_t j = i + 1; j < m.size(); ++j)
                if (isDigitPlace[j]) { after = out[j] >= '0' && out[j] <= '9'; break; }
            if (!(before && after)) out[i] = ' ';
        }
        // The minus sign just before the first digit.
        if (neg && !overflow && !has(f, '(') && !has(f, 'X')) {
            // The sign goes left of the first digit written. With no integer digits it goes before
            // the point, or before the mask end.
            std::size_t anchor = firstDigit != std::string::npos ? firstDigit
                                 : (point != std::string::npos ? point : m.size());
            std::size_t pos = std::string::npos;
            // The sign takes the nearest digit place or comma to the left: -5 in "999" gives "
            // -5", while -123 in "999" finds no free place and overflows to "***".
            for (std::size_t j = anchor; j-- > 0;)
                if (isDigitPlace[j] || m[j] == ',') { pos = j; break; }
            if (pos == std::string::npos) overflow = true;
            else out[pos] = '-';
        }
        if (overflow) {
            // Only digit places become asterisks. The point, the literals and commas stay as they
            // are, though a comma may already be blank.
            for (std::size_t i = 0; i < m.size(); ++i)
                if (isDigitPlace[i]) out[i] = '*';
        }
        // @Z blanks the whole result, but only for an exact zero.
        if (has(f, 'Z') && x == 0) out = std::string(out.size(), ' ');
        // @B moves the leading blanks to the end, so the width is kept.
        if (has(f, 'B')) out = ltrim(out) + std::string(out.size() - ltrim(out).size(), ' ');
    }
    // This runs with or without a mask. "  -5" becomes " (5)" at the same width, and grows if the
    // parentheses do not fit.
    if (has(f, '(') && x < 0) {
        std::string t = alltrim(out);
        if (!t.empty() && t[0] == '-') t.erase(0, 1);
        std::string s = "(" + t + ")";
        out = s.size() >= out.size() ? s : std::string(out.size() - s.size(), ' ') + s;
    }
    // DB and CR lengthen the result by three characters beyond the picture.
    if (has(f, 'X') && x < 0) out += " DB";
    if (has(f, 'C') && x > 0) out += " CR";
    // @E swaps the point and the comma in one pass, so neither turns into the other a second time.
    if (has(f, 'E')) {
        for (char& c : out) {
            if (c == '.') c = ',';
            else if (c == ',') c = '.';
        }
    }
    return out;
}

std::string transformText(std::string_view s, const Picture& p) {
    const std::string& f = p.functions;
    bool up = has(f, '!');
    std::string out;
    if (p.mask.empty()) {
        out = std::string(s);
    } else {
        // With @R, template literals are inserted without taking a text character. Without it each
        // literal uses up one: "99-99" on "1234" gives "12-4 ", while "@R 99-99" gives "12-34".
        bool insert = has(f, 'R');
        std::size_t k = 0;
        for (char m : p.mask) {
            bool place = m == '9' || m == '#' || m == 'A' || m == 'N' || m == 'X' || m == '!' || m == 'L' ||
                         m == 'Y' || m == 'a' || m == 'n' || m == 'x';
            if (place) {
                // A text shorter than the template leaves blanks in the remaining places.
                char c = k < s.size() ? s[k] : ' ';
                ++k;
                if (m == '!') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                out += c;
            } else if (insert) {
                out += m;
            } else {
                out += m;
                ++k;  // a template character takes the place of the text's
            }
        }
    }
    // @! upper-cases only a to z, after the template has been applied, including any literals
    // inserted.
    if (up)
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string transform(const Value& v, std::string_view picture) {
    Picture p = splitPicture(picture);
    switch (v.type()) {
    case Type::Number: return transformNumber(v.num(), p);
    case Type::Text: return transformText(v.str(), p);
    // A date ignores the picture entirely.
    case Type::Date: return date::dtoc(v.day());
    case Type::Logical: {
        // A 'Y' or 'y' anywhere in the mask, or the Y function, switches to Y/N.
        bool yn = p.mask.find_first_of("Yy") != std::string::npos || has(p.functions, 'Y');
        return yn ? (v.log() ? "Y" : "N") : (v.log() ? "T" : "F");
    }
    case Type::Nil: return "";
    case Type::Block: argError("TRANSFORM", {v, Value::text(picture)});
    }
    return "";
}

// ---- texts ---------------------------------------------------------------

std::string_view alltrimView(std::string_view s) { return ltrimView(trimView(s)); }
// The views point into the caller's text, which must outlive them; the std::string versions below
// copy.
std::string_view trimView(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1])) --n;
    return s.substr(0, n);
}
std::string_view ltrimView(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(i);
}
std::string alltrim(std::string_view s) { return std::string(alltrimView(s)); }
std::string trim(std::string_view s) { return std::string(trimView(s)); }
std::string ltrim(std::string_view s) { return std::string(ltrimView(s)); }

std::string left(std::string_view s, long long n) {
    if (n <= 0) return "";
    // A count past the length gives the whole text, and 0 or less gives "".
    return std::string(s.substr(0, static_cast<std::size_t>(std::min<long long>(n, static_cast<long long>(s.size())))));
}

std::string right(std::string_view s, long long n) {
    if (n <= 0) return "";
    std::size_t k = static_cast<std::size_t>(std::min<long long>(n, static_cast<long long>(s.size())));
    return std::string(s.substr(s.size() - k));
}

std::string substr(std::string_view s, long long start, long long count) {
    long long len = static_cast<long long>(s.size());
    // A negative start counts from the end: -2 in "ABCDE" becomes 4, giving "DE". A start before
    // the beginning is moved to the first character.
    if (start < 0) start = len + start + 1;
    if (start < 1) start = 1;  // 0 and a start before the beginning take the first character
    if (start > len) return "";
    long long avail = len - start + 1;
    // A negative count, or one past the end, takes everything up to the end.
    if (count < 0 || count > avail) count = avail;
    return std::string(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

long long at(std::string_view needle, std::string_view hay) {
    if (needle.empty()) return 0;
    std::size_t p = hay.find(needle);
    // The position is 1-based: at("C", "ABC") is 3, which leaves 0 free to mean "not found".
    return p == std::string_view::npos ? 0 : static_cast<long long>(p) + 1;
}

long long rat(std::string_view needle, std::string_view hay) {
    if (needle.empty()) return 0;
    // This gives the position of the last occurrence, also 1-based.
    std::size_t p = hay.rfind(needle);
    return p == std::string_view::npos ? 0 : static_cast<long long>(p) + 1;
}

// Bytes above 127, such as accented letters in CP850 or CP1252, stay as they are.
std::string upper(std::string_view s) {
    std::string o(s);
    for (char& c : o)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return o;
}

std::string lower(std::string_view s) {
    std::string o(s);
    for (char& c : o)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return o;
}

std::string space(long long n) { return std::string(clampLen(n, "SPACE"), ' '); }

std::string replicate(std::string_view s, long long n) {
    std::size_t k = clampLen(n, "REPLICATE");
    // The total length is capped too: "AB" repeated 40 million times would be 80 MB and is
    // refused.
    if (!s.empty()) clampLen(static_cast<long long>(k * s.size()), "REPLICATE");
    std::string o;
    o.reserve(k * s.size());
    for (std::size_t i = 0; i < k; ++i) o += s;
    return o;
}

std::string padr(std::string_view s, long long n, char fill) {
    std::size_t k = clampLen(n, "PADR");
    // A longer text is cut to its first n characters, the same in padl and padc, so padl("ABCDE",
    // 3) gives "ABC".
    if (s.size() >= k) return std::string(s.substr(0, k));
    return std::string(s) + std::string(k - s.size(), fill);
}

std::string padl(std::string_view s, long long n, char fill) {
    std::size_t k = clampLen(n, "PADL");
    if (s.size() >= k) return std::string(s.substr(0, k));
    return std::string(k - s.size(), fill) + std::string(s);
}

std::string padc(std::string_view s, long long n, char fill) {
    std::size_t k = clampLen(n, "PADC");
    if (s.size() >= k) return std::string(s.substr(0, k));
    // An odd leftover puts the extra fill on the right: "A" at width 4 gives " A  ".
    std::size_t total = k - s.size(), l = total / 2;
    return std::string(l, fill) + std::string(s) + std::string(total - l, fill);
}

std::string stuff(std::string_view s, long long start, long long del, std::string_view ins) {
    long long len = static_cast<long long>(s.size());
    // The start and the deletion count are clamped into the text. A start past the end appends
    // ins, and stuff("ABCDE", 2, 2, "xy") gives "AxyDE".
    if (start < 1) start = 1;
    if (start > len + 1) start = len + 1;
    if (del < 0) del = 0;
    if (del > len - start + 1) del = len - start + 1;
    std::string o(s.substr(0, static_cast<std::size_t>(start - 1)));
    o += ins;
    o += s.substr(static_cast<std::size_t>(start - 1 + del));
    return o;
}

std::string strtran(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string o;
    std::size_t i = 0;
    // Matches are replaced left to right without overlap, and the inserted text is never searched
    // again: "aaa" with "aa" to "b" gives "ba".
    while (true) {
        std::size_t p = s.find(from, i);
        if (p == std::string_view::npos) break;
        o += s.substr(i, p - i);
        o += to;
        i = p + from.size();
    }
    o += s.substr(i);
    return o;
}

bool empty(const Value& v) {
    switch (v.type()) {
    case Type::Nil: return true;
    case Type::Text:
        for (char c : v.str())
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
        return true;
    case Type::Number: return v.num() == 0;
    // Day number 0 is the empty date.
    case Type::Date: return v.day() == 0;
    case Type::Logical: return !v.log();
    // A block is never empty.
    case Type::Block: return false;
    }
    return true;
}

// ---- dates -------------------------------------------------------------

std::string mes(int month) {
    static const char* const names[12] = {"Enero", "Febrero", "Marzo",     "Abril",   "Mayo",      "Junio",
                                          "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    if (month < 1 || month > 12) return "";
    return names[month - 1];
}

std::string cmonth(DayNumber d) {
    static const char* const names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    Ymd y = date::toYmd(d);
    // The empty date has month 0 and so gives "".
    return y.month ? names[y.month - 1] : "";
}

std::string cdow(DayNumber d) {
    static const char* const names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    int w = date::dow(d);
    // A day of week of 0, from the empty date, gives "".
    return w ? names[w - 1] : "";
}

DayNumber inimes(DayNumber d) {
    // "01/" followed by the month and year as shown; the empty date shows
    // blanks and so converts to the empty date.
    Ymd y = date::toYmd(d);
    // The empty date is detected by its year 0 and stays empty.
    if (y.year == 0) return kEmptyDate;
    return date::fromYmd(y.year, y.month, 1);
}

DayNumber finmes(DayNumber d) {
    Ymd y = date::toYmd(d);  // the empty date: month 0, year 0
    // Month 1 is reached both from December, which wraps into January of the next year, and from
    // the empty date's month 0, which becomes January of year 1.
    int month = y.month + 1, year = y.year;
    if (month > 12) month = 1;
    if (month == 1) ++year;
    // The year goes through the current epoch before the first of the next month is built.
    year = date::applyEpoch(year, date::epoch());
    DayNumber first = date::fromYmd(year, month, 1);
    // A first day that cannot be built stays empty rather than stepping back a day.
    return first == kEmptyDate ? kEmptyDate : first - 1;
}

std::string time() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the POSIX reentrant form, so the result does not depend on a shared static
    // buffer.
    localtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// ---- dialog helpers ------------------------------------------------------

int displayWidth(const Value& v) {
    switch (v.type()) {
    case Type::Number: return 9;
    case Type::Date: return 5;
    case Type::Logical: return 1;
    // A text's width is capped at 2^30 so the cast to int cannot overflow.
    case Type::Text: return static_cast<int>(std::min<std::size_t>(v.str().size(), 1u << 30));
    default: return 0;
    }
}

// The limit is compared with the width from displayWidth, not with the value itself.
double MN(double limit, const Value& v) { return std::min(static_cast<double>(displayWidth(v)), limit); }
double MX(double limit, const Value& v) { return std::max(static_cast<double>(displayWidth(v)), limit); }

}  // namespace xb
