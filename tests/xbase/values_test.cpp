// The value rules and run-time functions: tables of cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"

using namespace xb;

namespace {

// Builds a date from year, month and day so that the cases read as calendar dates.
DayNumber d(int y, int m, int dd) { return date::fromYmd(y, m, dd); }

// Sets the two-digit-year epoch for one test and puts the earlier one back on leaving. saved is a
// member initializer, so it reads the old epoch before the constructor body replaces it, and later
// tests see the epoch unchanged.
struct EpochScope {
    int saved = date::epoch();
    explicit EpochScope(int e) { date::setEpoch(e); }
    ~EpochScope() { date::setEpoch(saved); }
};

}  // namespace

TEST(Str, WidthsRoundingAndOverflow) {
    struct Case { double x; int w, dec; const char* want; };
    // Rounding is half away from zero: 2.5 gives 3 and -2.5 gives -3. 1.005 still gives 1.01,
    // though its double lies just below it. A result needing more places than the width becomes
    // asterisks: 99.995 rounds to 100.00, six characters for a width of five, and -12.5 needs five
    // places, so width 4 fails. A negative that rounds to zero prints no sign.
    const Case cases[] = {
        {123.456, 8, 2, "  123.46"}, {2.5, 3, 0, "  3"},       {-2.5, 3, 0, " -3"},
        {1.005, 6, 2, "  1.01"},     {-0.001, 6, 2, "  0.00"}, {12345, 3, 0, "***"},
        {99.995, 5, 2, "*****"},     {-12.5, 5, 1, "-12.5"},   {-12.5, 4, 1, "****"},
        {0, 10, 0, "         0"},    {7, 1, 0, "7"},           {1234567.891, 12, 2, "  1234567.89"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.x, c.w, c.dec), c.want) << c.x << " " << c.w << " " << c.dec;
}

TEST(Str, OwnWidthWithoutArguments) {
    EXPECT_EQ(str(Value::number(12.5, 12, 2)), "       12.50");  // a field N(12,2)
    EXPECT_EQ(str(Value::number(42)), "        42");             // computed whole: 10 places
    // Date parts carry their own widths: a year prints in 5 places, and a month, day or weekday in
    // 3.
    EXPECT_EQ(evaluate("STR(YEAR(0d20240315))").str(), " 2024");
    EXPECT_EQ(evaluate("STR(MONTH(0d20240315))").str(), "  3");
    EXPECT_EQ(evaluate("STR(DAY(0d20240315))").str(), " 15");
    EXPECT_EQ(evaluate("STR(DOW(0d20240315))").str(), "  6");  // a Friday
    // The quotient gets 13 characters: the whole part in 10 places, as for 42 above, then the
    // point and two decimals.
    EXPECT_EQ(evaluate("STR(10/4)").str(), "         2.50");
    EXPECT_EQ(evaluate("STR(7, 5)").str(), "    7");
}

TEST(Str, Strzero) {
    EXPECT_EQ(strzero(42, 8), "00000042");
    // The minus sign takes one of the four places, leaving three zeros.
    EXPECT_EQ(strzero(-5, 4), "-005");
    EXPECT_EQ(strzero(123456, 3), "***");
    EXPECT_EQ(evaluate("STRZERO(VAL('17'), 8)").str(), "00000017");
    // VAL reads no number from a text that starts with a letter, so it gives 0.
    EXPECT_EQ(evaluate("STRZERO(VAL('X12'), 4)").str(), "0000");
}

TEST(Str, WidthsAndDecimalsBoundedLikeEveryText) {
    // A width that does not fit an int used to wrap and build a text of
    // gigabytes; huge decimals made the formatting itself take gigabytes.
    struct Case { const char* expr; const char* want; };  // want nullptr: the text is too long
    // 67108865 is one byte over the 64 MB of the message. 4294967297 is 2^32 + 1, so it must not
    // be read as width 1. A width of zero or below gives an empty text. Decimals count inside the
    // width: "1.000" just fills five places, four decimals would need six, and huge decimals also
    // give asterisks. Negative decimals print as none.
    const Case cases[] = {
        {"STR(1, 10000000000)", nullptr},       {"STRZERO(1, 10000000000)", nullptr},
        {"STR(1, 67108865)", nullptr},          {"STRZERO(-1, 10 ** 300)", nullptr},
        {"STR(1, 4294967297)", nullptr},        {"STR(1, -3000000000)", ""},
        {"STR(1, -10000000000)", ""},           {"STRZERO(1, -3000000000)", ""},
        {"STR(1, 0)", ""},                      {"STRZERO(1, -1)", ""},
        {"STR(1, 5, 2000000000)", "*****"},     {"STRZERO(1, 5, 4294967298)", "*****"},
        {"STR(1, 5, 3)", "1.000"},              {"STR(1, 5, 4)", "*****"},
        {"STR(-1, 5, -2000000000)", "   -1"},   {"STR(1, 10 ** 300, 10 ** 300)", nullptr},
    };
    for (const Case& c : cases) {
        if (c.want) {
            EXPECT_EQ(evaluate(c.expr).str(), c.want) << c.expr;
            continue;
        }
        try {
            evaluate(c.expr);
            ADD_FAILURE() << c.expr << " gave a text";
        } catch (const Error& e) {
            EXPECT_EQ(e.description(), "texto demasiado largo (m\xE1s de 64 MB)") << c.expr;
            // The operation is the text before the first parenthesis, so the error names the
            // function that built the text, STR or STRZERO.
            EXPECT_EQ(e.operation(), std::string(c.expr).substr(0, std::string(c.expr).find('('))) << c.expr;
        }
    }
    EXPECT_EQ(evaluate("LEN(STR(1, 100000))").num(), 100000);
    // Many decimals are exact, past what a fixed buffer held.
    EXPECT_EQ(str(1.5, 1510, 1500), std::string(8, ' ') + "1.5" + std::string(1499, '0'));
    // Printing 1e300 with 200 decimals gives 301 whole digits, the point and 200 decimals: 502
    // characters, within 700. The expectation is then 17 blanks, the sign and those digits, so str
    // must print the double exactly as printf does.
    char big[700];
    std::snprintf(big, sizeof big, "%.200f", 1e300);
    EXPECT_EQ(str(-1e300, 520, 200), std::string(520 - 1 - std::strlen(big), ' ') + "-" + big);
}

TEST(Transform, NumberPictures) {
    struct Case { double x; const char* pic; const char* want; };
    // Commas with no digit to their left turn to blanks, so 1234.5 takes 14 places with six
    // leading blanks. The sign sits just left of the first digit and needs a free 9. -123456789
    // uses all nine, so every 9 becomes an asterisk while the commas and point stay. 0.005 rounds
    // up to 0.01.
    const Case cases[] = {
        {0, "999,999,999.99", "          0.00"},
        {5.5, "999,999,999.99", "          5.50"},
        {1234.5, "999,999,999.99", "      1,234.50"},
        {123456789.99, "999,999,999.99", "123,456,789.99"},
        {-1234.5, "999,999,999.99", "     -1,234.50"},
        {-123, "999,999,999.99", "       -123.00"},
        {0.005, "999,999,999.99", "          0.01"},
        {1234567890, "999,999,999.99", "***,***,***.**"},
        {-123456789, "999,999,999.99", "***,***,***.**"},  // no place for the sign
        {1234567.5, "9999,999,999,999.99", "       1,234,567.50"},
        {1234567.5, "9,999,999,999.99", "    1,234,567.50"},
        {-98765.4, "99,999,999,999.99", "       -98,765.40"},
        {12.345, "9,999.99", "   12.35"},
        {12345.6, "999,999.99", " 12,345.60"},
        {3.14159, "9999999.9999", "      3.1416"},
        {1234, "99,999", " 1,234"},
        {42, "999", " 42"},
        {12.5, "99999.9999", "   12.5000"},
    };
    for (const Case& c : cases) EXPECT_EQ(transform(Value::number(c.x), c.pic), c.want) << c.x << " " << c.pic;
}

TEST(Transform, TextDateAndLogical) {
    // "@!" capitalises all of the text, while a picture without @ works place by place: "!!XX"
    // raises only the first two letters. @R puts the picture's other characters between the
    // digits, @Z blanks a zero over the six places of "999.99", and @E swaps the roles of point
    // and comma.
    EXPECT_EQ(transform(Value::text("abc-x"), "@!"), "ABC-X");
    EXPECT_EQ(transform(Value::text("abcd"), "!!XX"), "ABcd");
    EXPECT_EQ(transform(Value::text("1234"), "@R 99-99"), "12-34");
    EXPECT_EQ(transform(Value::date(d(2024, 3, 5)), "99/99/9999"), "05/03/2024");
    EXPECT_EQ(transform(Value::logical(true), ""), "T");
    EXPECT_EQ(transform(Value::number(0), "@Z 999.99"), "      ");
    EXPECT_EQ(transform(Value::number(1234.5), "@E 999,999.99"), "  1.234,50");
}

TEST(Dates, TextForms) {
    // An empty date prints as the blanks and slashes of dd/mm/yyyy, or as eight blanks in the
    // yyyymmdd form, keeping the length of a real date.
    EXPECT_EQ(date::dtoc(kEmptyDate), "  /  /    ");
    EXPECT_EQ(date::dtos(kEmptyDate), "        ");
    EXPECT_EQ(date::dtoc(d(2024, 12, 31)), "31/12/2024");
    EXPECT_EQ(date::dtos(d(2024, 2, 9)), "20240209");
    EXPECT_EQ(evaluate("DTOC(CTOD(''))").str(), "  /  /    ");
    EXPECT_EQ(evaluate("DTOS(CTOD('  /  /    '))").str(), "        ");
}

TEST(Dates, Ctod) {
    EpochScope e(2000);
    struct Case { const char* text; DayNumber want; };
    // Under epoch 2000 every two-digit year lands in 2000 to 2099, so 99 means 2099. A day the
    // month lacks, day 32, month 13 and text that is no date all give kEmptyDate. One-digit days
    // and months are accepted.
    const Case cases[] = {
        {"31/12/2024", d(2024, 12, 31)}, {"30/02/2024", kEmptyDate}, {"29/02/2024", d(2024, 2, 29)},
        {"29/02/2023", kEmptyDate},      {"31/12/24", d(2024, 12, 31)}, {"01/01/99", d(2099, 1, 1)},
        {"01/01/00", d(2000, 1, 1)},     {"DATE()", kEmptyDate},        {"", kEmptyDate},
        {"1/2/2024", d(2024, 2, 1)},     {"32/01/2024", kEmptyDate},    {"15/13/2024", kEmptyDate},
    };
    for (const Case& c : cases) EXPECT_EQ(date::ctod(c.text), c.want) << c.text;
}

TEST(Dates, EpochDecidesTheCentury) {
    // A two-digit year goes into the hundred years that start at the epoch: with 1950, 49 becomes
    // 2049 and 50 stays 1950.
    EXPECT_EQ(date::ctod("31/12/24", 1900), d(1924, 12, 31));
    EXPECT_EQ(date::ctod("31/12/24", 2000), d(2024, 12, 31));
    EXPECT_EQ(date::ctod("01/01/49", 1950), d(2049, 1, 1));
    EXPECT_EQ(date::ctod("01/01/50", 1950), d(1950, 1, 1));
}

TEST(Dates, Arithmetic) {
    // 2024 is a leap year, so from 28 February to 1 March is two days. A number may stand on
    // either side of a date.
    EXPECT_EQ(evaluate("CTOD('01/03/2024') - CTOD('28/02/2024')").num(), 2);
    EXPECT_EQ(evaluate("CTOD('28/02/2024') + 2").day(), d(2024, 3, 1));
    EXPECT_EQ(evaluate("CTOD('01/03/2024') - 1").day(), d(2024, 2, 29));
    EXPECT_EQ(evaluate("1 + CTOD('31/12/2024')").day(), d(2025, 1, 1));
    // The empty date counts as day number 0.
    EXPECT_EQ(evaluate("CTOD('01/01/2000') - CTOD('')").num(), d(2000, 1, 1));
    EXPECT_EQ(evaluate("YEAR(CTOD(''))").num(), 0);
    EXPECT_EQ(evaluate("MONTH(CTOD(''))").num(), 0);
    EXPECT_EQ(evaluate("DAY(CTOD(''))").num(), 0);
    EXPECT_TRUE(evaluate("CTOD('') < CTOD('01/01/2000')").log());
}

TEST(Dates, MonthBounds) {
    EpochScope e(2000);
    EXPECT_EQ(inimes(d(2024, 3, 15)), d(2024, 3, 1));
    EXPECT_EQ(finmes(d(2024, 2, 15)), d(2024, 2, 29));
    EXPECT_EQ(finmes(d(2023, 2, 15)), d(2023, 2, 28));
    EXPECT_EQ(finmes(d(2024, 12, 10)), d(2024, 12, 31));
    EXPECT_EQ(inimes(kEmptyDate), kEmptyDate);
    // With the epoch at 2000, the month end of the empty date is 31/12/2000, as the DTOC line
    // shows.
    EXPECT_EQ(finmes(kEmptyDate), d(2000, 12, 31));
    EXPECT_EQ(evaluate("DTOC(FINMES(CTOD('')))").str(), "31/12/2000");
    // A non-date argument gives the end of today's month.
    EXPECT_EQ(evaluate("FINMES('x')").day(), finmes(date::today()));
    EXPECT_EQ(evaluate("MES(1)").str(), "Enero");
    EXPECT_EQ(evaluate("MES(12)").str(), "Diciembre");
    // Month numbers outside 1 to 12 give an empty name.
    EXPECT_EQ(evaluate("MES(13)").str(), "");
    EXPECT_EQ(evaluate("MES(0)").str(), "");
    EXPECT_EQ(evaluate("MES(CTOD('15/09/2024'))").str(), "Septiembre");
}

TEST(Text, ComparisonRule) {
    struct Case { const char* expr; bool want; };
    // With =, the right side is compared only over its own length, and blanks at its end do not
    // count, so 'ABC' = 'AB' holds but 'AB' = 'ABC' does not. == needs equal texts, blanks
    // included. Ordering works the same way: '00012345' matches '0001' over four places, so both
    // >= and <= hold. '00022' differs at the fourth place, where 2 is above 1. != is the negation
    // of =.
    const Case cases[] = {
        {"'ABC' = 'AB'", true},          {"'AB' = 'ABC'", false},        {"'ABC' = ''", true},
        {"'ABC' == 'AB'", false},         {"'AB ' == 'AB'", false},       {"'AB' == 'AB'", true},
        {"'00012345' >= '0001'", true},   {"'00012345' <= '0001'", true}, {"'00022' <= '0001'", false},
        {"'A' < 'B'", true},              {"'AB' < 'ABC'", true},         {"'ABC' != 'AB'", false},
        {"'ABC' <> 'ABD'", true},         {"'ABC' # 'ABD'", true},        {"'FC' $ 'FC,DB,CR'", true},
        {"'NC' $ 'FC,DB,CR'", false},     {"'' $ 'abc'", true},           {"'AB' = 'AB  '", true},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.expr).log(), c.want) << c.expr;
}

TEST(Numbers, DivisionByZeroAndRounding) {
    // Division and modulus by zero give 0 rather than an error.
    EXPECT_EQ(evaluate("10 / 0").num(), 0);
    EXPECT_EQ(evaluate("10 % 0").num(), 0);
    EXPECT_EQ(evaluate("STR(5 / 0, 6, 2)").str(), "  0.00");
    // ROUND goes half away from zero, and negative decimals round to tens or hundreds: 1234.5 to
    // -2 gives 1200.
    EXPECT_EQ(evaluate("ROUND(2.5, 0)").num(), 3);
    EXPECT_EQ(evaluate("ROUND(-2.5, 0)").num(), -3);
    EXPECT_EQ(evaluate("ROUND(1.005, 2)").num(), 1.01);
    EXPECT_EQ(evaluate("ROUND(1234.5, -2)").num(), 1200);
    // INT cuts toward zero.
    EXPECT_EQ(evaluate("INT(-3.7)").num(), -3);
    EXPECT_EQ(evaluate("ABS(-3.5)").num(), 3.5);
    EXPECT_EQ(evaluate("MAX(3, 7)").num(), 7);
    EXPECT_EQ(evaluate("MIN(3, 7)").num(), 3);
    EXPECT_EQ(evaluate("2 ** 10").num(), 1024);
    EXPECT_EQ(evaluate("NOR(8, 16, 32)").num(), 56);
    // VAL skips leading blanks and reads up to the first character that cannot continue the
    // number.
    EXPECT_EQ(evaluate("VAL('  12.50abc')").num(), 12.5);
    EXPECT_EQ(evaluate("VAL('abc')").num(), 0);
    EXPECT_EQ(evaluate("VAL('-3')").num(), -3);
}

TEST(Text, Functions) {
    struct Case { const char* expr; const char* want; };
    // SUBSTR counts a negative start from the end, so -2 on "hello" starts at "l". It treats 0 as
    // 1 and gives an empty text past the end. PADC puts the odd blank on the right. Minus joins
    // like plus but moves the left text's trailing blanks to the end of the result.
    const Case cases[] = {
        {"ALLTRIM('  ab  ')", "ab"},         {"TRIM('ab  ')", "ab"},           {"RTRIM(' ab ')", " ab"},
        {"LTRIM('  ab ')", "ab "},           {"LEFT('hello', 2)", "he"},       {"LEFT('hi', 9)", "hi"},
        {"RIGHT('hello', 3)", "llo"},        {"SUBSTR('hello', 2, 3)", "ell"}, {"SUBSTR('hello', 4)", "lo"},
        {"SUBSTR('hello', -2)", "lo"},       {"SUBSTR('hello', 9)", ""},       {"SUBSTR('hello', 0, 2)", "he"},
        {"UPPER('abc1')", "ABC1"},           {"LOWER('ABC')", "abc"},          {"SPACE(3)", "   "},
        {"REPLICATE('ab', 3)", "ababab"},    {"PADR('ab', 4)", "ab  "},        {"PADL('ab', 4)", "  ab"},
        {"PADC('ab', 5)", " ab  "},          {"PADL(7, 3, '0')", "007"},       {"STUFF('hello', 2, 3, 'XY')", "hXYo"},
        {"CHR(65)", "A"},                    {"DTOS(0d20240102)", "20240102"}, {"TRANSFORM(1234.5, '9,999.99')", "1,234.50"},
        {"VALTYPE(0d20240102)", "D"},        {"VALTYPE(NIL)", "U"},            {"CMONTH(0d20240102)", "January"},
        {"'ab' + 'cd'", "abcd"},             {"'ab  ' - 'cd'", "abcd  "},      {"STRTRAN('a-b-c', '-', '')", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.expr).str(), c.want) << c.expr;
    // AT counts from 1 and answers 0 when the text is absent.
    EXPECT_EQ(evaluate("AT('lo', 'hello')").num(), 4);
    EXPECT_EQ(evaluate("AT('x', 'hello')").num(), 0);
    EXPECT_EQ(evaluate("LEN('hello')").num(), 5);
    EXPECT_EQ(evaluate("ASC('A')").num(), 65);
}

TEST(Values, Empty) {
    struct Case { const char* expr; bool want; };
    // Blanks-only text, zero, the empty date, .F. and NIL all count as empty.
    const Case cases[] = {
        {"EMPTY('   ')", true}, {"EMPTY('')", true},       {"EMPTY(' a')", false}, {"EMPTY(0)", true},
        {"EMPTY(0.01)", false}, {"EMPTY(CTOD(''))", true}, {"EMPTY(DATE())", false}, {"EMPTY(.F.)", true},
        {"EMPTY(.T.)", false},  {"EMPTY(NIL)", true},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.expr).log(), c.want) << c.expr;
}

TEST(DialogHelpers, MnAndMx) {
    EXPECT_EQ(MN(10, Value::text("        ")), 8);
    EXPECT_EQ(MN(10, Value::emptyDate()), 5);
    EXPECT_EQ(MN(10, Value::number(0)), 9);
    EXPECT_EQ(MN(2, Value::text("        ")), 2);
    EXPECT_EQ(MN(10, Value::logical(false)), 1);
    EXPECT_EQ(MN(10, Value()), 0);
    EXPECT_EQ(MX(10, Value::text("abc")), 10);
    EXPECT_EQ(evaluate("7 * MN(10, SPACE(8))").num(), 56);
    EXPECT_EQ(evaluate("7 + 7 * MN(10, CTOD(''))").num(), 42);
}

TEST(CodePages, Tables) {
    EXPECT_EQ(cp::cp850To1252("C\xA2" "digo del Cliente"), "C\xF3" "digo del Cliente");  // ó
    EXPECT_EQ(cp::cp850To1252("\xA4\xA5\x80\x87\x82"), "\xF1\xD1\xC7\xE7\xE9");             // ñÑÇçé
    EXPECT_EQ(cp::cp850To1252("\xC4"), "?");  // a box-drawing line has no CP1252 character
    EXPECT_EQ(cp::cp1252To850("\xF1\xF3"), "\xA4\xA2");
    // Every byte that converts to something other than '?', and '?' itself, must come back
    // unchanged. Bytes that become '?' are lossy and are skipped.
    for (int c = 0; c < 256; ++c) {
        unsigned char b = static_cast<unsigned char>(c);
        unsigned char w = cp::cp850To1252(b);
        if (w != '?' || b == '?') {
            EXPECT_EQ(cp::cp1252To850(w), b) << c;  // round trip where defined
        }
    }
    EXPECT_EQ(cp::cp1252ToUtf8("Espa\xF1" "a \x80"), "Espa\xC3\xB1" "a \xE2\x82\xAC");
    EXPECT_EQ(cp::utf8To1252("Espa\xC3\xB1" "a \xE2\x82\xAC"), "Espa\xF1" "a \x80");
    EXPECT_EQ(cp::utf8To1252("\xE2\x94\x80 \xC3"), "? ?");  // no CP1252 character; truncated sequence
    EXPECT_EQ(cp::utf8To1252("\xC0\xAF"), "?");             // overlong form
    EXPECT_EQ(cp::cp850ToUtf8("\xA4"), "\xC3\xB1");
}

// A host path goes into a message once converted: UTF-8 names to code page
// 1252; a name that is not UTF-8 (written by an 8-bit program) is already
// code page 1252 and stays as it is.
TEST(CodePages, HostPathsInMessages) {
    const struct {
        const char *host, *message;
    } cases[] = {
        {"/srv/VURUZORE/QZEMP.DBF", "/srv/VURUZORE/QZEMP.DBF"},
        {"/srv/Compa\xC3\xB1\xC3\xAD" "a \xC3\x91" "and\xC3\xBA/QZEMP.DBF", "/srv/Compa\xF1\xED" "a \xD1" "and\xFA/QZEMP.DBF"},
        {"/srv/Compa\xF1\xED" "a/QZEMP.DBF", "/srv/Compa\xF1\xED" "a/QZEMP.DBF"},  // not UTF-8: as it is
        {"/srv/\xE6\x9D\xB1/QZEMP.DBF", "/srv/?/QZEMP.DBF"},                   // no code page 1252 character
    };
    for (const auto& c : cases) EXPECT_EQ(cp::hostTo1252(c.host), c.message) << c.host;
}

// Text files written by hand (settings, templates): code page 1252, UTF-8
// with a byte-order mark, or UTF-8 without one when well-formed throughout
// with a character beyond ASCII.
TEST(CodePages, HandWrittenTextFiles) {
    const struct {
        const char *what, *bytes, *text;
    } cases[] = {
        {"ascii", "TITLE \"Clientes\"\n", "TITLE \"Clientes\"\n"},
        {"code page 1252", "TITLE \"Compa\xF1\xED" "a\"\n", "TITLE \"Compa\xF1\xED" "a\"\n"},
        {"utf-8", "TITLE \"Compa\xC3\xB1\xC3\xAD" "a\"\n", "TITLE \"Compa\xF1\xED" "a\"\n"},
        {"utf-8 with a mark", "\xEF\xBB\xBFRPT 1\nTITLE \"\xC3\x91\"\n", "RPT 1\nTITLE \"\xD1\"\n"},
        {"ascii with a mark", "\xEF\xBB\xBFRPT 1\n", "RPT 1\n"},
        // An accented capital before a symbol reads as UTF-8 only when all
        // of the text is well-formed: one stray byte keeps code page 1252.
        {"1252 that holds a UTF-8-looking pair", "\xC3\xB1 y \xF1", "\xC3\xB1 y \xF1"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp::handTextTo1252(c.bytes), c.text) << c.what;
}

// The capitals of CP850 letters: ASCII and the accented pairs of the code
// page; a letter whose capital CP850 lacks, and what is no small letter,
// stay as they are.
TEST(CodePages, CapitalsOfCp850) {
    const struct {
        const char *small, *capital;
    } pairs[] = {
        {"abastos", "ABASTOS"},
        {"\xA4", "\xA5"},                  // n with tilde
        {"\xA0\x82\xA1\xA2\xA3", "\xB5\x90\xD6\xE0\xE9"},  // a e i o u acute
        {"\x85\x8A\x8D\x95\x97", "\xB7\xD4\xDE\xE3\xEB"},  // grave
        {"\x84\x89\x8B\x94\x81", "\x8E\xD3\xD8\x99\x9A"},  // diaeresis
        {"\x83\x88\x8C\x93\x96", "\xB6\xD2\xD7\xE2\xEA"},  // circumflex
        {"\x87\x86\x91\x9B\xC6\xE4\xD0\xE7\xEC", "\x80\x8F\x92\x9D\xC7\xE5\xD1\xE8\xED"},
        {"\x98\xE1\xD5", "\x98\xE1\xD5"},  // y diaeresis, sharp s, dotless i
        {"PE\xA5A 12-\xA6\xF6", "PE\xA5A 12-\xA6\xF6"},
    };
    for (const auto& p : pairs) EXPECT_EQ(cp::upper850(p.small), p.capital) << p.small;
    // Every capital is its own capital, and its small letter's only.
    for (int c = 0; c < 256; ++c) {
        const unsigned char u = cp::upper850(static_cast<unsigned char>(c));
        EXPECT_EQ(cp::upper850(u), u) << c;
    }
}
