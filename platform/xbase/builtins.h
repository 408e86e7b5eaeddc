// The run-time functions as typed C++ calls, for report code, and the
// operator rules of the language in one place. Every function here is also
// registered by name in the registry (functions.h) for compiled texts, where
// the same rules apply.
//
// Texts are raw bytes (CP850 or CP1252 as stored); "blank" means the space
// character. Numbers are doubles; rounding is half away from zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xbase/date.h"
#include "platform/xbase/value.h"

namespace xb {

// ---- operators -----------------------------------------------------------
// Text comparison of the table engine: = < <= > >= compare only as far as the
// right-hand text reaches (an empty right text equals anything); == compares
// whole texts. compareText returns <0, 0, >0 by bytes (unsigned).
int compareText(std::string_view left, std::string_view right);  // prefix rule
bool textEquals(std::string_view left, std::string_view right);  // =  (prefix rule)
bool textExactEquals(std::string_view left, std::string_view right);  // ==
bool textContains(std::string_view needle, std::string_view hay);     // needle $ hay

// Operators on Values, raising Error(ArgumentError) on a type mismatch:
// +  number+number, text+text (concatenation), date+number, number+date
// -  number-number, text-text (left trimmed at the right, then joined with
//    the right, the blanks moved to the end), date-date (days), date-number
// *  /  %  ** on numbers; division and modulus by zero give 0.
Value opAdd(const Value& a, const Value& b);
Value opSub(const Value& a, const Value& b);
Value opMul(const Value& a, const Value& b);
Value opDiv(const Value& a, const Value& b);
Value opMod(const Value& a, const Value& b);
Value opPow(const Value& a, const Value& b);
Value opNeg(const Value& a);
// Comparisons: kind is one of "=", "==", "!=", "<", "<=", ">", ">=".
// Texts by the rule above, numbers, dates (empty date = 0), logicals
// (.F. < .T.); nil == nil; a nil compared by = / == / != with another type
// gives false / false / true; other mixed types raise Error.
bool opCompare(std::string_view kind, const Value& a, const Value& b);
// Truth for .AND. / .OR. / .NOT. / IIF: Error when not a logical.
bool truth(const Value& v, std::string_view operation);

// ---- numbers -------------------------------------------------------------
// Half away from zero (ROUND(2.5,0) = 3, ROUND(-2.5,0) = -3), with a guard
// against binary representation (ROUND(1.005,2) = 1.01).
double round(double x, int decimals);
// STR with width and decimals: right-aligned in `width`; a value that does
// not fit gives `width` asterisks. decimals < 0: none. A width of 0 or less
// gives an empty text; a width past the cap of every text length (as SPACE
// and REPLICATE have it) is refused with an argument error "text too long".
std::string str(double x, long long width, long long decimals = 0);
// STR of a Value without a width: its own display width and decimals (a
// field's, 10 places for a whole number computed at run time, the widths of
// YEAR/MONTH/DAY/DOW results ...).
std::string str(const Value& number);
// STRZERO: STR with the leading blanks (and a minus sign moved before them)
// turned into zeros.
// Widths as STR.
std::string strzero(double x, long long width, long long decimals = 0);
std::string strzero(const Value& number);
// VAL: the number at the start of the text after leading blanks ("12abc" is
// 12, "abc" is 0); the result carries the text's decimals.
Value val(std::string_view text);

// TRANSFORM with a picture. Numbers: each 9 (or #) is a digit place, "." the
// decimal point, "," shown only between two digits (else a blank), a minus
// sign just before the first digit (it needs a free place), and when the
// value does not fit every digit place shows an asterisk (point and commas
// stay); functions "@Z" (blank for zero), "@E" (European point and
// comma), "@B" (left-aligned), "@(" and "@X"/"@C" for signs. Texts: "@!"
// upper case; in a template 9, A, N, X, ! take a character (! in upper case)
// and other characters are inserted. Dates: DTOC. Logicals: "T"/"F" or with
// "Y" in the picture "Y"/"N".
std::string transform(const Value& v, std::string_view picture);

// ---- texts ---------------------------------------------------------------
std::string alltrim(std::string_view s);
std::string trim(std::string_view s);   // = RTRIM
std::string ltrim(std::string_view s);
std::string_view alltrimView(std::string_view s);
std::string_view trimView(std::string_view s);
std::string_view ltrimView(std::string_view s);
std::string left(std::string_view s, long long n);
std::string right(std::string_view s, long long n);
// SUBSTR: 1-based start; a negative start counts from the end; count < 0 or
// missing: to the end.
std::string substr(std::string_view s, long long start, long long count = -1);
// AT: 1-based position of needle in hay, 0 when absent or needle empty.
long long at(std::string_view needle, std::string_view hay);
long long rat(std::string_view needle, std::string_view hay);
std::string upper(std::string_view s);  // the letters a-z only (as the run time does)
std::string lower(std::string_view s);
std::string space(long long n);
std::string replicate(std::string_view s, long long n);
std::string padr(std::string_view s, long long n, char fill = ' ');
std::string padl(std::string_view s, long long n, char fill = ' ');
std::string padc(std::string_view s, long long n, char fill = ' ');
// STUFF: replaces `del` characters at 1-based `start` by `ins`.
std::string stuff(std::string_view s, long long start, long long del, std::string_view ins);
std::string strtran(std::string_view s, std::string_view from, std::string_view to);
// EMPTY: blanks-only text (also tabs, CR, LF), 0, the empty date, .F., nil.
bool empty(const Value& v);

// ---- dates ---------------------------------------------------------------
// The Spanish month name ("Enero" ... "Diciembre"); "" outside 1..12.
std::string mes(int month);
// CMONTH / CDOW (English names, as the run time has them).
std::string cmonth(DayNumber d);
std::string cdow(DayNumber d);
// INIMES: first day of the date's month; the empty date stays empty.
DayNumber inimes(DayNumber d);
// FINMES: last day of the date's month; the empty date counts as month 0 of
// year 0 and gives 31/12/2000 under the epoch 2000.
DayNumber finmes(DayNumber d);
// TIME: "hh:mm:ss" of the system clock (local time).
std::string time();

// ---- dialog helpers --------------------------------------------------------
// Display width of a value: number 9, date 5, logical 1, text its length,
// anything else 0.
int displayWidth(const Value& v);
// MN / MX: the smaller / larger of that width and the limit.
double MN(double limit, const Value& v);
double MX(double limit, const Value& v);

}  // namespace xb
