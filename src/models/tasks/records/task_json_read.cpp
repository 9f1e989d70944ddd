#include "models/tasks/records/task_json_read.h"

#include "models/tasks/records/task.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik::task_json {

const Json* field(const Json& object, std::string_view key)
{
    return JsonRead::field(object, key);
}

const Json* field(const Json& object, std::string_view first, std::string_view second)
{
    if (const Json* value = JsonRead::field(object, first))
        return value;
    return JsonRead::field(object, second);
}

ObjectReader::ObjectReader(const Json& object)
    : _object(object.is_object() ? &object.get_ref<const Json::object_t&>() : nullptr)
{
}

const Json* ObjectReader::find(std::string_view key)
{
    if (!_object)
        return nullptr;
    const auto& entries = static_cast<const Json::object_t::Container&>(*_object);
    const std::size_t size = entries.size();
    for (std::size_t at = _next; at < size; ++at) {
        if (entries[at].first == key) {
            _next = at + 1;
            return &entries[at].second;
        }
    }
    for (std::size_t at = 0; at < std::min(_next, size); ++at) {
        if (entries[at].first == key) {
            _next = at + 1;
            return &entries[at].second;
        }
    }
    return nullptr;
}

const Json* ObjectReader::field(std::string_view key)
{
    const Json* value = find(key);
    return value && !value->is_null() ? value : nullptr;
}

const Json* ObjectReader::field(std::string_view first, std::string_view second)
{
    if (const Json* value = field(first))
        return value;
    return field(second);
}

const Json* ObjectReader::present(std::string_view key)
{
    return find(key);
}

ObjectWriter::ObjectWriter(std::size_t capacity) : _json(Json::object())
{
    _json.get_ref<Json::object_t&>().reserve(capacity);
}

void ObjectWriter::add(std::string key, Json value)
{
    auto& entries = static_cast<Json::object_t::Container&>(_json.get_ref<Json::object_t&>());
    entries.emplace_back(std::move(key), std::move(value));
}

Json ObjectWriter::take()
{
    return std::move(_json);
}

void throwType(std::string_view key, const char* wanted)
{
    throw TaskFormatError(TaskFormatError::Kind::type,
                          "task value \"" + std::string(key) + "\" is not " + std::string(wanted));
}

QString requiredText(const Json* value, std::string_view key)
{
    if (!value || !value->is_string())
        throwType(key, "a text");
    return value->get<QString>();
}

std::optional<QString> optionalText(const Json* value, std::string_view key)
{
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwType(key, "a text");
    return value->get<QString>();
}

QString textOr(const Json* value, std::string_view key, const QString& fallback)
{
    return optionalText(value, key).value_or(fallback);
}

bool flagOr(const Json* value, std::string_view key, bool fallback)
{
    return optionalFlag(value, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const Json* value, std::string_view key)
{
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throwType(key, "a boolean");
    return value->get<bool>();
}

std::optional<double> optionalNumber(const Json* value, std::string_view key)
{
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throwType(key, "a number");
    return value->get<double>();
}

std::optional<qint64> optionalInteger(const Json* value, std::string_view key)
{
    if (!value)
        return std::nullopt;
    const std::optional<qint64> whole = JsonRead::integer(*value);
    if (!whole)
        throwType(key, "an integer");
    return whole;
}

std::optional<qint64> optionalTruncated(const Json* value, std::string_view key)
{
    if (!value)
        return std::nullopt;
    const std::optional<qint64> whole = JsonRead::truncatedInteger(*value);
    if (!whole)
        throwType(key, "a number");
    return whole;
}

QStringList textList(const Json* value, std::string_view key)
{
    QStringList texts;
    if (!value)
        return texts;
    if (!value->is_array())
        throwType(key, "a list");
    texts.reserve(qsizetype(value->size()));
    for (const Json& item : *value) {
        if (!item.is_string())
            throwType(key, "a list of texts");
        texts.append(item.get<QString>());
    }
    return texts;
}

std::optional<Instant> parseTime(const QString& text)
{
    return parseIsoLenient(text, ZonelessAs::Local);
}

std::optional<Instant> strictTime(const Json* value, std::string_view key)
{
    const std::optional<QString> text = optionalText(value, key);
    if (!text)
        return std::nullopt;
    const std::optional<Instant> time = parseTime(*text);
    if (!time)
        throw TaskFormatError(TaskFormatError::Kind::format,
                              "task value \"" + std::string(key) + "\" is not an ISO-8601 date-time");
    return time;
}

Instant requiredTime(const Json* value, std::string_view key)
{
    if (!value)
        throwType(key, "a text");
    return *strictTime(value, key);
}

std::optional<Instant> lenientTime(const Json* value, std::string_view key)
{
    const std::optional<QString> text = optionalText(value, key);
    return text ? parseTime(*text) : std::nullopt;
}

Json timeOrNull(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time)) : Json();
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

Json textListJson(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

} // namespace tolvik::task_json
