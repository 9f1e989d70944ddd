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

struct FatalStampMoment
{
    unsigned year, month, day, hour, minute, second, millis;
};

// What stands between a date's fields, a time's and before the milliseconds; none where zero.
struct FatalStampSeparators
{
    char date = 0;
    char time = 0;
    char fraction = 0;
};

// yyyy?MM?ddTHH?mm?ss?zzzZ, each ? the separator given or nothing.
void fatalStampPutMoment(char*& at, const FatalStampMoment& m, FatalStampSeparators separators)
{
    const auto separate = [&at](char separator) {
        if (separator)
            *at++ = separator;
    };
    fatalStampPut(at, m.year, 4);
    separate(separators.date);
    fatalStampPut(at, m.month, 2);
    separate(separators.date);
    fatalStampPut(at, m.day, 2);
    *at++ = 'T';
    fatalStampPut(at, m.hour, 2);
    separate(separators.time);
    fatalStampPut(at, m.minute, 2);
    separate(separators.time);
    fatalStampPut(at, m.second, 2);
    separate(separators.fraction);
    fatalStampPut(at, m.millis, 3);
    *at++ = 'Z';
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

    const FatalStampMoment moment{year, month, day, hour, minute, second, millis};
    char* at = id;
    fatalStampPutMoment(at, moment, {});
    *at++ = '-';
    std::memcpy(at, tag, 8);
    at[8] = '\0';

    at = time;
    fatalStampPutMoment(at, moment, {'-', ':', '.'});
    *at = '\0';
}

} // namespace tolvik::fatal_stamp
