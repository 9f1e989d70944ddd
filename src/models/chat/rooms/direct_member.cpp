#include "models/chat/rooms/direct_member.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

std::optional<QString> directMemberText(const Json& member, std::string_view key)
{
    const Json* value = JsonRead::field(member, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw ChatFormatError("direct member " + std::string(key) + " is not text");
    return JsonRead::text(*value);
}

} // namespace

std::optional<QList<DirectMember>> DirectMember::listFrom(const Json& value)
{
    std::optional<Json> decoded = value;
    if (value.is_string())
        decoded = tryJsonDecode(qStringFromUtf8(value.get_ref<const std::string&>()));
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    QList<DirectMember> members;
    for (const Json& item : *decoded) {
        if (!item.is_object())
            continue;
        const auto actorId = JsonRead::text(item, "actor_id");
        if (!actorId)
            continue;
        members.append({*actorId, directMemberText(item, "display_name").value_or(QString()),
                        directMemberText(item, "avatar_url")});
    }
    return members;
}

} // namespace tolvik
