#include "json_util.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

namespace tolvik::devbackend {

std::optional<Json> parseJson(const QByteArray& bytes)
{
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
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
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}:\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?)")));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime base = QDateTime::fromString(match.captured(1) + QLatin1Char('T') + match.captured(2),
                                           QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!base.isValid())
        return std::nullopt;
    base.setTimeZone(QTimeZone::utc());
    qint64 micros = base.toMSecsSinceEpoch() * 1000;
    const QString fraction = match.captured(3);
    if (!fraction.isEmpty())
        micros += fraction.left(6).leftJustified(6, QLatin1Char('0')).toLongLong();
    const QString zone = match.captured(4);
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const qint64 offsetMinutes = digits.left(2).toLongLong() * 60 + digits.mid(2, 2).toLongLong();
        const qint64 sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        micros -= sign * offsetMinutes * 60 * 1000000;
    }
    return micros;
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
