// Registration of the run-time functions in the registry: each entry checks
// its arguments and calls the typed function of builtins.h.
#include <cmath>
#include <string>

#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"
#include "platform/xbase/files.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

namespace xb {

namespace {

using Args = std::span<const Value>;

// Missing trailing arguments read as one shared static nil, so callers may index past the end of
// the span.
const Value& arg(Args a, std::size_t i) {
    static const Value nil;
    return i < a.size() ? a[i] : nil;
}

// Raises ArgumentError with the function name and a copy of every argument it received.
[[noreturn]] void bad(const char* fn, Args a) {
    throw Error(fn, std::vector<Value>(a.begin(), a.end()), kArgumentError, ErrorCode::ArgumentError);
}

const std::string& textArg(const char* fn, Args a, std::size_t i) {
    // a[i] is read only after the type check passed, which requires i to be inside the span.
    if (!arg(a, i).isText()) bad(fn, a);
    return a[i].str();
}

double numArg(const char* fn, Args a, std::size_t i) {
    if (!arg(a, i).isNumber()) bad(fn, a);
    return a[i].num();
}

// An optional number: `def` when absent or nil.
double optNum(const char* fn, Args a, std::size_t i, double def) {
    if (arg(a, i).isNil()) return def;
    return numArg(fn, a, i);
}

// Turns a number into a clamped whole count. NaN and infinities give 0, and magnitudes above 9e15
// become plus or minus 9e15. The rest are truncated toward zero, so 3.9 gives 3 and -3.9 gives -3.
long long count(double d) {
    if (!std::isfinite(d)) return 0;
    if (d > 9e15) return 9000000000000000LL;
    if (d < -9e15) return -9000000000000000LL;
    return static_cast<long long>(d);
}

DayNumber dateArg(const char* fn, Args a, std::size_t i) {
    if (!arg(a, i).isDate()) bad(fn, a);
    return a[i].day();
}

Value num(double d, int w = -1, int dec = -1) { return Value::number(d, w, dec); }
Value whole(double d) { return Value::number(d, -1, 0); }
Value txt(std::string s) { return Value::text(std::move(s)); }

// PADR/PADL/PADC accept numbers and dates too (shown as text first).
std::string padSource(const char* fn, Args a) {
    // Numbers lose their padding spaces (alltrim of str()). Dates use dtoc, logicals become T or
    // F, and nil becomes an empty text. Any other type is an argument error.
    const Value& v = arg(a, 0);
    switch (v.type()) {
    case Type::Text: return v.str();
    case Type::Number: return alltrim(str(v));
    case Type::Date: return date::dtoc(v.day());
    case Type::Logical: return v.log() ? "T" : "F";
    case Type::Nil: return "";
    default: bad(fn, a);
    }
}

// Reads the third argument. Nil or an empty text pads with a space; otherwise only the first
// character is used, so "*-" pads with '*'.
char padFill(const char* fn, Args a) {
    const Value& f = arg(a, 2);
    if (f.isNil()) return ' ';
    if (!f.isText()) bad(fn, a);
    return f.str().empty() ? ' ' : f.str()[0];
}

// A missing data source and area 0 both count as no open table and raise NoAlias.
DataSource& dataSourceFor(const char* fn, Args a) {
    DataSource* ds = rt().dataSource();
    if (!ds || ds->selectedArea() == 0) throw Error(fn, std::vector<Value>(a.begin(), a.end()),
                                                    "no hay ninguna tabla abierta en el \xE1rea seleccionada", ErrorCode::NoAlias);
    return *ds;
}

}  // namespace

void registerBuiltins(Functions& f) {
    // ---- numbers ----
    f.add("STR", {1, 3, {"N", "N", "N"}}, [](Args a) {
        // Without a width, STR uses the number's own format. With one, width and decimals go
        // through count(), and nil decimals mean 0.
        const Value& v = arg(a, 0);
        if (!v.isNumber()) bad("STR", a);
        if (arg(a, 1).isNil()) return txt(str(v));
        long long w = count(numArg("STR", a, 1));
        long long d = count(optNum("STR", a, 2, 0));
        return txt(str(v.num(), w, d));
    });
    f.add("STRZERO", {1, 3, {"N", "N", "N"}}, [](Args a) {
        const Value& v = arg(a, 0);
        if (!v.isNumber()) bad("STRZERO", a);
        // Same width and decimal rules as STR, with the text built by strzero().
        if (arg(a, 1).isNil()) return txt(strzero(v));
        long long w = count(numArg("STRZERO", a, 1));
        long long d = count(optNum("STRZERO", a, 2, 0));
        return txt(strzero(v.num(), w, d));
    });
    f.add("TRANSFORM", {2, 2, {"", "C"}}, [](Args a) {
        const Value& p = arg(a, 1);
        // Any first argument is accepted; the picture may be text or nil.
        if (!p.isText() && !p.isNil()) bad("TRANSFORM", a);
        return txt(transform(arg(a, 0), p.str()));
    });
    f.add("VAL", {1, 1, {"C"}}, [](Args a) { return val(textArg("VAL", a, 0)); });
    f.add("ROUND", {2, 2, {"N", "N"}}, [](Args a) {
        // The decimals shown are max(d, 0), so ROUND(x, 2) keeps 2 and ROUND(x, -2) shows none.
        int d = static_cast<int>(count(numArg("ROUND", a, 1)));
        return num(round(numArg("ROUND", a, 0), d), -1, std::max(d, 0));
    });
    // Truncates toward zero: INT(-2.7) is -2, returned with 0 decimals.
    f.add("INT", {1, 1, {"N"}}, [](Args a) { return whole(std::trunc(numArg("INT", a, 0))); });
    f.add("ABS", {1, 1, {"N"}}, [](Args a) {
        const Value& v = arg(a, 0);
        if (!v.isNumber()) bad("ABS", a);
        // ABS keeps the argument's width and decimals.
        return num(std::fabs(v.num()), v.width(), v.decimals());
    });
    f.add("MAX", {2, 2, {"ND", "ND"}}, [](Args a) {
        const Value &x = arg(a, 0), &y = arg(a, 1);
        // Ties return the first argument. A number mixed with a date is refused.
        if (x.isNumber() && y.isNumber()) return x.num() >= y.num() ? x : y;
        if (x.isDate() && y.isDate()) return x.day() >= y.day() ? x : y;
        bad("MAX", a);
    });
    f.add("MIN", {2, 2, {"ND", "ND"}}, [](Args a) {
        const Value &x = arg(a, 0), &y = arg(a, 1);
        // Same rules as MAX with the comparison reversed; ties again return the first argument.
        if (x.isNumber() && y.isNumber()) return x.num() <= y.num() ? x : y;
        if (x.isDate() && y.isDate()) return x.day() <= y.day() ? x : y;
        bad("MIN", a);
    });
    f.add("MOD", {2, 2, {"N", "N"}}, [](Args a) {
        if (!arg(a, 0).isNumber() || !arg(a, 1).isNumber()) bad("MOD", a);
        return opMod(a[0], a[1]);
    });
    f.add("SQRT", {1, 1, {"N"}}, [](Args a) {
        double d = numArg("SQRT", a, 0);
        // Zero and negative inputs give 0, shown with the default decimals, instead of reaching
        // std::sqrt. LOG below does the same.
        return num(d > 0 ? std::sqrt(d) : 0, -1, kDefaultDecimals);
    });
    f.add("EXP", {1, 1, {"N"}}, [](Args a) { return num(std::exp(numArg("EXP", a, 0)), -1, kDefaultDecimals); });
    f.add("LOG", {1, 1, {"N"}}, [](Args a) {
        double d = numArg("LOG", a, 0);
        return num(d > 0 ? std::log(d) : 0, -1, kDefaultDecimals);
    });
    // Bitwise or of whole numbers (workbook cell borders).
    f.add("NOR", {1, Arity::kAnyCount}, [](Args a) {
        // Each argument goes through count() and is or-ed in, so NOR(1, 4, 5) is 5. A non-number
        // anywhere is an argument error.
        long long r = 0;
        for (std::size_t i = 0; i < a.size(); ++i) r |= count(numArg("NOR", a, i));
        return whole(static_cast<double>(r));
    });

    // ---- texts ----
    f.add("ALLTRIM", {1, 1, {"C"}}, [](Args a) { return txt(alltrim(textArg("ALLTRIM", a, 0))); });
    f.add("TRIM", {1, 1, {"C"}}, [](Args a) { return txt(trim(textArg("TRIM", a, 0))); });
    // RTRIM calls the same trim() as TRIM.
    f.add("RTRIM", {1, 1, {"C"}}, [](Args a) { return txt(trim(textArg("RTRIM", a, 0))); });
    f.add("LTRIM", {1, 1, {"C"}}, [](Args a) { return txt(ltrim(textArg("LTRIM", a, 0))); });
    f.add("LEFT", {2, 2, {"C", "N"}}, [](Args a) { return txt(left(textArg("LEFT", a, 0), count(numArg("LEFT", a, 1)))); });
    f.add("RIGHT", {2, 2, {"C", "N"}}, [](Args a) { return txt(right(textArg("RIGHT", a, 0), count(numArg("RIGHT", a, 1)))); });
    f.add("SUBSTR", {2, 3, {"C", "N", "N"}}, [](Args a) {
        const std::string& s = textArg("SUBSTR", a, 0);
        long long start = count(numArg("SUBSTR", a, 1));
        // A left-out length is passed to substr() as -1. A given negative length becomes 0.
        long long n = arg(a, 2).isNil() ? -1 : std::max(0LL, count(numArg("SUBSTR", a, 2)));
        return txt(substr(s, start, n));
    });
    f.add("AT", {2, 2, {"C", "C"}}, [](Args a) { return whole(static_cast<double>(at(textArg("AT", a, 0), textArg("AT", a, 1)))); });
    f.add("RAT", {2, 2, {"C", "C"}}, [](Args a) { return whole(static_cast<double>(rat(textArg("RAT", a, 0), textArg("RAT", a, 1)))); });
    f.add("UPPER", {1, 1, {"C"}}, [](Args a) { return txt(upper(textArg("UPPER", a, 0))); });
    f.add("LOWER", {1, 1, {"C"}}, [](Args a) { return txt(lower(textArg("LOWER", a, 0))); });
    f.add("LEN", {1, 1, {"C"}}, [](Args a) {
        const Value& v = arg(a, 0);
        if (!v.isText()) bad("LEN", a);
        // LEN counts the bytes of the stored text.
        return whole(static_cast<double>(v.str().size()));
    });
    f.add("SPACE", {1, 1, {"N"}}, [](Args a) { return txt(space(count(numArg("SPACE", a, 0)))); });
    f.add("REPLICATE", {2, 2, {"C", "N"}}, [](Args a) {
        return txt(replicate(textArg("REPLICATE", a, 0), count(numArg("REPLICATE", a, 1))));
    });
    f.add("PADR", {2, 3, {"CNDL", "N", "C"}}, [](Args a) { return txt(padr(padSource("PADR", a), count(numArg("PADR", a, 1)), padFill("PADR", a))); });
    f.add("PADL", {2, 3, {"CNDL", "N", "C"}}, [](Args a) { return txt(padl(padSource("PADL", a), count(numArg("PADL", a, 1)), padFill("PADL", a))); });
    f.add("PADC", {2, 3, {"CNDL", "N", "C"}}, [](Args a) { return txt(padc(padSource("PADC", a), count(numArg("PADC", a, 1)), padFill("PADC", a))); });
    f.add("STUFF", {4, 4, {"C", "N", "N", "C"}}, [](Args a) {
        return txt(stuff(textArg("STUFF", a, 0), count(numArg("STUFF", a, 1)), count(numArg("STUFF", a, 2)),
                         textArg("STUFF", a, 3)));
    });
    f.add("STRTRAN", {2, 3, {"C", "C", "C"}}, [](Args a) {
        const Value& to = arg(a, 2);
        if (!to.isNil() && !to.isText()) bad("STRTRAN", a);
        return txt(strtran(textArg("STRTRAN", a, 0), textArg("STRTRAN", a, 1), to.str()));
    });
    f.add("CHR", {1, 1, {"N"}}, [](Args a) {
        long long c = count(numArg("CHR", a, 0));
        // Only the low eight bits are kept. CHR(321) gives byte 65, and CHR(-1), after count(),
        // gives byte 255.
        return txt(std::string(1, static_cast<char>(static_cast<unsigned char>(c & 0xFF))));
    });
    f.add("ASC", {1, 1, {"C"}}, [](Args a) {
        const std::string& s = textArg("ASC", a, 0);
        // An empty text gives 0; otherwise the first byte, read unsigned, so the result is 0 to
        // 255.
        return whole(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    });
    f.add("ISDIGIT", {1, 1, {"C"}}, [](Args a) {
        const std::string& s = textArg("ISDIGIT", a, 0);
        // ISDIGIT and ISALPHA test only the first character, and only ASCII digits and letters. An
        // empty text gives false.
        return Value::logical(!s.empty() && s[0] >= '0' && s[0] <= '9');
    });
    f.add("ISALPHA", {1, 1, {"C"}}, [](Args a) {
        const std::string& s = textArg("ISALPHA", a, 0);
        return Value::logical(!s.empty() && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')));
    });
    f.add("EMPTY", {1, 1}, [](Args a) { return Value::logical(empty(arg(a, 0))); });
    // A left-out argument is read as nil, so VALTYPE() with nothing gives nil's letter.
    f.add("VALTYPE", {1, 1}, [](Args a) { return txt(std::string(1, arg(a, 0).typeLetter())); });

    // ---- dates ----
    f.add("DATE", {0, 0}, [](Args) { return Value::date(date::today()); });
    f.add("TIME", {0, 0}, [](Args) { return txt(time()); });
    f.add("SECONDS", {0, 0}, [](Args) {
        std::string t = time();
        // Reads two-digit hours, minutes and seconds at offsets 0, 3 and 6 of time()'s text. For
        // "10:30:15" that is 10*3600 + 30*60 + 15 = 37815.
        double s = std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
        return num(s, -1, 2);
    });
    f.add("DTOC", {1, 1, {"D"}}, [](Args a) { return txt(date::dtoc(dateArg("DTOC", a, 0))); });
    f.add("DTOS", {1, 1, {"D"}}, [](Args a) { return txt(date::dtos(dateArg("DTOS", a, 0))); });
    f.add("CTOD", {1, 1, {"C"}}, [](Args a) { return Value::date(date::ctod(textArg("CTOD", a, 0))); });
    f.add("STOD", {1, 1, {"C"}}, [](Args a) { return Value::date(date::stod(textArg("STOD", a, 0))); });
    f.add("YEAR", {1, 1, {"D"}}, [](Args a) { return num(date::toYmd(dateArg("YEAR", a, 0)).year, 5, 0); });
    f.add("MONTH", {1, 1, {"D"}}, [](Args a) { return num(date::toYmd(dateArg("MONTH", a, 0)).month, 3, 0); });
    f.add("DAY", {1, 1, {"D"}}, [](Args a) { return num(date::toYmd(dateArg("DAY", a, 0)).day, 3, 0); });
    f.add("DOW", {1, 1, {"D"}}, [](Args a) { return num(date::dow(dateArg("DOW", a, 0)), 3, 0); });
    f.add("CMONTH", {1, 1, {"D"}}, [](Args a) { return txt(cmonth(dateArg("CMONTH", a, 0))); });
    f.add("CDOW", {1, 1, {"D"}}, [](Args a) { return txt(cdow(dateArg("CDOW", a, 0))); });
    f.add("INIMES", {1, 1, {"D"}}, [](Args a) { return Value::date(inimes(dateArg("INIMES", a, 0))); });
    f.add("FINMES", {0, 1}, [](Args a) {
        const Value& v = arg(a, 0);
        // Any argument that is not a date, nil included, means today.
        return Value::date(finmes(v.isDate() ? v.day() : date::today()));
    });
    f.add("MES", {0, 1}, [](Args a) {
        const Value& v = arg(a, 0);
        // Nil means the current month and a date means its month. A number counts only when it is
        // whole and 1 to 12, so MES(3) names month 3, while MES(2.5), MES(13) or a text give an
        // empty text.
        if (v.isNil()) return txt(mes(date::toYmd(date::today()).month));
        if (v.isDate()) return txt(mes(date::toYmd(v.day()).month));
        if (v.isNumber()) {
            double n = v.num();
            return txt(n == std::trunc(n) && n >= 1 && n <= 12 ? mes(static_cast<int>(n)) : "");
        }
        return txt("");
    });

    // ---- dialog helpers ----
    f.add("MN", {1, 2, {"N"}}, [](Args a) { return num(MN(numArg("MN", a, 0), arg(a, 1)), -1, -1); });
    f.add("MX", {1, 2, {"N"}}, [](Args a) { return num(MX(numArg("MX", a, 0), arg(a, 1)), -1, -1); });

    // ---- code blocks and compiled texts ----
    f.add("BLOQ", {0, 1}, [](Args a) { return Value::block(BLOQ(arg(a, 0))); });
    f.add("EVAL", {1, Arity::kAnyCount}, [](Args a) {
        // Argument counts are checked only for compiled texts, so a direct C++ call with no
        // arguments is caught here. The rest of the span becomes the block's arguments.
        if (a.empty()) bad("EVAL", a);
        return EVAL(a[0], a.subspan(1));
    });
    f.add("TYPE", {1, 1, {"C"}}, [](Args a) { return txt(TYPE(textArg("TYPE", a, 0))); });

    // ---- files ----
    f.add("FILE", {1, 1, {"C"}}, [](Args a) { return Value::logical(fileExists(textArg("FILE", a, 0))); });
    // The result of fileErase() comes back as a whole number.
    f.add("FERASE", {1, 1, {"C"}}, [](Args a) { return whole(fileErase(textArg("FERASE", a, 0))); });

    // ---- fields of the selected work area, by position (1-based) ----
    f.add("FIELDGET", {1, 1}, [](Args a) {
        DataSource& ds = dataSourceFor("FIELDGET", a);
        // Positions are 1-based, so position 1 reads field index 0. A position below 1, above
        // 65535, or above fieldCount (when that count is not negative) gives nil instead of an
        // error.
        long long n = count(numArg("FIELDGET", a, 0));
        int area = ds.selectedArea();
        int fields = ds.fieldCount(area);
        if (n < 1 || n > 65535 || (fields >= 0 && n > fields)) return Value();  // no such field: nil
        return ds.getField(area, static_cast<int>(n - 1));
    });
    f.add("FIELDPUT", {2, 2}, [](Args a) {
        DataSource& ds = dataSourceFor("FIELDPUT", a);
        long long n = count(numArg("FIELDPUT", a, 0));
        int fields = ds.fieldCount(ds.selectedArea());
        // An out-of-range position writes nothing and gives nil. Otherwise the value written is
        // also the result.
        if (n < 1 || n > 65535 || (fields >= 0 && n > fields)) return Value();
        ds.putField(ds.selectedArea(), static_cast<int>(n - 1), arg(a, 1));
        return arg(a, 1);
    });
    f.add("FIELDPOS", {1, 1}, [](Args a) {
        DataSource* ds = rt().dataSource();
        // The text check comes before the table check, so a non-text name fails even with no table
        // open. Without a table the answer is 0. The trimmed name is looked up, and the 0-based
        // index comes back 1-based.
        const std::string& name = textArg("FIELDPOS", a, 0);
        if (!ds || ds->selectedArea() == 0) return whole(0);
        int i = ds->fieldIndex(ds->selectedArea(), alltrimView(name));
        return whole(i + 1);
    });
}

}  // namespace xb
