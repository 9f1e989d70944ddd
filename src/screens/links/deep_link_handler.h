#pragma once

#include "models/calls/call_session.h"
#include "models/work/entity.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class RouterView;
class StateContainer;
struct ChatRoom;

// Turns a short link text into navigation: "call/<id>[?query]", "task/<id>",
// "tasks", "meet/<code>", "documents/<id>" (each with or without one leading
// "/") and the app's own schemes ("tolvik://call/<id>", else an entity id as
// the second path segment). Every step says its failure in a notice; the
// caller learns of none.
class UINavigationHandler
{
public:
    static constexpr qint64 kTaskRetryDelayMs = 500;

    // Where the handler looks things up; tests replace them.
    struct Lookups
    {
        std::function<QCoro::Task<std::optional<ChatRoom>>(QString roomId)> room;
        std::function<QCoro::Task<std::optional<EntityRef>>(QString entityId)> entity;
    };

    static UINavigationHandler& instance();

    // Unset members: the window's account's room and the entity service.
    void setLookups(Lookups lookups) { _lookups = std::move(lookups); }

    // `context` is where notices show; nothing navigates or shows once it has
    // left the screen.
    [[nodiscard]] QCoro::Task<void> handleDeepLink(QString link, StateContainer& state, QPointer<RouterView> router,
                                                   QPointer<QWidget> context);
    // Opens a joined meeting's call full screen (its room, else a stand-in room named after the
    // code); throws what stopped it and shows nothing itself.
    [[nodiscard]] QCoro::Task<void> openMeetingCall(CallSession session, QString code, StateContainer& state,
                                                    QPointer<QWidget> context);

private:
    [[nodiscard]] QCoro::Task<void> openEntity(QString entityId, StateContainer& state, QPointer<RouterView> router,
                                               QPointer<QWidget> context);
    [[nodiscard]] QCoro::Task<void> openTask(QString pathForm, StateContainer& state, QPointer<RouterView> router,
                                             QPointer<QWidget> context);
    [[nodiscard]] QCoro::Task<void> joinMeeting(QString code, StateContainer& state, QPointer<QWidget> context);

    Lookups _lookups;
};

} // namespace tolvik
