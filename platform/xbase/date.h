// Dates of the data language.
//
// A date is a day number: the Julian day number of the proleptic Gregorian
// calendar (1 January 2000 is 2451545); 0 is the empty date. In arithmetic the
// empty date counts as day number 0 (date - date is days, date +/- number is
// a date), and YEAR, MONTH and DAY of the empty date are 0.
//
// The run's date format is "dd/mm/yyyy" with the century, and nothing else.
// The epoch decides the century of a two-digit year converted from text: the
// year falls in epoch .. epoch + 99. It starts at 1900 and the runner sets it
// to 2000 at start-up (setEpoch).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

using DayNumber = std::int32_t;

inline constexpr DayNumber kEmptyDate = 0;
// Day numbers of 1 January 1 and 31 December 9999: the calendar days the run
// time shows; any other day number shows as the empty date.
inline constexpr DayNumber kFirstDay = 1721426;
inline constexpr DayNumber kLastDay = 5373484;

struct Ymd {
    int year = 0;   // 0 for the empty date
    int month = 0;  // 1..12; 0 for the empty date
    int day = 0;    // 1..31; 0 for the empty date
};

namespace date {

// Whether year/month/day name a real calendar day (years 1..9999).
bool valid(int year, int month, int day);
// Day number of a calendar day; the empty date when it is not a real day.
DayNumber fromYmd(int year, int month, int day);
// Calendar day of a day number; {0,0,0} for the empty date (or any day
// number outside years 1..9999).
Ymd toYmd(DayNumber d);
// Day of the week as DOW gives it: 1 = Sunday .. 7 = Saturday; 0 for the
// empty date.
int dow(DayNumber d);
// Last day of a month (28..31); 0 when the month is not 1..12.
int daysInMonth(int year, int month);

// Today's date from the system clock (local time).
DayNumber today();

// DTOC: "dd/mm/yyyy"; the empty date gives "  /  /    ".
std::string dtoc(DayNumber d);
// DTOS: "yyyymmdd"; the empty date gives eight blanks.
std::string dtos(DayNumber d);
// Writes DTOS into `out` (exactly 8 bytes) without allocating.
void dtos(DayNumber d, char out[8]);
// CTOD of "dd/mm/yyyy" (or "dd/mm/yy", the year taken under the epoch); the
// empty date when the text is not a valid date. Leading blanks of each part
// are allowed, as are one-digit days and months ("1/2/2024").
DayNumber ctod(std::string_view text);
// CTOD with an explicit epoch (used before the run-wide one is set).
DayNumber ctod(std::string_view text, int epoch);
// STOD of "yyyymmdd"; the empty date for blanks or an invalid text.
DayNumber stod(std::string_view text);
// Century rule: a year below 100 falls in epoch .. epoch + 99.
int applyEpoch(int year, int epoch);

// The run-wide epoch (see above). Not thread-safe; set once at start-up.
int epoch();
void setEpoch(int year);

}  // namespace date
}  // namespace xb
