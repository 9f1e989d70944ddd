#include "terminal_emulator/utils/unicode_graphemes.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tolvik::term {

namespace {

constexpr std::uint32_t kGraphemeRuns[] = {
#include "terminal_emulator/utils/unicode_runs_v13.inc"
};
constexpr int kGraphemeRunCount = int(sizeof(kGraphemeRuns) / sizeof(kGraphemeRuns[0]));

std::uint8_t graphemeRunInfo(char32_t c)
{
    // The last run whose first code point is not above c.
    const std::uint32_t key = (std::uint32_t(c) << 6) | 0x3fu;
    const auto* end = kGraphemeRuns + kGraphemeRunCount;
    const auto* it = std::upper_bound(kGraphemeRuns, end, key);
    if (it == kGraphemeRuns)
        return 0;
    return std::uint8_t(*(it - 1) & 0x3fu);
}

// The basic plane, one byte a code point, built once on first use.
const std::array<std::uint8_t, 0x10000>& graphemeBasicPlane()
{
    static const std::unique_ptr<std::array<std::uint8_t, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        int run = 0;
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            while (run + 1 < kGraphemeRunCount && (kGraphemeRuns[run + 1] >> 6) <= c)
                ++run;
            (*t)[c] = std::uint8_t(kGraphemeRuns[run] & 0x3fu);
        }
        // Hangul syllables alternate LV and LVT; computing them keeps the run table short.
        for (std::uint32_t c = 0xAC00; c <= 0xD7A3; ++c)
            (*t)[c] = (c - 0xAC00) % 28 == 0 ? 0x38 : 0x39;
        return t;
    }();
    return *table;
}

// Positive when the character continues the cluster, negative when it starts a new one.
int graphemeShouldJoin(std::uint32_t state, std::uint8_t info)
{
    const int prev = int(state & 0xfu);
    const int cur = int(info & 0xfu);
    bool join = false;
    if (prev == 5 && (cur == 5 || cur == 6 || cur == 8 || cur == 9))
        join = true;
    else if ((prev == 8 || prev == 6) && (cur == 6 || cur == 7))
        join = true;
    else if ((prev == 9 || prev == 7) && cur == 7)
        join = true;
    else if (cur == 2 || cur == 10 || cur == 4)
        join = true;
    else if (prev == 1)
        join = true;
    else if (prev == 10 && cur == 11)
        join = true;
    else if (prev == 3 && cur == 3)
        join = true;
    if (join)
        return cur == 3 ? 32 : cur + 16;
    return cur - 16;
}

} // namespace

namespace UnicodeGraphemes {

std::uint8_t info(char32_t c)
{
    if (c < 0x10000)
        return graphemeBasicPlane()[c];
    if (c > 0x10FFFF)
        return 0;
    return graphemeRunInfo(c);
}

std::uint32_t charProperties(char32_t c, std::uint32_t previous)
{
    if (c >= 0x20 && c <= 0x7e && (previous >> 3) == 0)
        return 2;
    const std::uint8_t i = info(c);
    const int widthClass = i >> 4;
    int w = (widthClass == 3 || (widthClass == 2 && c == 0xFE0F)) ? 2 : 1;
    if (previous == 0)
        return (std::uint32_t(i) << 3) | (std::uint32_t(w) << 1);
    const int j = graphemeShouldJoin(previous >> 3, i);
    const int p = int((previous >> 1) & 3u);
    const bool joins = j > 0;
    if (joins) {
        if (w < p)
            w = p;
        else if (j == 32)
            w = 2;
    }
    const std::uint32_t state = std::uint32_t(j) & 0xffffffu;
    return (state << 3) | (std::uint32_t(w) << 1) | (joins ? 1u : 0u);
}

const std::uint32_t* runTable() { return kGraphemeRuns; }
int runTableSize() { return kGraphemeRunCount; }

} // namespace UnicodeGraphemes

} // namespace tolvik::term
