#include "models/chat/rooms/embed_room_records.h"

#include "core/chat/chat_wire_readers.h"
#include "models/common/optional_map_values.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

namespace tolvik {
namespace {

// Cached rows hold these records as JSON text.
std::optional<Json> embedRecordObject(const Json& value)
{
    if (value.is_string()) {
        auto decoded = tryJsonDecode(qStringFromUtf8(value.get_ref<const std::string&>()));
        if (!decoded || !decoded->is_object())
            return std::nullopt;
        return decoded;
    }
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::optional<QString> embedTextOf(const Json& object, const char* key)
{
    const Json* value = JsonRead::field(object, key);
    return value ? textOrNull(*value) : std::nullopt;
}

} // namespace

std::optional<EmbedRecordStatus> EmbedRecordStatus::from(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto label = embedTextOf(value, "label");
    if (!label)
        return std::nullopt;
    static const QStringList tones = {QStringLiteral("neutral"), QStringLiteral("info"), QStringLiteral("success"),
                                      QStringLiteral("warning"), QStringLiteral("danger")};
    const auto tone = JsonRead::text(value, "tone");
    return EmbedRecordStatus{*label, tone && tones.contains(*tone) ? *tone : QStringLiteral("neutral")};
}

Json EmbedRecordStatus::toMap() const
{
    Json json = Json::object();
    json["label"] = label;
    json["tone"] = tone;
    return json;
}

std::optional<QList<EmbedMemoryFile>> EmbedMemoryFile::listFrom(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<EmbedMemoryFile> files;
    for (const Json& item : value) {
        if (!item.is_object())
            continue;
        const auto documentId = embedTextOf(item, "document_id");
        if (!documentId)
            continue;
        files.append({embedTextOf(item, "path").value_or(QString()), *documentId});
    }
    return files;
}

bool EmbedMemoryFile::isCompany() const
{
    return path.startsWith(QLatin1String("/memories/companies/"));
}

Json EmbedMemoryFile::toMap() const
{
    Json json = Json::object();
    json["path"] = path;
    json["document_id"] = documentId;
    return json;
}

std::optional<EmbedRoomInfo> EmbedRoomInfo::from(const Json& value)
{
    const auto object = embedRecordObject(value);
    if (!object)
        return std::nullopt;
    EmbedRoomInfo info;
    info.desk = embedTextOf(*object, "desk");
    info.group = embedRoomGroupFromWire(object->value("group", Json()));
    info.members = JsonRead::truncatedInteger(*object, "members").value_or(0);
    info.assistantSeated = JsonRead::boolean(*object, "assistant_seated") == true;
    info.companyKind = embedTextOf(*object, "company_kind");
    info.staffCompany = embedTextOf(*object, "staff_company");
    info.companyName = embedTextOf(*object, "company_name");
    info.deskName = embedTextOf(*object, "desk_name");
    info.memoryPaths = EmbedMemoryFile::listFrom(object->value("memory_paths", Json()));
    return info;
}

Json EmbedRoomInfo::toMap() const
{
    Json json = Json::object();
    json["desk"] = optionalTextValue(desk);
    json["group"] = embedRoomGroupName(group);
    json["members"] = members;
    json["assistant_seated"] = assistantSeated;
    json["company_kind"] = optionalTextValue(companyKind);
    json["staff_company"] = optionalTextValue(staffCompany);
    json["company_name"] = optionalTextValue(companyName);
    json["desk_name"] = optionalTextValue(deskName);
    if (memoryPaths) {
        Json files = Json::array();
        for (const EmbedMemoryFile& file : *memoryPaths)
            files.push_back(file.toMap());
        json["memory_paths"] = std::move(files);
    } else {
        json["memory_paths"] = nullptr;
    }
    return json;
}

QString EmbedRoomInfo::title(const std::optional<QString>& roomName) const
{
    QString result;
    if (group == EmbedRoomGroup::desk) {
        QStringList parts;
        for (const auto& part : {companyName ? companyName : roomName, deskName}) {
            if (part && !part->isEmpty())
                parts.append(*part);
        }
        result = parts.join(QStringLiteral(" · "));
    } else {
        result = roomName.value_or(QString());
    }
    return result.isEmpty() ? QStringLiteral("Chat") : result;
}

std::optional<EmbedThreadRecord> EmbedThreadRecord::from(const Json& value)
{
    const auto object = embedRecordObject(value);
    if (!object)
        return std::nullopt;
    const auto kind = embedTextOf(*object, "kind");
    const auto id = embedTextOf(*object, "id");
    if (!kind || !id)
        return std::nullopt;
    return EmbedThreadRecord{*kind, *id, embedTextOf(*object, "label"),
                             EmbedRecordStatus::from(object->value("status", Json()))};
}

Json EmbedThreadRecord::toMap() const
{
    Json json = Json::object();
    json["kind"] = kind;
    json["id"] = id;
    json["label"] = optionalTextValue(label);
    json["status"] = status ? status->toMap() : Json(nullptr);
    return json;
}

std::optional<RoomMirror> RoomMirror::from(const Json& value)
{
    const auto object = embedRecordObject(value);
    if (!object || JsonRead::text(*object, "vendor") != vendor())
        return std::nullopt;
    const auto reference = embedTextOf(*object, "reference");
    if (!reference)
        return std::nullopt;
    return RoomMirror{*reference, embedTextOf(*object, "url")};
}

Json RoomMirror::toMap() const
{
    Json json = Json::object();
    json["vendor"] = vendor();
    json["reference"] = reference;
    json["url"] = optionalTextValue(url);
    return json;
}

size_t qHash(const EmbedRoomInfo& info, size_t seed)
{
    seed = qHashMulti(seed, info.desk.value_or(QString()), int(info.group), info.members, info.assistantSeated,
                      info.companyKind.value_or(QString()), info.staffCompany.value_or(QString()),
                      info.companyName.value_or(QString()), info.deskName.value_or(QString()));
    if (info.memoryPaths) {
        for (const EmbedMemoryFile& file : *info.memoryPaths)
            seed = qHashMulti(seed, file.path, file.documentId);
    }
    return seed;
}

size_t qHash(const RoomMirror& mirror, size_t seed)
{
    return qHashMulti(seed, RoomMirror::vendor(), mirror.reference, mirror.url.value_or(QString()));
}

} // namespace tolvik
