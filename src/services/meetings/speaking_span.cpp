#include "services/meetings/speaking_span.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tolvik {

namespace {

std::optional<qint64> speakingSpanMillis(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double ms = value.get<double>();
    // Beyond this the microsecond form of Instant would overflow.
    constexpr double kLimit = 9.0e15;
    if (!std::isfinite(ms) || std::fabs(ms) > kLimit)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(ms));
}

} // namespace

std::optional<SpeakingSpan> SpeakingSpan::fromEpochMs(const Json& raw, Instant now)
{
    if (!raw.is_object())
        return std::nullopt;
    const auto name = raw.find("name");
    if (name == raw.end() || !name->is_string())
        return std::nullopt;
    const QString trimmed = QString::fromStdString(name->get<std::string>()).trimmed();
    const qsizetype codePoints = trimmed.toUcs4().size();
    if (codePoints < 1 || codePoints > kMaxNameCodePoints)
        return std::nullopt;
    const auto start = raw.find("start");
    const auto end = raw.find("end");
    if (start == raw.end() || end == raw.end())
        return std::nullopt;
    const std::optional<qint64> startMs = speakingSpanMillis(*start);
    const std::optional<qint64> endMs = speakingSpanMillis(*end);
    if (!startMs || !endMs || *endMs < *startMs)
        return std::nullopt;
    if (*startMs < now.millis() - kMaxAgeMs || *endMs > now.millis() + kMaxAheadMs)
        return std::nullopt;
    return SpeakingSpan{trimmed, Instant::fromMillis(*startMs), Instant::fromMillis(*endMs)};
}

} // namespace tolvik
