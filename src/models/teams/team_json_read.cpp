#include "models/teams/team_json_read.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

namespace tolvik {

namespace {

[[noreturn]] void throwTeamFormat(std::string_view key, const char* what)
{
    throw TeamFormatError(std::string(key) + ": " + what);
}

// Whether an ISO-8601 date-time text names its zone ("Z" or an offset after the time).
bool teamTimeHasZone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.endsWith(QLatin1Char('Z')) || trimmed.endsWith(QLatin1Char('z')))
        return true;
    const qsizetype timeStart = trimmed.indexOf(QLatin1Char('T'), 0, Qt::CaseInsensitive);
    const qsizetype from = timeStart >= 0 ? timeStart : qMin<qsizetype>(10, trimmed.size());
    return trimmed.indexOf(QLatin1Char('+'), from) >= 0 || trimmed.indexOf(QLatin1Char('-'), from) >= 0;
}

} // namespace

TeamTime TeamTime::parse(const QString& text)
{
    const bool zoned = teamTimeHasZone(text);
    const std::optional<Instant> at = parseIsoLenient(text, zoned ? ZonelessAs::Utc : ZonelessAs::Local);
    if (!at)
        throw TeamFormatError("not an ISO-8601 date-time: " + text.toStdString());
    return {*at, !zoned};
}

QString TeamTime::toIsoText() const
{
    if (!zoneless)
        return formatWireTime(instant);
    const QDateTime local = toLocalDateTime(instant);
    const qint64 fraction = instant.micros() - instant.seconds() * 1000000;
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fraction != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}

namespace team_json {

QString requiredText(const Json& object, std::string_view key)
{
    const std::optional<QString> value = optionalText(object, key);
    if (!value)
        throwTeamFormat(key, "required text is missing");
    return *value;
}

std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throwTeamFormat(key, "expected text");
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

std::optional<bool> optionalBool(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throwTeamFormat(key, "expected a boolean");
    return it->get<bool>();
}

TeamTime requiredTime(const Json& object, std::string_view key)
{
    return TeamTime::parse(requiredText(object, key));
}

QStringList strictTextList(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_array())
        throwTeamFormat(key, "expected a list");
    QStringList out;
    for (const Json& element : *it) {
        if (!element.is_string())
            throwTeamFormat(key, "expected only text elements");
        out << qStringFromUtf8(element.get_ref<const std::string&>());
    }
    return out;
}

Json textListJson(const QStringList& values)
{
    Json out = Json::array();
    for (const QString& value : values)
        out.push_back(value.toStdString());
    return out;
}

} // namespace team_json

} // namespace tolvik
