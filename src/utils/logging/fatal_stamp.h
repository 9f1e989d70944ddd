#pragma once

// A report's id and time for a moment, in UTC, without the C library's time functions (they take
// locks): safe inside a signal handler.
namespace tolvik::fatal_stamp {

constexpr int kIdSize = 29;   // yyyyMMddTHHmmsszzzZ-tag and its terminating zero
constexpr int kTimeSize = 25; // yyyy-MM-ddTHH:mm:ss.zzzZ and its terminating zero

// `tag` is 8 characters. A moment before 1970 gives 1970-01-01.
void write(long long seconds, long nanoseconds, const char* tag, char* id, char* time);

} // namespace tolvik::fatal_stamp
