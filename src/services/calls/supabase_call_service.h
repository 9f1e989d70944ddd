#pragma once

#include "models/calls/call_session.h"
#include "models/chat/messages/chat_enums.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

// Creating a call while the caller is already in one.
class UserBusyException : public std::runtime_error
{
public:
    UserBusyException() : std::runtime_error("You are already in a call") {}
};

// The room's live call that a new press joins instead of ringing again.
struct GroupCallJoin
{
    QString sessionId;
    QString callType; // "voice" or "video"

    bool operator==(const GroupCallJoin&) const = default;
};

// One account's way to the backend's call intents (its session's AccountCalls). For now it
// creates calls; the rest of the call engine adds its intents here.
class SupabaseCallService
{
public:
    struct Options
    {
        // The account's user id; none: no user (nothing is created).
        std::function<std::optional<QString>()> userId;
    };

    explicit SupabaseCallService(Options options = {});

    // PUT "/api/v1/calls/<id>" ringing the participants other than the caller.
    // None on any refusal or failure, or when the answer lacks media, "call_id"
    // or "pk"; UserBusyException for the refusal "caller_already_in_a_call";
    // "User not authenticated" without a user or token (nothing sent).
    [[nodiscard]] QCoro::Task<std::optional<CallSession>> createCall(QString callId, CallType type, QString chatRoomId,
                                                                   QStringList participantIds);

    // Starts createCall without waiting and keeps its outcome (failures as
    // none) as the pending creation, replacing an unconsumed earlier one.
    void fireSessionCreation(QString callId, CallType type, QString chatRoomId, QStringList calleeIds);
    // Takes the pending creation's outcome (none when nothing is pending or it failed).
    [[nodiscard]] QCoro::Task<std::optional<CallSession>> consumePendingSession();
    bool hasPendingSession() const;

    // How a press in a group or task room starts: the room's live call to join
    // (GET "/calls/live", 5 s) unless this account is counted in it already
    // (GET "/calls/mine/joined", 5 s); none to place a new call, also on any failure.
    [[nodiscard]] QCoro::Task<std::optional<GroupCallJoin>> resolveGroupCallIntent(QString roomId);
    // The join decision over what the two reads gave.
    static std::optional<GroupCallJoin> groupCallAction(const QString& roomId, const Json& sessions,
                                                        const QStringList& joinedKeys);
    // POST "/calls/<canonical id>/join"; the answer is dropped, failures too.
    [[nodiscard]] QCoro::Task<void> joinCallSession(QString sessionId);

    // The session of a create answer; none without credentials, "call_id" or "pk".
    static std::optional<CallSession> sessionFromCreateAnswer(const Json& answer, CallType type,
                                                              const QString& chatRoomId);

    // Announces on the end stream that the session ended; nothing for an empty id.
    void signalCallEnded(const QString& sessionId);
    // Called with each ended session id until the returned remover runs.
    std::function<void()> onCallEnded(std::function<void(const QString&)> listener);

private:
    struct PendingCreation;
    std::shared_ptr<std::map<quint64, std::function<void(const QString&)>>> _endListeners
        = std::make_shared<std::map<quint64, std::function<void(const QString&)>>>();
    quint64 _nextEndListener = 0;
    Options _options;
    std::shared_ptr<PendingCreation> _pending;
};

} // namespace tolvik
