#include "models/meeting_capture/speaking_span.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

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

std::optional<SpeakingSpan> SpeakingSpan::fromJson(const Json& raw)
{
    const std::optional<QString> name = JsonRead::text(raw, "name");
    const std::optional<QString> start = JsonRead::text(raw, "start");
    const std::optional<QString> end = JsonRead::text(raw, "end");
    if (!name || name->isEmpty() || !start || !end)
        return std::nullopt;
    const std::optional<Instant> from = parseIsoLenient(*start);
    const std::optional<Instant> to = parseIsoLenient(*end);
    if (!from || !to || *to < *from)
        return std::nullopt;
    return SpeakingSpan{*name, *from, *to};
}

Json SpeakingSpan::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["start"] = formatWireTime(start);
    json["end"] = formatWireTime(end);
    return json;
}

} // namespace tolvik
