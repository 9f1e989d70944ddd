#include "utils/logging/fatal_fault.h"
#include "utils/logging/fatal_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tolvik {

namespace {

[[gnu::noinline]] int fatalFaultTestCode(int value)
{
    return value + 1;
}

} // namespace

TEST(FatalFault, AMapsLineHoldsAnAddressOnlyWhenItsRangeHoldsItAndItIsExecutable)
{
    struct Case
    {
        const char* line;
        std::uintptr_t address;
        bool runs;
    };
    const Case cases[] = {
        {"55d0c0a00000-55d0c0b00000 r-xp 00001000 08:01 123 /usr/bin/tolvik", 0x55d0c0a00000, true},
        {"55d0c0a00000-55d0c0b00000 r-xp 00001000 08:01 123 /usr/bin/tolvik", 0x55d0c0afffff, true},
        {"55d0c0a00000-55d0c0b00000 r-xp 00001000 08:01 123 /usr/bin/tolvik", 0x55d0c0b00000, false},
        {"55d0c0a00000-55d0c0b00000 r-xp 00001000 08:01 123 /usr/bin/tolvik", 0x55d0c09fffff, false},
        {"7f1000000000-7f1000021000 rw-p 00000000 00:00 0 [heap]", 0x7f1000000010, false},
        {"ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]", 0xffffffffff600400, true},
        {"7f10-7f20 r-x", 0x7f18, false}, // cut before its perms end
        {"not a line", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fatal_fault::mapsLineRuns(c.line, c.address), c.runs) << c.line << " at " << std::hex << c.address;
}

TEST(FatalFault, CodeRunsWhereThisProcessMapsItAndNowhereElse)
{
    char scratch[256]; // smaller than /proc/self/maps: its lines cross reads
    const auto heap = std::make_unique<int>(7);
    EXPECT_TRUE(fatal_fault::runsCode(reinterpret_cast<std::uintptr_t>(&fatalFaultTestCode), scratch, sizeof(scratch)));
    EXPECT_TRUE(fatal_fault::runsCode(reinterpret_cast<std::uintptr_t>(&::write), scratch, sizeof(scratch)));
    EXPECT_FALSE(fatal_fault::runsCode(reinterpret_cast<std::uintptr_t>(heap.get()), scratch, sizeof(scratch)));
    EXPECT_FALSE(fatal_fault::runsCode(0, scratch, sizeof(scratch)));
    EXPECT_FALSE(fatal_fault::runsCode(0xbad0000c0de, scratch, sizeof(scratch)));
}

TEST(FatalFault, AWordIsReadWhereMappedAndRefusedWhereNot)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const std::uintptr_t stored = 0x1234'5678'9abc'def0;
    std::uintptr_t word = 0;
    EXPECT_TRUE(fatal_fault::readWord(ends, reinterpret_cast<std::uintptr_t>(&stored), word));
    EXPECT_EQ(word, stored);
    word = 1;
    EXPECT_FALSE(fatal_fault::readWord(ends, 0, word));
    EXPECT_FALSE(fatal_fault::readWord(ends, 0xbad0000c0de, word));
    // Nothing was left in the pipe: the next read is of its own word.
    const std::uintptr_t other = 42;
    EXPECT_TRUE(fatal_fault::readWord(ends, reinterpret_cast<std::uintptr_t>(&other), word));
    EXPECT_EQ(word, 42u);
    const int noPipe[2] = {-1, -1};
    EXPECT_FALSE(fatal_fault::readWord(noPipe, reinterpret_cast<std::uintptr_t>(&stored), word));
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(FatalStamp, WritesTheIdAndIsoTimeOfAMomentInUtc)
{
    struct Case
    {
        long long seconds;
        long nanoseconds;
        const char* id;
        const char* time;
    };
    const Case cases[] = {
        {0, 0, "19700101T000000000Z-0a1b2c3d", "1970-01-01T00:00:00.000Z"},
        {951782400, 999'999'999, "20000229T000000999Z-0a1b2c3d", "2000-02-29T00:00:00.999Z"},
        {1709251199, 5'000'000, "20240229T235959005Z-0a1b2c3d", "2024-02-29T23:59:59.005Z"},
        {1798934400, 0, "20270103T000000000Z-0a1b2c3d", "2027-01-03T00:00:00.000Z"},
        {4102444799, 0, "20991231T235959000Z-0a1b2c3d", "2099-12-31T23:59:59.000Z"},
        {-5, 0, "19700101T000000000Z-0a1b2c3d", "1970-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        char id[fatal_stamp::kIdSize];
        char time[fatal_stamp::kTimeSize];
        fatal_stamp::write(c.seconds, c.nanoseconds, "0a1b2c3d", id, time);
        EXPECT_EQ(std::string(id), c.id) << c.seconds;
        EXPECT_EQ(std::string(time), c.time) << c.seconds;
    }
}

} // namespace tolvik
