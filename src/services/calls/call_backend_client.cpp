#include "services/calls/call_backend_client.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "models/user/user.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QSet>

namespace tolvik {

namespace {

// A single object's read: nothing for an empty reply, a 404 or a 403 (an id that is no path
// segment is a 404 raised before sending); a reply that is not an object is a format error.
QCoro::Task<std::optional<Json>> nullOnMissing(QCoro::Task<Json> read)
{
    Json answer;
    try {
        answer = co_await std::move(read);
    } catch (const BackendApiException& error) {
        if (error.kind() == BackendErrorKind::notFound || error.kind() == BackendErrorKind::forbidden)
            co_return std::nullopt;
        throw;
    }
    if (answer.is_null())
        co_return std::nullopt;
    co_return jsonObject(std::move(answer));
}

QString callPath(const QString& callId, const QString& suffix = QString())
{
    return QStringLiteral("/calls/") + BackendJsonClient::pathPart(callId) + suffix;
}

QString transcriptPath(const QString& callId)
{
    return QStringLiteral("/call_history/calls/") + BackendJsonClient::pathPart(callId) + QStringLiteral("/transcript");
}

} // namespace

CallBackendClient::CallBackendClient(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}

QCoro::Task<std::optional<Json>> CallBackendClient::call(QString sessionId) const
{
    const BackendJsonClient client(_tokens);
    QString path;
    try {
        path = callPath(sessionId);
    } catch (const BackendApiException&) {
        co_return std::nullopt; // not a path segment: unknown, and nothing is sent
    }
    co_return co_await nullOnMissing(client.get(path));
}

QCoro::Task<std::vector<Json>> CallBackendClient::joinedCalls() const
{
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.get(QStringLiteral("/calls/mine/joined"));
    co_return callReplyRows(answer);
}

QCoro::Task<std::optional<Json>> CallBackendClient::liveCall(QString roomId) const
{
    const BackendJsonClient client(_tokens);
    Json query = Json::object();
    query["chat_ids"] = roomId.toStdString();
    const Json answer = jsonObject(co_await client.get(QStringLiteral("/calls/live"), std::move(query)));
    if (const Json* entry = JsonRead::object(answer, roomId.toStdString()))
        co_return *entry;
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> CallBackendClient::room(QString roomId) const
{
    const BackendJsonClient client(_tokens);
    QString path;
    try {
        path = QStringLiteral("/chat/rooms/") + BackendJsonClient::pathPart(roomId);
    } catch (const BackendApiException&) {
        co_return std::nullopt; // not a path segment: unknown, and nothing is sent
    }
    co_return co_await nullOnMissing(client.get(path));
}

QCoro::Task<QHash<QString, Json>> CallBackendClient::lookupRooms(QStringList roomIds) const
{
    QHash<QString, Json> rooms;
    QStringList ids;
    QSet<QString> seen;
    for (const QString& id : roomIds) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    if (ids.isEmpty())
        co_return rooms;
    const BackendJsonClient client(_tokens);
    Json body = Json::object();
    body["room_ids"] = Json::array();
    for (const QString& id : ids)
        body["room_ids"].push_back(id.toStdString());
    const Json answer = jsonObject(co_await client.post(QStringLiteral("/chat/rooms/lookup"), BackendRequestBody(std::move(body))));
    for (const Json& row : JsonRead::objectList(answer, "rooms")) {
        if (const std::optional<QString> id = JsonRead::text(row, "id"))
            rooms.insert(*id, row);
    }
    co_return rooms;
}

QCoro::Task<std::optional<QList<CallCaption>>> CallBackendClient::liveCaptions(QString callId,
                                                                               std::optional<int> tail) const
{
    const BackendJsonClient client(_tokens);
    QString path;
    try {
        path = transcriptPath(callId);
    } catch (const BackendApiException&) {
        co_return std::nullopt;
    }
    Json query = Json::object();
    if (tail)
        query["tail"] = *tail;
    const std::optional<Json> reply = co_await nullOnMissing(client.get(path, std::move(query)));
    if (!reply || !JsonRead::boolean(*reply, "live").value_or(false))
        co_return std::nullopt;
    QList<CallCaption> captions;
    for (const Json& line : JsonRead::objectList(*reply, "lines")) {
        if (std::optional<CallCaption> caption = CallCaption::fromTranscriptLine(line))
            captions.append(std::move(*caption));
    }
    co_return captions;
}

QCoro::Task<std::optional<CallTranscript>> CallBackendClient::transcript(QString callId, bool mergedOnly,
                                                                         std::optional<int> tail) const
{
    const BackendJsonClient client(_tokens);
    QString path;
    try {
        path = transcriptPath(callId);
    } catch (const BackendApiException&) {
        co_return std::nullopt;
    }
    Json query = Json::object();
    if (mergedOnly)
        query["merged_only"] = true;
    if (tail)
        query["tail"] = *tail;
    const std::optional<Json> reply = co_await nullOnMissing(client.get(path, std::move(query)));
    if (!reply)
        co_return std::nullopt;
    co_return CallTranscript::fromReply(*reply);
}

Json CallBackendClient::speakerRenameBody(const SpeakerRename& rename)
{
    Json body = Json::object();
    if (rename.voice)
        body["voice"] = rename.voice->toStdString();
    else
        body["speaker"] = rename.speaker ? Json(rename.speaker->toStdString()) : Json();
    body["name"] = rename.name.toStdString();
    if (rename.userId)
        body["user_id"] = rename.userId->toStdString();
    if (rename.merge)
        body["merge"] = true;
    return body;
}

QCoro::Task<std::optional<LearnedTranscriptWord>> CallBackendClient::renameSpeaker(QString callId,
                                                                                   SpeakerRename rename) const
{
    const BackendJsonClient client(_tokens);
    const QString path = callPath(callId, QStringLiteral("/speakers/rename"));
    Json body = speakerRenameBody(rename);
    const Json answer = co_await client.post(path, BackendRequestBody(std::move(body)));
    co_return learnedTranscriptWord(answer);
}

QCoro::Task<CallHistoryPage> CallBackendClient::history(CallLensKind kind, std::optional<CallHistoryCursor> after) const
{
    const BackendJsonClient client(_tokens);
    Json query = Json::object();
    query["kind"] = callLensKindName(kind).toStdString();
    query["limit"] = kHistoryPageSize;
    if (after) {
        query["before"] = formatWireTime(after->before).toStdString();
        query["before_id"] = after->beforeId.toStdString();
    }
    const Json answer = jsonObject(co_await client.get(QStringLiteral("/call_history/list"), std::move(query)));
    try {
        co_return CallHistoryPage::fromReply(answer);
    } catch (const std::invalid_argument& error) {
        throw JsonFormatError(error.what());
    }
}

QCoro::Task<bool> CallBackendClient::deleteMeetingForEveryone(QString callId) const
{
    const BackendJsonClient client(_tokens);
    const Json answer = jsonObject(co_await client.del(callPath(callId), Json(), kDeleteReceiveTimeoutMs));
    co_return JsonRead::boolean(answer, "room_deleted").value_or(false);
}

QCoro::Task<void> CallBackendClient::restoreMeetingForMe(QString callId) const
{
    const BackendJsonClient client(_tokens);
    co_await client.post(callPath(callId, QStringLiteral("/restore")));
}

QCoro::Task<bool> CallBackendClient::removeMeetingForMe(QString callId) const
{
    const BackendJsonClient client(_tokens);
    const Json answer = jsonObject(co_await client.del(callPath(callId, QStringLiteral("/self"))));
    co_return JsonRead::boolean(answer, "room_hidden").value_or(false);
}

QCoro::Task<QList<SuggestedPerson>> CallBackendClient::suggestedPeople(QString roomId) const
{
    const BackendJsonClient client(_tokens);
    const Json answer = jsonObject(co_await client.get(QStringLiteral("/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                                       + QStringLiteral("/suggested-people")));
    QList<SuggestedPerson> people;
    for (const Json& row : JsonRead::objectList(answer, "people")) {
        try {
            if (std::optional<SuggestedPerson> person = SuggestedPerson::fromJson(row))
                people.append(std::move(*person));
        } catch (const UserFormatError&) {
            continue; // a malformed row is dropped, the rest stay
        }
    }
    co_return people;
}

QCoro::Task<void> CallBackendClient::dismissSuggestion(QString callId, QString userId) const
{
    const BackendJsonClient client(_tokens);
    Json body = Json::object();
    body["user_id"] = userId.toStdString();
    co_await client.post(callPath(callId, QStringLiteral("/suggestions/dismiss")), BackendRequestBody(std::move(body)));
}

QCoro::Task<Json> CallBackendClient::setMuted(QString callId, bool muted) const
{
    const BackendJsonClient client(_tokens);
    Json body = Json::object();
    body["session_id"] = callId.toStdString();
    body["is_muted"] = muted;
    co_return co_await client.post(QStringLiteral("/calls/mute"), BackendRequestBody(std::move(body)));
}

Json CallBackendClient::qualityReportBody(const QString& callId, int connectionDrops, qint64 durationSeconds,
                                          const std::optional<CallQualityFigures>& measured,
                                          const std::optional<QString>& networkQuality)
{
    Json body = Json::object();
    body["session_id"] = callId.toStdString();
    body["connection_quality"] = networkQuality.value_or(QStringLiteral("unknown")).toStdString();
    body["duration_seconds"] = durationSeconds;
    body["connection_drops"] = connectionDrops;
    if (measured) {
        if (measured->rttMs)
            body["rtt_ms"] = *measured->rttMs;
        if (measured->jitterMs)
            body["jitter_ms"] = *measured->jitterMs;
        if (measured->packetLossPct)
            body["packet_loss_pct"] = *measured->packetLossPct;
        if (measured->screenShareFps)
            body["screen_share_fps"] = *measured->screenShareFps;
        if (measured->screenShareHeight)
            body["screen_share_height"] = *measured->screenShareHeight;
    }
    return body;
}

QCoro::Task<Json> CallBackendClient::reportQuality(QString callId, int connectionDrops, qint64 durationSeconds,
                                                  std::optional<CallQualityFigures> measured,
                                                  std::optional<QString> networkQuality) const
{
    const BackendJsonClient client(_tokens);
    Json body = qualityReportBody(callId, connectionDrops, durationSeconds, measured, networkQuality);
    co_return co_await client.post(QStringLiteral("/calls/report-quality"), BackendRequestBody(std::move(body)));
}

} // namespace tolvik
