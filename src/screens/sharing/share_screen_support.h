#pragma once

#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class MessageMention;
class RouterView;
class StateContainer;
struct ChatRoom;

// How the share screens leave: the router's, or a test's.
struct ShareScreenNavigation
{
    std::function<void(const QString& location)> go;
    // Pops the share page; false when nothing could be popped.
    std::function<bool()> pop;
    // Lays a room's page over the chats list (narrow windows).
    std::function<void(const QString& roomId)> openRoomPage;

    // Pops the share page; home when nothing lies under it (opened from outside).
    void leave() const;
};
ShareScreenNavigation shareScreenNavigation(QPointer<RouterView> router, StateContainer& state);

// Where a share goes. Unset members use the window's chat holder, the
// staging store, the share queue, the draft store and the sent moment.
struct ShareSendOps
{
    std::function<QCoro::Task<ChatRoom>(QString userId, std::optional<QString> scopeTeamId)> findOrCreateDirectChat;
    std::function<void(const QString& roomId, Json item)> stage;
    std::function<QCoro::Task<QString>(std::optional<QString> caption, QList<MessageMention> mentions,
                                       QStringList roomIds, Json item)>
        enqueue;
    std::function<QCoro::Task<std::optional<QStringList>>(QString batchId)> sentMessageIds;
    std::function<void()> clearDraft; // may throw
    std::function<void(const Json& item)> saveDraft;
    // Shows the confirmation and completes once it closed.
    std::function<QCoro::Task<void>(QWidget* avatar, QString title, int moreCount,
                                    QCoro::Task<std::optional<QStringList>> sentIds)>
        showSentMoment;
    // The people a workspace offers; unset: each team's detail as loaded.
    std::function<QList<TeamMember>(const Team&)> membersOf;
};
// The ops with every unset member filled in for `state`; the window of `page` hosts the moment.
ShareSendOps completeShareSendOps(ShareSendOps ops, StateContainer& state, QPointer<QWidget> window);

// Below this width a room opens as a page of its own.
inline constexpr int kShareNarrowWindowWidth = 768;
// Whether the window of `page` (the page itself before it has one) is that narrow.
bool shareWindowIsNarrow(const QWidget& page);

// After a send to one room: "chats" becomes the active feature, the chat
// holder prepares and selects the room (with its team as the hint), the
// window goes to "/chats" and, when `narrow`, the room's page opens one turn
// later. A failed preparation is only logged under `logTag`.
void openSharedRoom(StateContainer& state, ShareScreenNavigation navigation, const QString& roomId,
                    const std::optional<QString>& teamId, bool narrow, const char* logTag);

// After a send: several targets go to "/chats"; one opens through
// openSharedRoom. `staged`: the item waits in the target's composer, so the
// target itself opens, a thread too. A thread the item was queued to opens its
// root room instead (its parent when no root is known).
void openAfterShare(StateContainer& state, ShareScreenNavigation navigation, const QStringList& targets, bool staged,
                    bool narrow, const char* logTag);

// The room a target id names in the room list, if listed.
std::optional<ChatRoom> shareListedRoom(StateContainer& state, const QString& roomId);

} // namespace tolvik
