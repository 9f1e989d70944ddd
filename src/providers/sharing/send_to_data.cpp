#include "providers/sharing/send_to_data.h"

#include "core/chat/chat_preview_text.h"
#include "core/chat/room_personal_view.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/room_list_preview.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/sharing/share_providers.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "utils/async/async_errors.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/share/share_processor.h"
#include "services/chat/share/share_staging.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>
#include <QSet>

#include <QPointer>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tolvik {

namespace send_to_data_detail {

QStringList sendToWords(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.trimmed().split(blanks, Qt::SkipEmptyParts);
}

QString sendToNonEmpty(const std::optional<QString>& text, const QString& fallback)
{
    return text && !text->isEmpty() ? *text : fallback;
}

bool sendToIsGroupType(ChatRoomType type)
{
    return type == ChatRoomType::group || type == ChatRoomType::team;
}

QString sendToPartnerOf(const ChatRoom& room, const std::optional<QString>& userId)
{
    for (const QString& id : room.participantIds) {
        if (!userId || id != *userId)
            return id;
    }
    return room.participantIds.isEmpty() ? QString() : room.participantIds.first();
}

} // namespace send_to_data_detail

QString SendToChat::initials() const
{
    const QStringList words = send_to_data_detail::sendToWords(name);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString out = words.first().left(1);
    if (words.size() >= 2)
        out += words.at(1).left(1);
    return out.toUpper();
}

const SendToTeam& SendToData::teamById(const QString& teamId) const
{
    for (const SendToTeam& team : teams) {
        if (team.id == teamId)
            return team;
    }
    return teams.first();
}

QString sendToTeamInitial(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QString sendToHandleFor(const std::optional<QString>& displayName, const QString& userId)
{
    const QStringList words = send_to_data_detail::sendToWords(displayName.value_or(QString()));
    if (!words.isEmpty())
        return QLatin1Char('@') + words.first().toLower();
    return QLatin1Char('@') + userId.left(6);
}

SendToData buildSendToData(const QString& defaultTeamId, QList<SendToTeam> teams, const std::optional<QString>& userId)
{
    return SendToData{userId, defaultTeamId, std::move(teams)};
}

SendToData assembleSendToData(const std::optional<QString>& activeWorkspaceId, const std::optional<QString>& userId,
                              const QHash<QString, QList<TeamMember>>& membersByTeamId,
                              const std::optional<QString>& personalTeamId,
                              const QHash<QString, QString>& senderLabelsByRoomId,
                              const SendToPartnerNames& partnerNamesByRoomId, const QList<ChatRoom>& rooms,
                              const QList<Team>& workspaces)
{
    using namespace send_to_data_detail;
    const ThreadsByParent threads = threadsByParent(rooms);
    QList<ChatRoom> topLevel;
    for (const ChatRoom& room : rooms) {
        if (!room.parentRoomId || room.parentRoomId->isEmpty())
            topLevel.append(room);
    }

    QList<SendToTeam> teams;
    for (const Team& workspace : workspaces) {
        const QList<TeamMember> members = membersByTeamId.value(workspace.id);
        const bool isPersonal = personalTeamId && *personalTeamId == workspace.id;

        QList<ChatRoom> own;
        for (const ChatRoom& room : std::as_const(topLevel)) {
            const bool belongs = isPersonal ? roomIsInPersonalView(room.teamId, personalTeamId)
                                            : (room.teamId && *room.teamId == workspace.id);
            if (belongs)
                own.append(room);
        }
        std::stable_sort(own.begin(), own.end(), [](const ChatRoom& a, const ChatRoom& b) {
            return a.lastMessageAt.value_or(Instant()) > b.lastMessageAt.value_or(Instant());
        });

        QList<SendToChat> chats;
        QSet<QString> metPartners;
        for (const ChatRoom& room : std::as_const(own)) {
            SendToChat row;
            row.id = room.id;
            row.isGroup = sendToIsGroupType(room.type);
            if (row.isGroup) {
                row.name = sendToNonEmpty(room.name, QStringLiteral("Group"));
            } else {
                const QString partner = sendToPartnerOf(room, userId);
                if (!partner.isEmpty()) {
                    if (metPartners.contains(partner))
                        continue;
                    metPartners.insert(partner);
                }
                const auto named = partnerNamesByRoomId.constFind(room.id);
                if (named != partnerNamesByRoomId.constEnd()) {
                    row.avatarUrl = named->first;
                    row.name = named->second;
                } else {
                    const auto member = std::find_if(members.begin(), members.end(), [&](const TeamMember& m) {
                        return m.userId == partner;
                    });
                    const QString roomName = sendToNonEmpty(room.name, QStringLiteral("Chat"));
                    if (member != members.end()) {
                        row.name = sendToNonEmpty(member->displayName, roomName);
                        row.avatarUrl = member->avatarUrl;
                    } else {
                        row.name = roomName;
                    }
                }
            }
            if (room.lastMessageContent && !room.lastMessageContent->isEmpty()) {
                const auto label = senderLabelsByRoomId.constFind(room.id);
                row.subtitle =
                    chatListPreview(room, userId,
                                    label == senderLabelsByRoomId.constEnd() ? std::nullopt
                                                                             : std::optional<QString>(*label));
            } else if (row.isGroup) {
                row.subtitle = QStringLiteral("Group · %1 members").arg(room.participantIds.size());
            } else {
                row.subtitle = QStringLiteral("Direct message");
            }
            for (const ChatRoom& thread : threads.value(room.id)) {
                const QString title = chatPreviewText(thread.name.value_or(QString()));
                row.threads.append(SendToThread{thread.id, title.isEmpty() ? QStringLiteral("Thread") : title,
                                                chatRoomTypeName(thread.type), thread.externalSource});
            }
            row.kind = chatRoomTypeName(room.type);
            row.externalSource = room.externalSource;
            chats.append(std::move(row));
        }

        QList<SendToDirect> directs;
        for (const TeamMember& member : members) {
            const QString name = sendToNonEmpty(member.displayName, QStringLiteral("Member"));
            directs.append(SendToDirect{member.userId, name});
            if ((userId && member.userId == *userId) || metPartners.contains(member.userId))
                continue;
            SendToChat person;
            person.id = QStringLiteral("direct:") + member.userId;
            person.name = name;
            person.avatarUrl = member.avatarUrl;
            person.subtitle = sendToHandleFor(member.displayName, member.userId);
            person.kind = QStringLiteral("direct");
            chats.append(std::move(person));
        }

        teams.append(SendToTeam{workspace.id, workspace.name, sendToTeamInitial(workspace.name), isPersonal,
                                std::move(directs), std::move(chats)});
    }

    QString defaultTeamId;
    if (activeWorkspaceId
        && std::any_of(teams.begin(), teams.end(), [&](const SendToTeam& t) { return t.id == *activeWorkspaceId; }))
        defaultTeamId = *activeWorkspaceId;
    else if (!teams.isEmpty())
        defaultTeamId = teams.first().id;
    return buildSendToData(defaultTeamId, std::move(teams), userId);
}

QList<ResolvedTarget> resolveRecipients(const QString& teamId, const QStringList& selection)
{
    static const QString directPrefix = QStringLiteral("direct:");
    static const QString recentPrefix = QStringLiteral("recent:");
    QList<ResolvedTarget> targets;
    for (const QString& id : selection) {
        if (id == QLatin1String("ai") || id == QLatin1String("wendo") || id == QLatin1String("recent:ai"))
            continue;
        if (id.startsWith(directPrefix)) {
            targets.append(ResolvedTarget{ResolvedKind::directUser, std::nullopt, id.mid(directPrefix.size()), teamId});
            continue;
        }
        const QString chatId = id.startsWith(recentPrefix) ? id.mid(recentPrefix.size()) : id;
        targets.append(ResolvedTarget{ResolvedKind::chatRoom, chatId, std::nullopt, teamId});
    }
    return targets;
}

SendToSender::SendToSender(ResolveDirectChat resolveDirectChat, Deliver deliver)
    : _resolveDirectChat(std::move(resolveDirectChat)), _deliver(std::move(deliver))
{}

QCoro::Task<QStringList> SendToSender::planChatIds(QList<ResolvedTarget> targets)
{
    QStringList ids;
    for (const ResolvedTarget& target : std::as_const(targets)) {
        if (target.kind == ResolvedKind::chatRoom) {
            if (target.chatId)
                ids.append(*target.chatId);
        } else if (target.userId) {
            QString roomId = co_await _resolveDirectChat(*target.userId, target.scopeTeamId);
            ids.append(roomId);
        }
    }
    co_return ids;
}

QCoro::Task<void> SendToSender::run(QList<ResolvedTarget> targets, QString captionText)
{
    const QStringList ids = co_await planChatIds(std::move(targets));
    if (ids.isEmpty())
        co_return;
    co_await _deliver(ids, captionText);
}

Json sendToStagedItem(const Json& item, const QString& captionText, const QString& plainCaption)
{
    Json copy = item;
    const QString type = JsonRead::text(item, "type").value_or(QString());
    if (type == QLatin1String("text") || type == QLatin1String("url")) {
        QStringList parts;
        const QString content = JsonRead::text(item, "content").value_or(QString());
        if (!content.isEmpty())
            parts.append(content);
        if (!captionText.isEmpty())
            parts.append(captionText);
        copy["content"] = parts.join(QStringLiteral("\n\n")).toStdString();
    } else if (!plainCaption.isEmpty()) {
        copy["caption"] = captionText.toStdString();
    }
    return copy;
}

namespace send_to_data_detail {

QCoro::Task<void> sendToEnqueueWithProcessor(QPointer<ShareProcessor> processor, std::optional<QString> caption,
                                             QList<MessageMention> mentions, QStringList roomIds, Json item)
{
    if (!processor)
        throw NotSignedInException();
    co_await processor->enqueueShare(std::move(caption), std::move(mentions), std::move(roomIds), std::move(item));
}

} // namespace send_to_data_detail

SendToDeliveryOps sendToDeliveryOf(AccountSession& session)
{
    // Guarded: the account may sign out while a send is under way.
    const QPointer<ChatShareStagingStore> staging(&ChatShareStagingStore::of(session));
    const QPointer<ShareProcessor> processor(&ShareProcessor::of(session));
    SendToDeliveryOps ops;
    ops.stage = [staging](const QString& roomId, Json item) {
        if (!staging)
            throw NotSignedInException();
        staging->stage(roomId, std::move(item));
    };
    ops.enqueue = [processor](std::optional<QString> caption, QList<MessageMention> mentions, QStringList roomIds,
                              Json item) {
        return send_to_data_detail::sendToEnqueueWithProcessor(processor, std::move(caption), std::move(mentions),
                                                               std::move(roomIds), std::move(item));
    };
    return ops;
}

SendToDeliveryOps sendToDeliveryOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? sendToDeliveryOf(*session) : SendToDeliveryOps{};
}

QCoro::Task<QStringList> deliverSendTo(QStringList roomIds, QString captionText, QString plainCaption,
                                       QList<MessageMention> mentions, Json item, SendToDeliveryOps ops)
{
    // "recent:X" and "X" name one room: it must be delivered once, and one
    // room alone goes through the composer, not the queue.
    QStringList unique;
    for (const QString& id : std::as_const(roomIds)) {
        if (!unique.contains(id))
            unique.append(id);
    }
    if (unique.isEmpty())
        co_return unique;
    if (unique.size() == 1) {
        Json staged = sendToStagedItem(item, captionText, plainCaption);
        if (!ops.stage)
            throw NotSignedInException();
        ops.stage(unique.first(), std::move(staged));
    } else {
        std::optional<QString> caption;
        if (!captionText.isEmpty())
            caption = captionText;
        if (!ops.enqueue)
            throw NotSignedInException();
        co_await ops.enqueue(std::move(caption), std::move(mentions), unique, std::move(item));
    }
    if (ops.clearDraft)
        ops.clearDraft();
    else
        ShareDraftStore::clear();
    co_return unique;
}

namespace send_to_data_detail {

// Built outside the coroutine: the deliver callback keeps request data past co_await.
SendToSender::Deliver sendToDeliverer(std::shared_ptr<SendToRequest> request, std::shared_ptr<SendToOutcome> outcome,
                                      SendToDeliveryOps ops)
{
    return [request, outcome, ops](QStringList roomIds, QString captionText) -> QCoro::Task<void> {
        auto req = request;
        auto out = outcome;
        auto deliveryOps = ops;
        out->roomIds = co_await deliverSendTo(std::move(roomIds), std::move(captionText), req->plainCaption,
                                              req->mentions, req->item, std::move(deliveryOps));
    };
}

QCoro::Task<QString> sendToFindDirect(QPointer<ChatNotifier> chat, QString userId, QString scopeTeamId)
{
    if (!chat)
        throw std::runtime_error("User not authenticated");
    ConversationStarts::DirectChatOptions options;
    options.scopeTeamId = scopeTeamId;
    const ChatRoom room = co_await chat->actions().conversations().findOrCreateDirectChat(std::move(userId), std::move(options));
    co_return room.id;
}

} // namespace send_to_data_detail

QCoro::Task<SendToOutcome> runSendTo(SendToRequest request, SendToSender::ResolveDirectChat resolve,
                                     SendToDeliveryOps ops)
{
    auto shared = std::make_shared<SendToRequest>(std::move(request));
    auto outcome = std::make_shared<SendToOutcome>();
    const QList<ResolvedTarget> targets = resolveRecipients(shared->teamId, shared->selection);
    SendToSender sender(std::move(resolve), send_to_data_detail::sendToDeliverer(shared, outcome, std::move(ops)));
    std::exception_ptr failure;
    try {
        co_await sender.run(targets, shared->captionText);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        outcome->roomIds.clear();
        outcome->failure = QStringLiteral("Failed to send: ") + exceptionText(failure);
    }
    co_return *outcome;
}

SendToSender::ResolveDirectChat sendToDirectChatResolver(ChatNotifier& chat)
{
    QPointer<ChatNotifier> guarded(&chat);
    return [guarded](QString userId, QString scopeTeamId) {
        return send_to_data_detail::sendToFindDirect(guarded, std::move(userId), std::move(scopeTeamId));
    };
}

SendToData gatherSendToData(const SendToInputs& in)
{
    QList<Team> workspaces;
    for (const Team& team : in.teams) {
        if (team.isWorkspace.value_or(false))
            workspaces.append(team);
    }

    QList<ChatRoom> rooms;
    for (const ChatRoom& room : in.rooms) {
        if (!room.isPending && !room.isArchived)
            rooms.append(room);
    }
    const std::optional<QString>& me = in.userId;

    SendToPartnerNames partners;
    QHash<QString, QString> labels;
    for (const ChatRoom& room : std::as_const(rooms)) {
        const QList<ChatParticipant> roster = in.rosters.value(room.id);
        if (room.type == ChatRoomType::direct && (!room.externalSource || room.externalSource->isEmpty())) {
            const QString partner = ChatRoomExtensions::otherParticipantId(room, me);
            if (!partner.isEmpty()) {
                const auto user = in.users.constFind(partner);
                if (user != in.users.constEnd() && !user->displayName.isEmpty()) {
                    partners.insert(room.id, {user->avatarUrl, user->displayName});
                } else {
                    for (const ChatParticipant& p : roster) {
                        if (p.id == partner && !p.name.isEmpty()) {
                            partners.insert(room.id, {p.avatar, p.name});
                            break;
                        }
                    }
                }
            }
        }
        if (room.lastMessageSenderId && !room.lastMessageSenderId->isEmpty()) {
            const QString sender = *room.lastMessageSenderId;
            const bool agent = std::any_of(roster.begin(), roster.end(), [&](const ChatParticipant& p) {
                return p.id == sender && p.actorKind == QLatin1String("agent");
            });
            const auto user = in.users.constFind(sender);
            const std::optional<QString> cachedName =
                user == in.users.constEnd() ? std::nullopt : std::optional<QString>(user->displayName);
            AgentViewer viewer;
            viewer.viewerUserId = me;
            labels.insert(room.id, roomPreviewSenderLabel(room, cachedName, agent, viewer));
        }
    }
    return assembleSendToData(in.activeWorkspaceId, me, in.membersByTeamId, in.personalTeamId, labels, partners, rooms,
                              workspaces);
}

const Computed<std::optional<SendToData>> sendToDataProvider{"sendToDataProvider", [](Watch& w) -> std::optional<SendToData> {
    const std::optional<QList<Team>> teams = w.watch(myTeamsAsyncProvider);
    if (!teams)
        return std::nullopt;
    SendToInputs in;
    in.teams = *teams;
    in.activeWorkspaceId = w.watch(activeWorkspaceTeamIdProvider);
    in.personalTeamId = w.watch(personalTeamIdProvider);
    in.userId = w.watch(shareUserIdProvider);
    in.rooms = w.watch(allRoomsProvider);
    for (const Team& team : *teams) {
        if (!team.isWorkspace.value_or(false))
            continue;
        const auto& loaded = w.watch(teamMembersProvider(team.id));
        if (loaded.value && !loaded.value->isEmpty()) {
            in.membersByTeamId.insert(team.id, *loaded.value);
            continue;
        }
        const auto& detail = w.watch(teamDetailProvider(team.id));
        if (detail.value)
            in.membersByTeamId.insert(team.id, detail.value->members);
    }
    for (const User& user : w.watch(userCacheProvider).users)
        in.users.insert(user.id, user);
    in.rosters = w.watch(chatProvider).participantsByChatId;
    return gatherSendToData(in);
}};

} // namespace tolvik
