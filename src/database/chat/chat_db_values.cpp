#include "database/chat/chat_db_values.h"

#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QDebug>
#include <QVarLengthArray>

#include <algorithm>

namespace tolvik::chat_db {

SqlValue textOrNull(const std::optional<QString>& text)
{
    return text ? SqlValue(*text) : SqlValue();
}

SqlValue timeOrNull(const std::optional<Instant>& at)
{
    return at ? SqlValue(formatWireTime(*at)) : SqlValue();
}

SqlValue jsonText(const Json& value)
{
    return SqlValue(toJsonString(value));
}

SqlValue flag(bool value)
{
    return SqlValue(qint64(value ? 1 : 0));
}

SqlValue flagOrNull(const std::optional<bool>& value)
{
    return value ? flag(*value) : SqlValue();
}

SqlValue fromJson(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return flag(value.get<bool>());
    case Json::value_t::number_integer:
        return SqlValue(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return SqlValue(value.get<quint64>());
    case Json::value_t::number_float:
        return SqlValue(value.get<double>());
    case Json::value_t::string:
        return SqlValue(qStringFromUtf8(value.get_ref<const std::string&>()));
    case Json::value_t::array:
    case Json::value_t::object:
        return jsonText(value);
    default:
        break;
    }
    return SqlValue();
}

Json toJson(const SqlValue& value)
{
    switch (value.type()) {
    case SqlValue::Type::Integer:
        return Json(*value.asInt64());
    case SqlValue::Type::Real:
        return Json(*value.asDouble());
    case SqlValue::Type::Text:
        return Json(value.asText()->toStdString());
    case SqlValue::Type::Null:
    case SqlValue::Type::Blob:
        break;
    }
    return Json();
}

bool isOne(const SqlValue& value)
{
    return value.asInt64() == qint64(1);
}

QStringList decodeStringList(const SqlValue& value)
{
    const std::optional<QString> text = value.asText();
    if (!text)
        return {};
    const std::optional<Json> decoded = parseJson(*text);
    if (!decoded || !decoded->is_array())
        return {};
    QStringList out;
    for (const Json& element : *decoded) {
        if (element.is_string())
            out.append(qStringFromUtf8(element.get_ref<const std::string&>()));
        else
            out.append(displayText(element));
    }
    return out;
}

QString placeholders(qsizetype count, const QString& separator)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(separator);
}

void logFailure(const QString& lead, const std::exception& error, const QString& tail)
{
    qCDebug(logCategory("chat.db")).noquote() << lead + QString::fromUtf8(error.what()) + tail;
}

Json rowToJson(const SqlRow& row, const QStringList& columns)
{
    Json map = Json::object();
    for (int i = 0; i < row.size() && i < columns.size(); ++i)
        map[columns.at(i).toStdString()] = toJson(row.at(i));
    return map;
}

bool storedRowHolds(const SqlRow& stored, const QHash<QString, int>& columnIndex,
                    const QList<QPair<QString, SqlValue>>& written)
{
    // On the stack: this runs for every row of a save of thousands.
    QVarLengthArray<bool, 128> named(stored.size());
    std::fill(named.begin(), named.end(), false);
    for (const auto& [column, value] : written) {
        const auto index = columnIndex.constFind(column);
        if (index == columnIndex.constEnd() || *index >= stored.size() || !(stored.at(*index) == value))
            return false;
        named[*index] = true;
    }
    for (int i = 0; i < stored.size(); ++i) {
        if (!named.at(i) && !stored.at(i).isNull())
            return false;
    }
    return true;
}

} // namespace tolvik::chat_db
