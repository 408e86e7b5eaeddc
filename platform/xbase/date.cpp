/*
 * Converts between calendar days and Julian day numbers with integer arithmetic, and between day
 * numbers and the texts "dd/mm/yyyy" and "yyyymmdd". fromYmd and toYmd are the core. Every parser
 * collects year, month and day and passes them to fromYmd, whose validity check turns any
 * impossible day into the empty date. Every formatter goes through toYmd, whose {0,0,0} result
 * marks the empty or out-of-range day. Two-digit years in ctod are widened by applyEpoch against
 * g_epoch, which setEpoch writes and the one-argument ctod reads.
 */
#include "platform/xbase/date.h"

#include <cctype>
#include <ctime>

namespace xb::date {

namespace {

int g_epoch = 1900;  // before the runner sets it (two-digit years in the 1900s)

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }


}  // namespace

int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

bool valid(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

DayNumber fromYmd(int year, int month, int day) {
    if (!valid(year, month, day)) return kEmptyDate;
    int a = (14 - month) / 12;
    long y = year + 4800 - a;
    long m = month + 12 * a - 3;
    // a moves January and February to the end of the previous year, so for 2000-01-01 y = 6799 and
    // m = 10, and a leap day always falls at a year's end.
    return static_cast<DayNumber>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

Ymd toYmd(DayNumber d) {
    // Out-of-range day numbers, 0 among them, give {0,0,0}; dtoc and dtos test for that year 0.
    if (d < kFirstDay || d > kLastDay) return {};
    long a = d + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long dd = (4 * c + 3) / 1461;
    long e = c - 1461 * dd / 4;
    long m = (5 * e + 2) / 153;
    Ymd r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + dd - 4800 + m / 10);
    return r;
}

int dow(DayNumber d) {
    if (d < kFirstDay || d > kLastDay) return 0;
    // 2451545 gives (2451546 % 7) + 1 = 7, a Saturday; the range check keeps the empty date at 0.
    return static_cast<int>((d + 1) % 7) + 1;
}

DayNumber today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r is the POSIX reentrant form: it fills tm in local time without shared static
    // storage.
    localtime_r(&t, &tm);
    return fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

namespace {
void put2(char* p, int v) {
    // Only the last two digits are written, which is why callers split a year into year / 100 and
    // year % 100.
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}
}  // namespace

std::string dtoc(DayNumber d) {
    Ymd y = toYmd(d);
    if (y.year == 0) return "  /  /    ";
    std::string s = "dd/mm/yyyy";
    put2(&s[0], y.day);
    put2(&s[3], y.month);
    put2(&s[6], y.year / 100);
    put2(&s[8], y.year % 100);
    return s;
}

void dtos(DayNumber d, char out[8]) {
    Ymd y = toYmd(d);
    if (y.year == 0) {
        for (int i = 0; i < 8; ++i) out[i] = ' ';
        return;
    }
    put2(out, y.year / 100);
    put2(out + 2, y.year % 100);
    put2(out + 4, y.month);
    put2(out + 6, y.day);
}

std::string dtos(DayNumber d) {
    std::string s(8, ' ');
    dtos(d, s.data());
    return s;
}

int applyEpoch(int year, int ep) {
    if (year < 0 || year >= 100) return year;
    int century = ep / 100 * 100;
    int y = century + year;
    // With epoch 1950, 24 gives 1924, which is below 1950, so the result is 2024; 60 gives 1960.
    // Negative years and years of three or more digits pass through unchanged.
    if (y < ep) y += 100;
    return y;
}

DayNumber ctod(std::string_view text, int ep) {
    // Three numbers in the order day, month, year, separated by any
    // non-digit; leading blanks before each part are allowed.
    int parts[3] = {0, 0, 0};
    std::size_t i = 0, n = text.size();
    for (int k = 0; k < 3; ++k) {
        while (i < n && text[i] == ' ') ++i;
        std::size_t start = i;
        long v = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Digits beyond the sixth are counted but not added, so v cannot overflow before the
            // length check rejects the part.
            if (i - start < 6) v = v * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start || i - start > 4) return kEmptyDate;
        parts[k] = static_cast<int>(v);
        if (k < 2) {
            // The third part needs no separator, and nothing after the year is examined.
            if (i >= n || text[i] == ' ' || std::isdigit(static_cast<unsigned char>(text[i]))) return kEmptyDate;
            ++i;  // the separator
        }
    }
    int year = applyEpoch(parts[2], ep);
    return fromYmd(year, parts[1], parts[0]);
}

DayNumber ctod(std::string_view text) { return ctod(text, g_epoch); }

DayNumber stod(std::string_view text) {
    // Only the first eight bytes are read; blanks fail isdigit and give the empty date.
    if (text.size() < 8) return kEmptyDate;
    int v[3] = {0, 0, 0};
    const int len[3] = {4, 2, 2};
    std::size_t p = 0;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < len[k]; ++j, ++p) {
            unsigned char c = static_cast<unsigned char>(text[p]);
            if (!std::isdigit(c)) return kEmptyDate;
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    return fromYmd(v[0], v[1], v[2]);
}

int epoch() { return g_epoch; }
void setEpoch(int year) { g_epoch = year; }

}  // namespace xb::date
