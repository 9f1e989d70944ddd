#include "models/calls/call_session.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"


namespace tolvik {

namespace {

std::optional<QString> callMediaPart(const Json& block, const char* key)
{
    const std::optional<QString> value = JsonRead::text(block, key);
    if (!value)
        return std::nullopt;
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

[[noreturn]] void callSessionFail(const char* key, const char* what)
{
    throw std::invalid_argument(std::string("call session \"") + key + "\" " + what);
}

QString callSessionRequiredText(const Json& object, const char* key)
{
    const std::optional<QString> value = JsonRead::text(object, key);
    if (!value)
        callSessionFail(key, "is missing or not text");
    return *value;
}

// Absent or null: none; text: the text; anything else fails the parse.
std::optional<QString> callSessionOptionalText(const Json& object, const char* key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        callSessionFail(key, "is not text");
    return QString::fromStdString(value->get<std::string>());
}

void callSessionCheckTime(const Json& object, const char* key)
{
    if (const std::optional<QString> text = callSessionOptionalText(object, key); text && !parseIsoStrict(*text))
        callSessionFail(key, "is not a time");
}

bool callStatusIn(const QString& status, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (status == QLatin1String(word))
            return true;
    }
    return false;
}

} // namespace

std::optional<CallMediaCredentials> CallMediaCredentials::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::optional<QString> url = callMediaPart(value, "url");
    std::optional<QString> room = callMediaPart(value, "room");
    std::optional<QString> token = callMediaPart(value, "token");
    std::optional<QString> identity = callMediaPart(value, "identity");
    if (!url || !room || !token || !identity)
        return std::nullopt;
    return CallMediaCredentials{std::move(*url), std::move(*room), std::move(*token), std::move(*identity)};
}

std::optional<CallMediaCredentials> CallMediaCredentials::fromPushData(const Json& data)
{
    const Json* media = JsonRead::field(data, "media");
    if (!media)
        return std::nullopt;
    if (media->is_string()) {
        const std::string& text = media->get_ref<const std::string&>();
        if (text.empty())
            return std::nullopt;
        const Json decoded = Json::parse(text, nullptr, false);
        if (decoded.is_discarded())
            return std::nullopt;
        return tryParse(decoded);
    }
    return tryParse(*media);
}

Json CallMediaCredentials::toJson() const
{
    Json block = Json::object();
    block["url"] = url.toStdString();
    block["room"] = room.toStdString();
    block["token"] = token.toStdString();
    block["identity"] = identity.toStdString();
    return block;
}

QString CallMediaCredentials::toString() const
{
    return QStringLiteral("CallMediaCredentials(url: %1, room: %2, identity: %3)").arg(url, room, identity);
}

CallSession CallSession::fromJson(const Json& object)
{
    if (!object.is_object())
        throw std::invalid_argument("call session is not an object");
    CallSession session;
    session.id = callSessionRequiredText(object, "id");
    session.sessionId = callSessionRequiredText(object, "session_id");
    session.callerId = callSessionRequiredText(object, "caller_id");
    session.callType = callSessionRequiredText(object, "call_type");
    const std::optional<Instant> created = parseIsoStrict(callSessionRequiredText(object, "created_at"));
    if (!created)
        callSessionFail("created_at", "is not a time");
    session.createdAt = *created;
    callSessionCheckTime(object, "started_at");
    callSessionCheckTime(object, "ended_at");
    callSessionRequiredText(object, "status");
    if (const Json* participants = JsonRead::field(object, "participants"); participants && !participants->is_null()) {
        if (!participants->is_array())
            callSessionFail("participants", "is not a list");
        for (const Json& participant : *participants) {
            if (!participant.is_string())
                callSessionFail("participants", "holds a value that is not text");
            session.participants.append(QString::fromStdString(participant.get<std::string>()));
        }
    }
    if (const Json* duration = JsonRead::field(object, "call_duration");
        duration && !duration->is_null() && !duration->is_number_integer())
        callSessionFail("call_duration", "is not a whole number");
    callSessionOptionalText(object, "caller_name");
    callSessionOptionalText(object, "caller_avatar_url");
    session.callTitle = callSessionOptionalText(object, "call_title");
    if (const Json* media = JsonRead::field(object, "media"))
        session.media = CallMediaCredentials::tryParse(*media);
    session.roomName = callSessionOptionalText(object, "room_name");
    session.chatRoomId = callSessionOptionalText(object, "chat_room_id");
    return session;
}

CallSession CallSession::fromSnapshot(const Json& row, Instant now, std::optional<CallMediaCredentials> media,
                                      std::optional<QString> callTitle, std::optional<QString> chatRoomId)
{
    if (!row.is_object())
        throw std::invalid_argument("session row is not an object");
    CallSession session;
    session.id = callSessionOptionalText(row, "pk").value_or(QString());
    session.sessionId = callSessionRequiredText(row, "call_id");
    session.callerId = callSessionOptionalText(row, "caller_id").value_or(QString());
    session.callType = callSessionOptionalText(row, "call_type").value_or(QStringLiteral("voice"));
    const std::optional<QString> created = callSessionOptionalText(row, "created_at");
    const std::optional<Instant> createdAt = created ? parseIsoLenient(*created) : std::nullopt;
    session.createdAt = createdAt.value_or(now);
    callSessionOptionalText(row, "started_at");
    callSessionOptionalText(row, "ended_at");
    callSessionRequiredText(row, "status");
    if (const Json* ids = JsonRead::field(row, "participant_ids"); ids && !ids->is_null()) {
        if (!ids->is_array())
            callSessionFail("participant_ids", "is not a list");
        for (const Json& id : *ids) {
            if (id.is_string())
                session.participants.append(QString::fromStdString(id.get<std::string>()));
        }
    }
    session.callTitle = std::move(callTitle);
    // The room comes from the caller's credentials, never from the row's own block.
    const std::optional<QString> room = callSessionOptionalText(row, "room");
    session.roomName = room ? room : (media ? std::optional<QString>(media->room) : std::nullopt);
    if (media)
        session.media = std::move(media);
    else if (const Json* own = JsonRead::field(row, "media"))
        session.media = CallMediaCredentials::tryParse(*own);
    const std::optional<QString> rowRoom = callSessionOptionalText(row, "chat_room_id");
    session.chatRoomId = rowRoom ? rowRoom : chatRoomId;
    return session;
}

namespace CallStatuses {

bool isLive(const QString& status)
{
    return callStatusIn(status, {"initiated", "ringing", "ongoing"});
}

bool isJoinableGroupCall(const QString& status)
{
    return callStatusIn(status, {"initiated", "ringing", "ongoing", "active"});
}

bool isAccepted(const std::optional<QString>& status)
{
    return !status || callStatusIn(*status, {"ongoing", "active"});
}

bool isConfirmedOver(const QString& status)
{
    return callStatusIn(status, {"ended", "cancelled", "declined", "missed", "no_answer"});
}

} // namespace CallStatuses

std::optional<QString> userIdOfIdentity(const QString& identity)
{
    if (identity.isEmpty() || identity.startsWith(QLatin1String("guest:")))
        return std::nullopt;
    return identity;
}

QString ringClaimKey(const QString& callId)
{
    return QStringLiteral("broadcast_") + callId;
}

} // namespace tolvik
