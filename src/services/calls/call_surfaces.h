#pragma once

#include "models/chat/chat_participant.h"
#include "models/chat/chat_room.h"
#include "utils/installed_seam.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// A local stand-in room for a call whose chat room is not at hand: a private
// group with no members and zero counts, the assistant allowed, default
// notification settings, created now by `createdBy`, inheriting membership.
ChatRoom callPlaceholderRoom(const QString& id, const std::optional<QString>& name, const QString& createdBy);

// A call to start on the call overlay.
struct CallStart
{
    bool video = false;
    ChatRoom room;
    QList<ChatParticipant> participants;
    QString sessionId;
    Json mediaCredentials = Json::object();
};

// The call surfaces (the overlay and the call page) as the shell drives them;
// the call screen implements it.
class CallSurfaces : public InstalledSeam<CallSurfaces>
{
public:
    virtual ~CallSurfaces() = default;

    [[nodiscard]] virtual QCoro::Task<void> startCall(CallStart call) = 0;
    // Joins a live call; the resolver gives the room for the call's chat room
    // id. True when the call opened.
    [[nodiscard]] virtual QCoro::Task<bool> joinLiveCall(QString sessionId,
                                                         std::function<ChatRoom(const QString& chatRoomId)> roomFor) = 0;
};

} // namespace tolvik
