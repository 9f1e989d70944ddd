#include "json_util.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

namespace tolvik::devbackend {

std::optional<Json> parseJson(const QByteArray& bytes)
{
    return tolvik::parseJson(QByteArrayView(bytes));
}

QByteArray dumpJson(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString jsonString(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return fromStd(it->get<std::string>());
}

bool hasString(const Json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString isoFromMicros(qint64 micros)
{
    qint64 seconds = micros / 1000000;
    if (micros % 1000000 < 0)
        --seconds;
    const qint64 subSecond = micros - seconds * 1000000;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(subSecond, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

std::optional<qint64> microsFromIso(const QString& text)
{
    const std::optional<Instant> instant = parseIsoLenient(text);
    if (!instant)
        return std::nullopt;
    return instant->micros();
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto* generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator->bounded(256));
    return bytes;
}

QString randomToken(int bytes)
{
    return QString::fromLatin1(
        randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace tolvik::devbackend
