#include "models/meeting_capture/capture_answers.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QHashFunctions>

namespace tolvik {

CaptureStartAnswer CaptureStartAnswer::fromJson(const Json& body)
{
    const Json object = body.is_object() ? body : Json::object();
    constexpr const char* kRecord = "CaptureStartAnswer";
    CaptureStartAnswer answer;
    answer.decided = record_json::trueOnly(object, "decided");
    answer.workspaceId = record_json::optionalText(object, "workspace_id", kRecord);
    answer.guess = record_json::optionalText(object, "guess", kRecord);
    if (const Json* options = record_json::optionalList(object, "options")) {
        for (const Json& entry : *options) {
            if (entry.is_string())
                answer.options.append(QString::fromStdString(entry.get<std::string>()));
        }
    }
    answer.sessionId = record_json::optionalText(object, "session_id", kRecord);
    answer.captureId = record_json::optionalText(object, "capture_id", kRecord);
    answer.roomId = record_json::optionalText(object, "room_id", kRecord);
    answer.threadId = record_json::optionalText(object, "thread_id", kRecord);
    answer.meetingId = record_json::optionalText(object, "meeting_id", kRecord);
    answer.notesDocumentId = record_json::optionalText(object, "notes_document_id", kRecord);
    answer.joined = record_json::trueOnly(object, "joined");
    answer.recordingBy = record_json::optionalText(object, "recording_by", kRecord);
    return answer;
}

QList<CaptureUpload> CaptureUpload::listFromJson(const Json& body)
{
    QList<CaptureUpload> uploads;
    const Json* list = JsonRead::field(body, "upload");
    if (!list || !list->is_array())
        return uploads;
    for (const Json& entry : *list) {
        const std::optional<QString> track = JsonRead::text(entry, "track");
        const std::optional<QString> url = JsonRead::text(entry, "url");
        if (track && url)
            uploads.append(CaptureUpload{*track, *url});
    }
    return uploads;
}

LiveListeningState LiveListeningState::fromJson(const Json& live)
{
    LiveListeningState state;
    if (!live.is_object())
        return state;
    const std::optional<QString> named = JsonRead::text(live, "state");
    state.paused = named == u"paused";
    state.off = named == u"off";
    state.unavailable = named == u"unavailable";
    if (std::optional<QString> by = JsonRead::text(live, "paused_by"); by && !by->isEmpty())
        state.pausedBy = std::move(by);
    if (const std::optional<QString> since = JsonRead::text(live, "since"))
        state.since = parseIsoLenient(*since);
    return state;
}

size_t qHash(const LiveListeningState& state, size_t seed)
{
    return qHashMulti(seed, state.paused, state.off, state.unavailable, state.pausedBy.value_or(QString()),
                      state.pausedBy.has_value(), state.since ? state.since->micros() : qint64(-1), state.since.has_value());
}

} // namespace tolvik
