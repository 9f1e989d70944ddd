#pragma once

#include "gateway.h"
#include "json_util.h"
#include "request_body.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace tolvik::devbackend {

class EventHub;
class Store;

// The audio uplink of a meeting capture session on "capture:<session>:audio": members of the session
// (a capture of theirs in it) may join; "stream" frames {"track", "pcm" Base64} are counted per
// track under the meta "capture_audio:<session>" ({"bytes": {"<track>": n}, "frames": n}). Nothing
// transcribes here: tests and the demo write the transcript (writeTranscript), which tells the
// session's people "meeting.transcript.updated".
//
// Scripted through the meta "capture_audio_script:<session>": "join" "denied" or "busy" refuses
// joins so; "end_after_frames" n with "end_reason" ends the uplink after n frames.
class CaptureAudioLive : public LiveTopicServer
{
public:
    CaptureAudioLive(Store& store, Gateway& gateway, EventHub& hub);

    static std::optional<QString> sessionOf(const QString& topic);

    bool serves(const QString& topic) const override;
    bool mayJoin(const QString& userId, const QString& topic) override;
    bool busy(const QString& userId, const QString& topic) override;
    QList<Json> joined(const QString& userId, const QString& topic, const Json& params) override;
    void streamed(const QString& userId, const QString& topic, const RequestBody& data) override;

    // {"type": "ended", "reason"} to everyone on the session's topic.
    void end(const QString& sessionId, const QString& reason);
    // Ends every member's subscription from the server side.
    void revoke(const QString& sessionId);
    // What arrived so far.
    Json received(const QString& sessionId);
    // The room's call message of the session: "chat.message.updated" to the room's members with
    // "ai_context" {"session_pk", "notes_document_id", "live"} (live {"state", "paused_by", "since"}).
    void publishListening(const QString& sessionId, const Json& live);
    // Keeps the transcript read by "/call_history/calls/<session>/transcript" and tells the session's
    // people "meeting.transcript.updated".
    void writeTranscript(const QString& sessionId, const Json& transcript);

private:
    std::optional<Json> session(const QString& sessionId);
    Json script(const QString& sessionId);

    Store& _store;
    Gateway& _gateway;
    EventHub& _hub;
};

} // namespace tolvik::devbackend
