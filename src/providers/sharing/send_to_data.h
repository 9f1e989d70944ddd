#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/composer/message_attachments.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "providers/state/computed.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class AccountSession;
class StateContainer;

struct ChatRoom;

// View models of the send-to screen: one list of rooms and people per
// workspace. Built by assembleSendToData only.

struct SendToThread
{
    QString id;
    QString title;
    QString kind;
    std::optional<QString> externalSource;

    bool operator==(const SendToThread&) const = default;
};

struct SendToDirect
{
    QString userId;
    QString name;

    bool operator==(const SendToDirect&) const = default;
};

// One row: a room, or a person ("direct:<userId>") without a room here.
struct SendToChat
{
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    QString subtitle;
    bool isGroup = false;
    QString kind;
    std::optional<QString> externalSource;
    QList<SendToThread> threads;

    // First letters of the first two words, upper-cased; "?" without words.
    QString initials() const;

    bool operator==(const SendToChat&) const = default;
};

struct SendToTeam
{
    QString id;
    QString name;
    QString initial;
    bool isPersonal = false;
    QList<SendToDirect> members;
    QList<SendToChat> chats;

    bool operator==(const SendToTeam&) const = default;
};

struct SendToData
{
    std::optional<QString> userId;
    QString defaultTeamId;
    QList<SendToTeam> teams;

    // The first team with this id, else the first team (call with teams only).
    const SendToTeam& teamById(const QString& teamId) const;

    bool operator==(const SendToData&) const = default;
};

// The team's initial: its name's first character upper-cased, "?" when empty.
QString sendToTeamInitial(const QString& name);

// "@" and the first word of the name in lower case, else "@" and the
// first six characters of the user id.
QString sendToHandleFor(const std::optional<QString>& displayName, const QString& userId);

SendToData buildSendToData(const QString& defaultTeamId, QList<SendToTeam> teams, const std::optional<QString>& userId);

// Partner picture and name by direct room id.
using SendToPartnerNames = QHash<QString, std::pair<std::optional<QString>, QString>>;

// Pure: rooms and people per workspace, rooms by their last message (newest
// first), each person once.
SendToData assembleSendToData(const std::optional<QString>& activeWorkspaceId, const std::optional<QString>& userId,
                              const QHash<QString, QList<TeamMember>>& membersByTeamId,
                              const std::optional<QString>& personalTeamId,
                              const QHash<QString, QString>& senderLabelsByRoomId,
                              const SendToPartnerNames& partnerNamesByRoomId, const QList<ChatRoom>& rooms,
                              const QList<Team>& workspaces);

// What the lists are made from, as the window holds it.
struct SendToInputs
{
    QList<Team> teams; // the user's teams list; only workspaces are listed
    std::optional<QString> activeWorkspaceId;
    std::optional<QString> personalTeamId;
    std::optional<QString> userId;
    QList<ChatRoom> rooms;
    QHash<QString, QList<TeamMember>> membersByTeamId;
    QHash<QString, User> users;                          // the user cache by id
    QMap<QString, QList<ChatParticipant>> rosters;       // by room id
};

// Drops local-only and archived rooms and non-workspace teams, names direct
// partners from the user cache, then the room's roster, and labels senders.
SendToData gatherSendToData(const SendToInputs& inputs);

// The send-to lists from what the window holds: the workspaces of the teams
// list, the room list (no local-only or archived rooms), each workspace's
// loaded members and the names the user cache and rosters know. None while
// the teams list loads.
extern const Computed<std::optional<SendToData>> sendToDataProvider;

enum class ResolvedKind { chatRoom, directUser };

struct ResolvedTarget
{
    ResolvedKind kind = ResolvedKind::chatRoom;
    std::optional<QString> chatId;
    std::optional<QString> userId;
    QString scopeTeamId;

    bool operator==(const ResolvedTarget&) const = default;
};

// Selection ids: a room id, "recent:<room id>", "direct:<user id>"; "ai",
// "wendo" and "recent:ai" give nothing. In selection order.
QList<ResolvedTarget> resolveRecipients(const QString& teamId, const QStringList& selection);

// One send: direct rooms found or created one after another, then one delivery.
class SendToSender
{
public:
    using ResolveDirectChat = std::function<QCoro::Task<QString>(QString userId, QString scopeTeamId)>;
    using Deliver = std::function<QCoro::Task<void>(QStringList roomIds, QString captionText)>;

    SendToSender(ResolveDirectChat resolveDirectChat, Deliver deliver);

    [[nodiscard]] QCoro::Task<QStringList> planChatIds(QList<ResolvedTarget> targets);
    [[nodiscard]] QCoro::Task<void> run(QList<ResolvedTarget> targets, QString captionText);

private:
    ResolveDirectChat _resolveDirectChat;
    Deliver _deliver;
};

// Where a planned send goes; empty members use the process's staging store,
// share processor and draft store.
// Where a send delivers: `stage` and `enqueue` are required (missing: not signed in).
struct SendToDeliveryOps
{
    std::function<void(const QString& roomId, Json item)> stage;
    std::function<QCoro::Task<void>(std::optional<QString> caption, QList<MessageMention> mentions,
                                    QStringList roomIds, Json item)>
        enqueue;
    std::function<void()> clearDraft;
};

// The account's: its composer staging store and its share queue.
SendToDeliveryOps sendToDeliveryOf(AccountSession& session);
// The window's account's as above; none (empty ops) while signed out.
SendToDeliveryOps sendToDeliveryOf(StateContainer& container);

// The staged copy for a single room: a "text"/"url" item's content joined
// with the caption, any other item's "caption" set when the caption is not blank.
Json sendToStagedItem(const Json& item, const QString& captionText, const QString& plainCaption);

// Delivers to the planned rooms and answers the rooms navigation should use.
// Each room counts once (first place kept): one room stages the item into its
// composer, more rooms queue it per room.
[[nodiscard]] QCoro::Task<QStringList> deliverSendTo(QStringList roomIds, QString captionText, QString plainCaption,
                                                     QList<MessageMention> mentions, Json item,
                                                     SendToDeliveryOps ops = {});

class ChatNotifier;

// What a whole send ended with: the rooms navigation goes on with, or the
// text the screen shows ("Failed to send: " and the error).
struct SendToOutcome
{
    QStringList roomIds;
    std::optional<QString> failure;
};

struct SendToRequest
{
    QString teamId;
    QStringList selection;
    QString captionText;  // with mention tokens
    QString plainCaption; // the field's text trimmed
    QList<MessageMention> mentions;
    Json item;
};

// A whole send: resolve, plan (direct rooms found or created in selection
// order), deliver. A failure stops it where it happened; rooms created before
// stay, nothing is staged or queued.
[[nodiscard]] QCoro::Task<SendToOutcome> runSendTo(SendToRequest request, SendToSender::ResolveDirectChat resolve,
                                                   SendToDeliveryOps ops = {});

// Finds or creates the direct room through the window's chat holder, scoped to the team.
SendToSender::ResolveDirectChat sendToDirectChatResolver(ChatNotifier& chat);

} // namespace tolvik
