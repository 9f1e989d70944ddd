#pragma once

#include "models/calls/call_start.h"
#include "models/chat/rooms/call_chat_rooms.h"
#include "utils/installed_seam.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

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

    // The surface shown now; none until the call screen says otherwise.
    virtual CallOverlayState overlayState() const { return CallOverlayState::none; }
    // Whether any call session is live on this device (shown or not).
    virtual bool hasActiveSessions() const { return false; }

    // Called with the new state whenever the shown surface changes; the
    // returned remover stops the calls (safe after the surfaces are gone).
    using OverlayListener = std::function<void(CallOverlayState)>;
    std::function<void()> addOverlayListener(OverlayListener listener);

protected:
    // Implementations call this after their state changed.
    void notifyOverlayChanged(CallOverlayState state);
    // The call page calls this when `userId` (none: nobody signed in) left the
    // call `sessionId` while it still showed `othersStillIn` other people: the
    // call's card in the room can then say at once that the call goes on.
    static void reportCallLeft(const QString& sessionId, int othersStillIn, const std::optional<QString>& userId);

private:
    std::shared_ptr<std::map<quint64, OverlayListener>> _overlayListeners
        = std::make_shared<std::map<quint64, OverlayListener>>();
    quint64 _nextOverlayListener = 0;
};

} // namespace tolvik
