#include "models/stages/stage_json.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik::stage_json {

namespace {

const Json* stageJsonField(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

QString stageJsonString(const Json& value)
{
    const std::string& raw = value.get_ref<const std::string&>();
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

} // namespace

QString text(const Json& object, std::string_view key)
{
    const Json* value = stageJsonField(object, key);
    return value && value->is_string() ? stageJsonString(*value) : QString();
}

std::optional<QString> textOrNone(const Json& object, std::string_view key)
{
    const Json* value = stageJsonField(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return stageJsonString(*value);
}

bool flag(const Json& object, std::string_view key)
{
    const Json* value = stageJsonField(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

QStringList texts(const Json& object, std::string_view key)
{
    QStringList out;
    const Json* value = stageJsonField(object, key);
    if (!value || !value->is_array())
        return out;
    out.reserve(qsizetype(value->size()));
    for (const Json& item : *value) {
        if (item.is_string())
            out.append(stageJsonString(item));
    }
    return out;
}

std::optional<Instant> time(const Json& object, std::string_view key)
{
    const Json* value = stageJsonField(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return parseIsoLenient(stageJsonString(*value));
}

Json textJson(const QString& value)
{
    return Json(value.toStdString());
}

Json textOrNull(const std::optional<QString>& value)
{
    return value ? textJson(*value) : Json();
}

Json timeOrNull(const std::optional<Instant>& value)
{
    return value ? textJson(formatWireTime(*value)) : Json();
}

Json textsJson(const QStringList& values)
{
    Json out = Json::array();
    for (const QString& value : values)
        out.push_back(value.toStdString());
    return out;
}

std::optional<QString> pageCursor(const Json& object)
{
    const Json* value = stageJsonField(object, "next_cursor");
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw RecordFormatError("next_cursor: expected a text or null");
    return stageJsonString(*value);
}

} // namespace tolvik::stage_json
