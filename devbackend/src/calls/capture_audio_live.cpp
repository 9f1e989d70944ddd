#include "calls/capture_audio_live.h"

#include "event_hub.h"
#include "store.h"

#include <QByteArray>
#include <QRegularExpression>

namespace tolvik::devbackend {

namespace {

const QString kCaptureAudioPrefix = QStringLiteral("capture:");
const QString kCaptureAudioSuffix = QStringLiteral(":audio");

QStringList captureAudioPeople(const Json& session)
{
    QStringList people;
    if (!session.contains("captures") || !session["captures"].is_array())
        return people;
    for (const Json& capture : session["captures"]) {
        const QString user = jsonString(capture, "user_id");
        if (!user.isEmpty() && !people.contains(user))
            people.append(user);
    }
    return people;
}

} // namespace

CaptureAudioLive::CaptureAudioLive(Store& store, Gateway& gateway, EventHub& hub)
    : _store(store), _gateway(gateway), _hub(hub)
{
}

std::optional<QString> CaptureAudioLive::sessionOf(const QString& topic)
{
    if (!topic.startsWith(kCaptureAudioPrefix) || !topic.endsWith(kCaptureAudioSuffix))
        return std::nullopt;
    const QString id = topic.mid(kCaptureAudioPrefix.size(),
                                 topic.size() - kCaptureAudioPrefix.size() - kCaptureAudioSuffix.size());
    if (id.isEmpty() || id.contains(QLatin1Char(':')))
        return std::nullopt;
    return id;
}

bool CaptureAudioLive::serves(const QString& topic) const
{
    return sessionOf(topic).has_value();
}

std::optional<Json> CaptureAudioLive::session(const QString& sessionId)
{
    const Json session = _store.metaJson(QStringLiteral("meeting_capture_session:") + sessionId, Json());
    if (!session.is_object())
        return std::nullopt;
    return session;
}

Json CaptureAudioLive::script(const QString& sessionId)
{
    const Json script = _store.metaJson(QStringLiteral("capture_audio_script:") + sessionId, Json::object());
    return script.is_object() ? script : Json::object();
}

bool CaptureAudioLive::mayJoin(const QString& userId, const QString& topic)
{
    const std::optional<QString> id = sessionOf(topic);
    const std::optional<Json> found = id ? session(*id) : std::nullopt;
    if (!found || found->value("closed", false) || !captureAudioPeople(*found).contains(userId))
        return false;
    return jsonString(script(*id), "join") != u"denied";
}

bool CaptureAudioLive::busy(const QString& userId, const QString& topic)
{
    Q_UNUSED(userId);
    const std::optional<QString> id = sessionOf(topic);
    return id && jsonString(script(*id), "join") == u"busy";
}

QList<Json> CaptureAudioLive::joined(const QString& userId, const QString& topic, const Json& params)
{
    Q_UNUSED(userId);
    Q_UNUSED(topic);
    Q_UNUSED(params);
    return {};
}

void CaptureAudioLive::streamed(const QString& userId, const QString& topic, const RequestBody& data)
{
    Q_UNUSED(userId);
    const std::optional<QString> id = sessionOf(topic);
    const QString track = jsonString(data, "track");
    const QString pcm = jsonString(data, "pcm");
    if (!id || (track != u"mic" && track != u"system" && track != u"room") || pcm.isEmpty())
        return;
    const auto decoded = QByteArray::fromBase64Encoding(pcm.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return;
    const QString key = QStringLiteral("capture_audio:") + *id;
    Json received = _store.metaJson(key, Json::object());
    if (!received.is_object())
        received = Json::object();
    Json& bytes = received["bytes"];
    if (!bytes.is_object())
        bytes = Json::object();
    bytes[toStd(track)] = bytes.value(toStd(track), qint64(0)) + qint64(decoded.decoded.size());
    const qint64 frames = received.value("frames", qint64(0)) + 1;
    received["frames"] = frames;
    _store.setMetaJson(key, received);
    const Json scripted = script(*id);
    const qint64 endAfter = scripted.value("end_after_frames", qint64(0));
    if (endAfter > 0 && frames == endAfter)
        end(*id, scripted.contains("end_reason") && scripted["end_reason"].is_string()
                     ? fromStd(scripted["end_reason"].get<std::string>())
                     : QStringLiteral("ended"));
}

void CaptureAudioLive::end(const QString& sessionId, const QString& reason)
{
    _gateway.deliverToTopic(kCaptureAudioPrefix + sessionId + kCaptureAudioSuffix,
                            Json{{"type", "ended"}, {"reason", toStd(reason)}});
}

void CaptureAudioLive::revoke(const QString& sessionId)
{
    const std::optional<Json> found = session(sessionId);
    if (!found)
        return;
    for (const QString& user : captureAudioPeople(*found))
        _gateway.revokeTopic(user, kCaptureAudioPrefix + sessionId + kCaptureAudioSuffix);
}

Json CaptureAudioLive::received(const QString& sessionId)
{
    return _store.metaJson(QStringLiteral("capture_audio:") + sessionId, Json::object());
}

void CaptureAudioLive::publishListening(const QString& sessionId, const Json& live)
{
    std::optional<Json> found = session(sessionId);
    if (!found)
        return;
    const QString roomId = jsonString(*found, "room_id");
    if (roomId.isEmpty())
        return;
    (*found)["live"] = live;
    _store.setMetaJson(QStringLiteral("meeting_capture_session:") + sessionId, *found);
    const Json message{{"id", toStd(QStringLiteral("call-") + sessionId)},
                       {"room_id", toStd(roomId)},
                       {"kind", "call"},
                       {"ai_context",
                        {{"session_pk", toStd(sessionId)},
                         {"notes_document_id", found->value("notes_document_id", Json())},
                         {"live", live}}}};
    for (const QString& member : _store.participants(roomId))
        _hub.publishInbox(member, QStringLiteral("chat.message.updated"), QStringLiteral("chat:") + roomId,
                          Json{{"message", message}});
}

void CaptureAudioLive::writeTranscript(const QString& sessionId, const Json& transcript)
{
    _store.setMetaJson(QStringLiteral("call_transcript:") + sessionId, transcript);
    const std::optional<Json> found = session(sessionId);
    if (!found)
        return;
    for (const QString& user : captureAudioPeople(*found))
        _hub.publishInbox(user, QStringLiteral("meeting.transcript.updated"), QStringLiteral("meetings"),
                          Json{{"session_id", toStd(sessionId)}});
}

} // namespace tolvik::devbackend
