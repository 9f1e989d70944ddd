#pragma once

// A window scope for the share screens: a signed-in "me", the test's teams
// and rooms, and send steps that record instead of sending.
#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/message_attachments.h"
#include "models/chat/threads/thread_derivations.h"
#include "models/teams/team.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/sharing/send_to_data.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/sharing/share_compose_chat_list.h"
#include "screens/sharing/share_screen_support.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvik::test {

inline ChatRoom shareTestRoom(const QString& id, const QString& name, ChatRoomType type = ChatRoomType::group,
                              std::optional<QString> teamId = std::nullopt, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.type = type;
    room.teamId = std::move(teamId);
    room.parentRoomId = parent;
    room.rootRoomId = parent;
    room.participantIds = {QStringLiteral("me")};
    return room;
}

inline Team shareTestTeam(const QString& id, const QString& name, TeamType type = TeamType::company,
                          const QString& createdBy = QStringLiteral("someone"))
{
    Team team;
    team.id = id;
    team.name = name;
    team.teamType = type;
    team.createdBy = createdBy;
    team.isWorkspace = true;
    return team;
}

// What the send steps were asked to do.
struct ShareSendRecord
{
    QList<std::pair<QString, Json>> staged;
    struct Queued
    {
        std::optional<QString> caption;
        QList<MessageMention> mentions;
        QStringList roomIds;
        Json item;
    };
    QList<Queued> queued;
    QStringList createdFor; // user ids
    QSet<QString> unreachable;
    int draftsCleared = 0;
    QList<Json> draftsSaved;
    QStringList momentTitles;
    QList<int> momentMore;
    QStringList locations;
    QStringList roomPages;
    bool popAnswer = false;
    int pops = 0;
};

class ShareScreensFixture : public ::testing::Test
{
protected:
    void makeScope(QList<ChatRoom> rooms, QList<Team> teams, std::optional<SendToData> sendTo = std::nullopt,
                   std::optional<QString> userId = QStringLiteral("me"))
    {
        this->rooms = rooms;
        std::vector<ProviderOverride> overrides{
            shareComposeSignInProvider.overrideWithValue(ShareComposeSignIn{userId, false}),
            myTeamsAsyncProvider.overrideWithValue(std::optional<QList<Team>>(teams)),
            allRoomsProvider.overrideWithValue(rooms),
            threadsByParentRoomProvider.overrideWithValue(threadsByParent(rooms)),
            personalTeamIdProvider.overrideWithValue(std::optional<QString>()),
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>()),
            sendToDataProvider.overrideWithValue(std::move(sendTo)),
        };
        state = std::make_unique<StateContainer>(root, std::move(overrides));
    }

    ShareScreenNavigation navigation()
    {
        ShareScreenNavigation nav;
        nav.go = [this](const QString& location) { record.locations.append(location); };
        nav.pop = [this] {
            ++record.pops;
            return record.popAnswer;
        };
        nav.openRoomPage = [this](const QString& roomId) { record.roomPages.append(roomId); };
        return nav;
    }

    ShareSendOps ops()
    {
        ShareSendOps o;
        o.findOrCreateDirectChat = [this](QString userId, std::optional<QString> teamId) -> QCoro::Task<ChatRoom> {
            if (record.unreachable.contains(userId))
                throw std::runtime_error("Could not create the chat");
            record.createdFor.append(userId);
            co_return shareTestRoom(QStringLiteral("dm-") + userId, userId, ChatRoomType::direct, teamId);
        };
        o.stage = [this](const QString& roomId, Json item) { record.staged.append({roomId, std::move(item)}); };
        o.enqueue = [this](std::optional<QString> caption, QList<MessageMention> mentions, QStringList roomIds,
                           Json item) -> QCoro::Task<QString> {
            record.queued.append({std::move(caption), std::move(mentions), std::move(roomIds), std::move(item)});
            co_return QStringLiteral("batch-1");
        };
        o.sentMessageIds = [](QString) -> QCoro::Task<std::optional<QStringList>> {
            co_return QStringList{QStringLiteral("m1")};
        };
        o.clearDraft = [this] { ++record.draftsCleared; };
        o.saveDraft = [this](const Json& item) { record.draftsSaved.append(item); };
        o.showSentMoment = [this](QWidget* avatar, QString title, int more,
                                  QCoro::Task<std::optional<QStringList>>) -> QCoro::Task<void> {
            delete avatar;
            record.momentTitles.append(title);
            record.momentMore.append(more);
            co_return;
        };
        o.membersOf = [this](const Team& team) { return members.value(team.id); };
        return o;
    }

    std::optional<QString> selectedRoom() { return state->read(chatSelectHookProvider).state(); }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QList<ChatRoom> rooms;
    QHash<QString, QList<TeamMember>> members;
    ShareSendRecord record;
};

} // namespace tolvik::test
