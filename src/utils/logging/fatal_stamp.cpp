#include "utils/logging/fatal_stamp.h"

#include <cstring>

namespace tolvik::fatal_stamp {
namespace {

void fatalStampPut(char*& at, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
    at += width;
}

} // namespace

void write(long long seconds, long nanoseconds, const char* tag, char* id, char* time)
{
    const unsigned millis = unsigned(nanoseconds / 1'000'000);
    long long days = seconds / 86400;
    unsigned daySeconds = unsigned(seconds % 86400);
    if (seconds < 0) {
        days = 0;
        daySeconds = 0;
    }
    // Days since 1970-01-01 to a civil date.
    const long long z = days + 719468;
    const long long era = z / 146097;
    const unsigned dayOfEra = unsigned(z - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const unsigned year = unsigned(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const unsigned hour = daySeconds / 3600;
    const unsigned minute = daySeconds / 60 % 60;
    const unsigned second = daySeconds % 60;

    char* at = id;
    fatalStampPut(at, year, 4);
    fatalStampPut(at, month, 2);
    fatalStampPut(at, day, 2);
    *at++ = 'T';
    fatalStampPut(at, hour, 2);
    fatalStampPut(at, minute, 2);
    fatalStampPut(at, second, 2);
    fatalStampPut(at, millis, 3);
    *at++ = 'Z';
    *at++ = '-';
    std::memcpy(at, tag, 8);
    at[8] = '\0';

    at = time;
    fatalStampPut(at, year, 4);
    *at++ = '-';
    fatalStampPut(at, month, 2);
    *at++ = '-';
    fatalStampPut(at, day, 2);
    *at++ = 'T';
    fatalStampPut(at, hour, 2);
    *at++ = ':';
    fatalStampPut(at, minute, 2);
    *at++ = ':';
    fatalStampPut(at, second, 2);
    *at++ = '.';
    fatalStampPut(at, millis, 3);
    *at++ = 'Z';
    *at = '\0';
}

} // namespace tolvik::fatal_stamp
