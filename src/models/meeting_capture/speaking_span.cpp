#include "models/meeting_capture/speaking_span.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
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

QList<SpeakingSpan> SpeakingSpan::merged(const QList<SpeakingSpan>& spans)
{
    QList<SpeakingSpan> sorted = spans;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpeakingSpan& a, const SpeakingSpan& b) { return a.start < b.start; });
    QList<SpeakingSpan> result;
    result.reserve(sorted.size());
    QHash<QString, qsizetype> lastOf; // each speaker's last span in `result`
    for (SpeakingSpan& span : sorted) {
        const auto last = lastOf.constFind(span.name);
        if (last == lastOf.constEnd() || span.start > result[*last].end) {
            lastOf.insert(span.name, result.size());
            result.append(std::move(span));
        } else if (span.end > result[*last].end) {
            result[*last].end = span.end;
        }
    }
    if (result.size() > kMaxMerged)
        result.remove(0, result.size() - kMaxMerged);
    return result;
}

} // namespace tolvik
