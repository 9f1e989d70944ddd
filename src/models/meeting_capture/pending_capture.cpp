#include "models/meeting_capture/pending_capture.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace tolvik {

namespace {

constexpr std::array<const char*, 4> kCaptureStageNames = {"recording", "pending", "held", "uploading"};

Json pendingCaptureText(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

Json pendingCaptureTime(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time)) : Json();
}

std::optional<QString> pendingCaptureNonEmpty(const Json& json, const char* key)
{
    std::optional<QString> text = JsonRead::text(json, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<Instant> pendingCaptureParsedTime(const Json& json, const char* key)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

QStringList pendingCaptureTexts(const Json& json, const char* key)
{
    QStringList texts;
    const Json* list = JsonRead::field(json, key);
    if (!list || !list->is_array())
        return texts;
    for (const Json& entry : *list) {
        if (entry.is_string())
            texts.append(QString::fromStdString(entry.get<std::string>()));
    }
    return texts;
}

template <typename T>
void pendingCaptureTake(T& field, const std::optional<T>& change)
{
    if (change)
        field = *change;
}

template <typename T>
void pendingCaptureTake(std::optional<T>& field, const std::optional<T>& change)
{
    if (change)
        field = change;
}

} // namespace

QString captureStageName(CaptureStage stage)
{
    return QString::fromLatin1(kCaptureStageNames[static_cast<size_t>(stage)]);
}

CaptureStage parseCaptureStage(const Json& value)
{
    if (value.is_string()) {
        const std::string& name = value.get_ref<const std::string&>();
        for (size_t i = 0; i < kCaptureStageNames.size(); ++i) {
            if (name == kCaptureStageNames[i])
                return static_cast<CaptureStage>(i);
        }
    }
    return CaptureStage::pending;
}

PendingCapture PendingCapture::copyWith(const Changes& changes) const
{
    PendingCapture next = *this;
    pendingCaptureTake(next.attempts, changes.attempts);
    pendingCaptureTake(next.captureId, changes.captureId);
    pendingCaptureTake(next.endedAt, changes.endedAt);
    pendingCaptureTake(next.expiryNoticeAt, changes.expiryNoticeAt);
    pendingCaptureTake(next.guess, changes.guess);
    pendingCaptureTake(next.heldSince, changes.heldSince);
    pendingCaptureTake(next.lastError, changes.lastError);
    pendingCaptureTake(next.options, changes.options);
    pendingCaptureTake(next.people, changes.people);
    pendingCaptureTake(next.problem, changes.problem);
    pendingCaptureTake(next.remindedAt, changes.remindedAt);
    pendingCaptureTake(next.roomId, changes.roomId);
    pendingCaptureTake(next.sessionId, changes.sessionId);
    pendingCaptureTake(next.speaking, changes.speaking);
    pendingCaptureTake(next.stage, changes.stage);
    pendingCaptureTake(next.windowText, changes.windowText);
    pendingCaptureTake(next.workspaceId, changes.workspaceId);
    pendingCaptureTake(next.userId, changes.userId);
    if (changes.clearMeeting)
        next.meetingId.reset();
    if (changes.clearSession) {
        next.sessionId.reset();
        next.captureId.reset();
        next.roomId.reset();
    }
    return next;
}

Json PendingCapture::toJson() const
{
    Json spans = Json::array();
    for (const SpeakingSpan& span : speaking)
        spans.push_back(span.toJson());
    Json json = Json::object();
    json["recordingId"] = recordingId;
    json["captureKey"] = captureKey;
    json["appName"] = appName;
    json["bundleId"] = bundleId;
    json["micPath"] = micPath;
    json["systemPath"] = systemPath;
    json["connectedAt"] = formatWireTime(connectedAt);
    json["endedAt"] = formatWireTime(endedAt);
    json["kind"] = kind;
    json["title"] = pendingCaptureText(title);
    json["meetingUrl"] = pendingCaptureText(meetingUrl);
    json["browser"] = browser;
    json["people"] = people;
    json["windowText"] = windowText;
    json["speaking"] = std::move(spans);
    json["stage"] = captureStageName(stage);
    json["workspaceId"] = pendingCaptureText(workspaceId);
    json["meetingId"] = pendingCaptureText(meetingId);
    json["guess"] = pendingCaptureText(guess);
    json["options"] = options;
    json["heldSince"] = pendingCaptureTime(heldSince);
    json["remindedAt"] = pendingCaptureTime(remindedAt);
    json["expiryNoticeAt"] = pendingCaptureTime(expiryNoticeAt);
    json["sessionId"] = pendingCaptureText(sessionId);
    json["captureId"] = pendingCaptureText(captureId);
    json["roomId"] = pendingCaptureText(roomId);
    json["attempts"] = attempts;
    json["lastError"] = pendingCaptureText(lastError);
    json["problem"] = pendingCaptureText(problem);
    json["user_id"] = userId.isEmpty() ? Json() : Json(userId);
    return json;
}

std::optional<PendingCapture> PendingCapture::fromJson(const Json& json)
{
    const std::optional<QString> recordingId = pendingCaptureNonEmpty(json, "recordingId");
    const std::optional<QString> captureKey = pendingCaptureNonEmpty(json, "captureKey");
    const std::optional<QString> micPath = pendingCaptureNonEmpty(json, "micPath");
    const std::optional<QString> systemPath = JsonRead::text(json, "systemPath");
    const std::optional<Instant> connectedAt = pendingCaptureParsedTime(json, "connectedAt");
    const std::optional<Instant> endedAt = pendingCaptureParsedTime(json, "endedAt");
    if (!recordingId || !captureKey || !micPath || !systemPath || !connectedAt || !endedAt)
        return std::nullopt;
    PendingCapture capture;
    capture.recordingId = *recordingId;
    capture.captureKey = *captureKey;
    capture.micPath = *micPath;
    capture.systemPath = *systemPath;
    capture.connectedAt = *connectedAt;
    capture.endedAt = *endedAt;
    capture.appName = pendingCaptureNonEmpty(json, "appName").value_or(QStringLiteral("Call"));
    capture.bundleId = pendingCaptureNonEmpty(json, "bundleId").value_or(QString());
    capture.kind = pendingCaptureNonEmpty(json, "kind").value_or(QStringLiteral("call"));
    capture.title = pendingCaptureNonEmpty(json, "title");
    capture.meetingUrl = pendingCaptureNonEmpty(json, "meetingUrl");
    const Json* browser = JsonRead::field(json, "browser");
    capture.browser = browser && browser->is_boolean() && browser->get<bool>();
    capture.people = pendingCaptureTexts(json, "people");
    capture.windowText = pendingCaptureTexts(json, "windowText");
    if (const Json* spans = JsonRead::field(json, "speaking"); spans && spans->is_array()) {
        for (const Json& entry : *spans) {
            if (std::optional<SpeakingSpan> span = SpeakingSpan::fromJson(entry))
                capture.speaking.append(std::move(*span));
        }
    }
    const Json* stage = JsonRead::field(json, "stage");
    capture.stage = parseCaptureStage(stage ? *stage : Json());
    capture.workspaceId = pendingCaptureNonEmpty(json, "workspaceId");
    capture.meetingId = pendingCaptureNonEmpty(json, "meetingId");
    capture.guess = pendingCaptureNonEmpty(json, "guess");
    capture.options = pendingCaptureTexts(json, "options");
    capture.heldSince = pendingCaptureParsedTime(json, "heldSince");
    capture.remindedAt = pendingCaptureParsedTime(json, "remindedAt");
    capture.expiryNoticeAt = pendingCaptureParsedTime(json, "expiryNoticeAt");
    capture.sessionId = pendingCaptureNonEmpty(json, "sessionId");
    capture.captureId = pendingCaptureNonEmpty(json, "captureId");
    capture.roomId = pendingCaptureNonEmpty(json, "roomId");
    const std::optional<qint64> attempts = JsonRead::integer(json, "attempts");
    capture.attempts = attempts && *attempts >= 0 && *attempts <= 1'000'000 ? static_cast<int>(*attempts) : 0;
    capture.lastError = pendingCaptureNonEmpty(json, "lastError");
    capture.problem = pendingCaptureNonEmpty(json, "problem");
    capture.userId = pendingCaptureNonEmpty(json, "user_id").value_or(QString());
    return capture;
}

std::vector<Json> PendingCapture::speakingEntries() const
{
    std::vector<Json> entries;
    entries.reserve(static_cast<size_t>(speaking.size()));
    for (const SpeakingSpan& span : speaking) {
        // A span over before the connect is not part of the recording; one begun before it
        // starts with the recording.
        if (span.end <= connectedAt)
            continue;
        Json entry = Json::object();
        entry["name"] = span.name;
        entry["start_ms"] = std::max<qint64>(0, span.start.millis() - connectedAt.millis());
        entry["end_ms"] = span.end.millis() - connectedAt.millis();
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace tolvik
