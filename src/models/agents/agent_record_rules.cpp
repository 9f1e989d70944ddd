#include "models/agents/agent_record_rules.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik::agent_record {

namespace {

[[noreturn]] void agentRecordRefuse(const char* record, std::string_view key, const char* what)
{
    throw RecordFormatError(std::string(record) + ": \"" + std::string(key) + "\" " + what);
}

} // namespace

QString requiredText(const Json& json, std::string_view key, const char* record)
{
    std::optional<QString> text = optionalText(json, key, record);
    if (!text)
        agentRecordRefuse(record, key, "is missing");
    return *text;
}

std::optional<QString> optionalText(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        agentRecordRefuse(record, key, "is not text");
    return value->get<QString>();
}

std::optional<Instant> strictTime(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        agentRecordRefuse(record, key, "is not a time");
    const std::optional<Instant> time = parseIsoLenient(value->get<QString>());
    if (!time)
        agentRecordRefuse(record, key, "is not a valid time");
    return time;
}

Instant requiredTime(const Json& json, std::string_view key, const char* record)
{
    const std::optional<Instant> time = strictTime(json, key, record);
    if (!time)
        agentRecordRefuse(record, key, "is missing");
    return *time;
}

std::optional<Instant> lenientTime(const Json& json, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

std::optional<qint64> integer(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> number = JsonRead::integer(*value);
    if (!number)
        agentRecordRefuse(record, key, "is not a whole number");
    return number;
}

QStringList textList(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return {};
    if (!value->is_array())
        agentRecordRefuse(record, key, "is not a list");
    return JsonRead::stringList(*value);
}

std::shared_ptr<const Json> optionalObject(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return nullptr;
    if (!value->is_object())
        agentRecordRefuse(record, key, "is not an object");
    return std::make_shared<const Json>(*value);
}

std::optional<bool> optionalFlag(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        agentRecordRefuse(record, key, "is not a flag");
    return value->get<bool>();
}

Json timeOrNull(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time)) : Json(nullptr);
}

const Json& objectOrEmpty(const std::shared_ptr<const Json>& object)
{
    static const Json empty = Json::object();
    return object ? *object : empty;
}

} // namespace tolvik::agent_record
