#include "models/common/record_json.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <cmath>
#include <limits>

namespace tolvik::record_json {

namespace {

[[noreturn]] void throwRecordFormat(std::string_view key, const char* what)
{
    throw RecordFormatError(std::string(key) + ": " + what);
}

} // namespace

const Json& requireObject(const Json& value)
{
    if (!value.is_object())
        throw RecordFormatError("expected a JSON object");
    return value;
}

QString textForm(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    return value ? displayText(*value) : QString();
}

std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwRecordFormat(key, "expected text");
    return qStringFromUtf8(value->get_ref<const std::string&>());
}

QString textOr(const Json& object, std::string_view key, const QString& fallback)
{
    return optionalText(object, key).value_or(fallback);
}

QString requiredText(const Json& object, std::string_view key)
{
    std::optional<QString> value = optionalText(object, key);
    if (!value)
        throwRecordFormat(key, "required text is missing");
    return *value;
}

bool trueOnly(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool flagOr(const Json& object, std::string_view key, bool fallback)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throwRecordFormat(key, "expected a flag");
    return value->get<bool>();
}

std::optional<qint64> optionalWholeNumber(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throwRecordFormat(key, "number out of range");
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
            throwRecordFormat(key, "number out of range");
        return static_cast<qint64>(number);
    }
    throwRecordFormat(key, "expected a number");
}

qint64 wholeNumber(const Json& object, std::string_view key)
{
    return optionalWholeNumber(object, key).value_or(0);
}

std::optional<double> optionalDecimal(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throwRecordFormat(key, "expected a number");
    return value->get<double>();
}

double decimalOr(const Json& object, std::string_view key, double fallback)
{
    return optionalDecimal(object, key).value_or(fallback);
}

const Json* optionalList(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (value && !value->is_array())
        throwRecordFormat(key, "expected a list");
    return value;
}

Json textOrNull(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json textList(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(value.toStdString());
    return list;
}

void throwWrongKind(const char* record, std::string_view key)
{
    throw RecordFormatError(std::string(record) + ": \"" + std::string(key) + "\" is missing or has the wrong type");
}

QString requiredText(const Json& json, std::string_view key, const char* record)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    if (!text)
        throwWrongKind(record, key);
    return *text;
}

std::optional<QString> optionalText(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwWrongKind(record, key);
    return value->get<QString>();
}

} // namespace tolvik::record_json
