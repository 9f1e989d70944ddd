#include "services/meetings/meeting_capture_api.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace tolvik {

namespace {

qsizetype captureApiCodePoints(const QString& text)
{
    return text.toUcs4().size();
}

Json captureApiUpdateBody(const Json& speaking, const Json& people, const Json& windowText, bool first)
{
    Json body = Json::object();
    if (!speaking.empty())
        body["speaking"] = speaking;
    if (first && !people.empty())
        body["people"] = people;
    if (first && !windowText.empty())
        body["window_text"] = windowText;
    return body;
}

Json captureApiSlice(const Json& list, size_t from, size_t count)
{
    Json slice = Json::array();
    for (size_t i = from; i < list.size() && i < from + count; ++i)
        slice.push_back(list[i]);
    return slice;
}

Json captureApiFinishBody(const QString& captureId, const QStringList& tracks, const Json& people,
                          const Json& windowText, const Json& speaking)
{
    Json body = Json::object();
    body["capture_id"] = captureId;
    body["tracks"] = tracks;
    if (!people.empty())
        body["people"] = people;
    if (!windowText.empty())
        body["window_text"] = windowText;
    if (!speaking.empty())
        body["speaking"] = speaking;
    return body;
}

Json captureApiSingle(const char* key, const QString& value)
{
    Json body = Json::object();
    body[key] = value;
    return body;
}

Json captureApiListening(bool on)
{
    Json body = Json::object();
    body["listening"] = on;
    return body;
}

} // namespace

MeetingCaptureApi::MeetingCaptureApi(AccessTokenSource tokens)
    : _client(std::move(tokens), QStringLiteral("/api/v1"), kReceiveTimeoutMs)
{
}

Json MeetingCaptureApi::cleanPeople(const QStringList& people)
{
    Json entries = Json::array();
    for (const QString& name : people) {
        const QString trimmed = name.trimmed();
        const qsizetype length = captureApiCodePoints(trimmed);
        if (length == 0 || length > kMaxNameCodePoints)
            continue;
        entries.push_back(Json{{"name", trimmed.toStdString()}, {"source", "call_app"}});
        if (entries.size() == kMaxPeople)
            break;
    }
    return entries;
}

Json MeetingCaptureApi::cleanWindowText(const QStringList& texts)
{
    Json entries = Json::array();
    for (const QString& text : texts) {
        if (text.trimmed().isEmpty() || captureApiCodePoints(text) > kMaxWindowTextCodePoints)
            continue;
        entries.push_back(text.toStdString());
        if (entries.size() == kMaxWindowTexts)
            break;
    }
    return entries;
}

Json MeetingCaptureApi::cleanSpeaking(const std::vector<Json>& speaking)
{
    Json kept = Json::array();
    for (const Json& entry : speaking) {
        const std::optional<QString> name = JsonRead::text(entry, "name");
        const Json* startValue = JsonRead::field(entry, "start_ms");
        const Json* endValue = JsonRead::field(entry, "end_ms");
        if (!name || !startValue || !endValue || !startValue->is_number_integer() || !endValue->is_number_integer())
            continue;
        const std::optional<qint64> start = JsonRead::integer(*startValue);
        const std::optional<qint64> end = JsonRead::integer(*endValue);
        if (!start || !end || *start < 0 || *start > kMaxSpeakingMs || *end < *start)
            continue;
        const QString trimmed = name->trimmed();
        const qsizetype length = captureApiCodePoints(trimmed);
        if (length == 0 || length > kMaxNameCodePoints)
            continue;
        Json sent = entry;
        sent["name"] = trimmed.toStdString();
        sent["end_ms"] = std::min(*end, kMaxSpeakingMs);
        kept.push_back(std::move(sent));
    }
    if (kept.size() > static_cast<size_t>(kMaxSpeaking))
        kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - kMaxSpeaking));
    return kept;
}

Json MeetingCaptureApi::startBody(const CaptureStartRequest& request)
{
    Json body = Json::object();
    if (request.meetingId)
        body["meeting_id"] = *request.meetingId;
    body["kind"] = request.kind;
    if (request.startedAt)
        body["started_at"] = formatWireTime(*request.startedAt);
    const QString key = request.captureKey.isEmpty() && request.dryRun
        ? QUuid::createUuid().toString(QUuid::WithoutBraces)
        : request.captureKey;
    body["capture_key"] = key;
    if (request.title)
        body["title"] = *request.title;
    if (request.meetingLink)
        body["meeting_link"] = *request.meetingLink;
    if (request.appName) {
        Json app = Json::object();
        app["name"] = *request.appName;
        if (request.bundleId && !request.bundleId->isEmpty())
            app["bundle_id"] = *request.bundleId;
        if (request.browser)
            app["browser"] = true;
        body["app"] = std::move(app);
    }
    if (request.workspaceId)
        body["workspace_id"] = *request.workspaceId;
    if (request.roomId)
        body["room_id"] = *request.roomId;
    if (Json people = cleanPeople(request.people); !people.empty())
        body["people"] = std::move(people);
    return body;
}

QString MeetingCaptureApi::sessionPath(const QString& sessionId, const char* tail)
{
    return QStringLiteral("/meetings/captures/") + BackendJsonClient::pathPart(sessionId) + QLatin1Char('/')
        + QLatin1String(tail);
}

QCoro::Task<CaptureStartAnswer> MeetingCaptureApi::start(CaptureStartRequest request) const
{
    const QString path = request.dryRun ? QStringLiteral("/meetings/captures?dry_run=true")
                                        : QStringLiteral("/meetings/captures");
    Json body = startBody(request);
    const Json answer = co_await _client.post(path, std::move(body));
    co_return CaptureStartAnswer::fromJson(answer);
}

QCoro::Task<void> MeetingCaptureApi::update(QStringList people, QString sessionId, std::vector<Json> speaking,
                                            QStringList windowText) const
{
    const Json cleanedPeople = cleanPeople(people);
    const Json cleanedText = cleanWindowText(windowText);
    const Json cleanedSpeaking = cleanSpeaking(speaking);
    if (cleanedPeople.empty() && cleanedText.empty() && cleanedSpeaking.empty())
        co_return;
    const QString path = sessionPath(sessionId, "update");
    size_t from = 0;
    bool first = true;
    do {
        const Json chunk = captureApiSlice(cleanedSpeaking, from, kSpeakingChunk);
        co_await _client.post(path, captureApiUpdateBody(chunk, cleanedPeople, cleanedText, first));
        first = false;
        from += kSpeakingChunk;
    } while (from < cleanedSpeaking.size());
}

QCoro::Task<CaptureStartAnswer> MeetingCaptureApi::changeWorkspace(QString sessionId, QString workspaceId) const
{
    const QString path = sessionPath(sessionId, "workspace");
    const Json answer = co_await _client.post(path, captureApiSingle("workspace_id", workspaceId));
    co_return CaptureStartAnswer::fromJson(answer);
}

QCoro::Task<QList<CaptureUpload>> MeetingCaptureApi::uploadUrls(QString captureId, QString sessionId) const
{
    const QString path = sessionPath(sessionId, "uploads");
    const Json answer = co_await _client.post(path, captureApiSingle("capture_id", captureId));
    co_return CaptureUpload::listFromJson(answer);
}

QCoro::Task<bool> MeetingCaptureApi::finish(QString captureId, QString sessionId, QStringList tracks, QStringList people,
                                            std::vector<Json> speaking, QStringList windowText) const
{
    const QString path = sessionPath(sessionId, "finish");
    Json body = captureApiFinishBody(captureId, tracks, cleanPeople(people), cleanWindowText(windowText),
                                     cleanSpeaking(speaking));
    const Json answer = co_await _client.post(path, std::move(body));
    const Json* ended = JsonRead::field(answer, "ended");
    co_return ended && ended->is_boolean() && ended->get<bool>();
}

QCoro::Task<void> MeetingCaptureApi::stop(QString sessionId) const
{
    const QString path = sessionPath(sessionId, "stop");
    co_await _client.post(path, Json::object());
}

QCoro::Task<LiveListeningState> MeetingCaptureApi::setListening(bool on, QString callId) const
{
    const QString path = QStringLiteral("/calls/") + BackendJsonClient::pathPart(callId) + QStringLiteral("/live");
    const Json answer = co_await _client.post(path, captureApiListening(on));
    const Json* live = JsonRead::field(answer, "live");
    co_return LiveListeningState::fromJson(live ? *live : Json());
}

QCoro::Task<Json> MeetingCaptureApi::callServices() const
{
    co_return co_await _client.get(QStringLiteral("/scheduled-calls/call-services"));
}

} // namespace tolvik
