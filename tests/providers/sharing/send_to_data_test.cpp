#include "models/chat/rooms/chat_room.h"
#include "providers/sharing/send_to_data.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {

namespace {

ChatRoom sendToTestRoom(const QString& id, ChatRoomType type, const QStringList& participants,
                        const std::optional<QString>& teamId, std::optional<qint64> lastAtSeconds = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.participantIds = participants;
    room.teamId = teamId;
    if (lastAtSeconds)
        room.lastMessageAt = Instant::fromSeconds(*lastAtSeconds);
    return room;
}

TeamMember sendToTestMember(const QString& userId, const std::optional<QString>& name)
{
    TeamMember member;
    member.userId = userId;
    member.teamId = QStringLiteral("w1");
    member.displayName = name;
    return member;
}

Team sendToTestTeam(const QString& id, const QString& name)
{
    Team team;
    team.id = id;
    team.name = name;
    return team;
}

QStringList sendToRowIds(const SendToTeam& team)
{
    QStringList ids;
    for (const SendToChat& chat : team.chats)
        ids.append(chat.id);
    return ids;
}

} // namespace

TEST(SendToAssemblyTest, RoomsByRecencyThenPeopleEachOnce)
{
    const QString me = QStringLiteral("me");
    const QString w1 = QStringLiteral("w1");
    QList<ChatRoom> rooms{
        sendToTestRoom(QStringLiteral("quiet-group"), ChatRoomType::group, {me, QStringLiteral("a"), QStringLiteral("b")}, w1),
        sendToTestRoom(QStringLiteral("ana-old"), ChatRoomType::direct, {me, QStringLiteral("ana")}, w1, 100),
        sendToTestRoom(QStringLiteral("ana-new"), ChatRoomType::direct, {me, QStringLiteral("ana")}, w1, 300),
        sendToTestRoom(QStringLiteral("team-room"), ChatRoomType::team, {me}, w1, 200),
        sendToTestRoom(QStringLiteral("elsewhere"), ChatRoomType::group, {me}, QStringLiteral("w2"), 400),
    };
    ChatRoom thread = sendToTestRoom(QStringLiteral("thread-1"), ChatRoomType::group, {me}, w1, 250);
    thread.parentRoomId = QStringLiteral("team-room");
    thread.lastMessageContent = QStringLiteral("hi");
    rooms.append(thread);

    QHash<QString, QList<TeamMember>> members;
    members.insert(w1, {sendToTestMember(me, QStringLiteral("Me Myself")), sendToTestMember(QStringLiteral("ana"), QStringLiteral("Ana")),
                        sendToTestMember(QStringLiteral("4f2a9c1b-77"), std::nullopt),
                        sendToTestMember(QStringLiteral("bo"), QStringLiteral("  Bo   Berg "))});

    const SendToData data = assembleSendToData(QStringLiteral("w1"), me, members, std::nullopt, {}, {}, rooms,
                                               {sendToTestTeam(QStringLiteral("w0"), QString()), sendToTestTeam(w1, QStringLiteral("acme"))});

    EXPECT_EQ(data.defaultTeamId, w1);
    ASSERT_EQ(data.teams.size(), 2);
    EXPECT_EQ(data.teams.at(0).initial, QStringLiteral("?"));
    const SendToTeam& team = data.teamById(w1);
    EXPECT_EQ(team.initial, QStringLiteral("A"));
    // Ana once, through her newer room; the user never as a person row.
    EXPECT_EQ(sendToRowIds(team), (QStringList{QStringLiteral("ana-new"), QStringLiteral("team-room"), QStringLiteral("quiet-group"),
                                               QStringLiteral("direct:4f2a9c1b-77"), QStringLiteral("direct:bo")}));
    EXPECT_EQ(team.chats.at(0).name, QStringLiteral("Ana"));
    EXPECT_EQ(team.chats.at(0).subtitle, QStringLiteral("Direct message"));
    EXPECT_EQ(team.chats.at(2).subtitle, QStringLiteral("Group · 3 members"));
    EXPECT_EQ(team.chats.at(2).name, QStringLiteral("Group"));
    EXPECT_TRUE(team.chats.at(2).isGroup);
    ASSERT_EQ(team.chats.at(1).threads.size(), 1);
    EXPECT_EQ(team.chats.at(1).threads.at(0).title, QStringLiteral("Thread"));
    EXPECT_EQ(team.chats.at(3).subtitle, QStringLiteral("@4f2a9c"));
    EXPECT_EQ(team.chats.at(3).name, QStringLiteral("Member"));
    EXPECT_EQ(team.chats.at(4).subtitle, QStringLiteral("@bo"));
    EXPECT_EQ(team.chats.at(4).kind, QStringLiteral("direct"));
    EXPECT_EQ(team.members.size(), 4);
}

TEST(SendToAssemblyTest, NoWorkspaceGivesNoTeams)
{
    const SendToData data = assembleSendToData(QStringLiteral("w1"), QStringLiteral("me"), {}, std::nullopt, {}, {}, {}, {});
    EXPECT_TRUE(data.teams.isEmpty());
    EXPECT_EQ(data.defaultTeamId, QString());
}

TEST(SendToAssemblyTest, HandlesAndInitials)
{
    EXPECT_EQ(sendToHandleFor(QStringLiteral("  Ana \t Lopez "), QStringLiteral("x")), QStringLiteral("@ana"));
    EXPECT_EQ(sendToHandleFor(std::nullopt, QStringLiteral("4f2a9c1b")), QStringLiteral("@4f2a9c"));
    EXPECT_EQ(sendToHandleFor(QStringLiteral("   "), QStringLiteral("ab")), QStringLiteral("@ab"));
    const struct
    {
        QString name;
        QString initials;
    } cases[] = {{QStringLiteral("Ana"), QStringLiteral("A")},
                 {QStringLiteral("ana lopez diaz"), QStringLiteral("AL")},
                 {QString(), QStringLiteral("?")},
                 {QStringLiteral("   "), QStringLiteral("?")}};
    for (const auto& c : cases) {
        SendToChat chat;
        chat.name = c.name;
        EXPECT_EQ(chat.initials(), c.initials) << c.name.toStdString();
    }
}

TEST(SendToResolveTest, SelectionGrammar)
{
    const QList<ResolvedTarget> targets = resolveRecipients(
        QStringLiteral("w1"), {QStringLiteral("ai"), QStringLiteral("r1"), QStringLiteral("wendo"), QStringLiteral("direct:u1"),
                               QStringLiteral("recent:ai"), QStringLiteral("recent:r2")});
    const QList<ResolvedTarget> expected{
        {ResolvedKind::chatRoom, QStringLiteral("r1"), std::nullopt, QStringLiteral("w1")},
        {ResolvedKind::directUser, std::nullopt, QStringLiteral("u1"), QStringLiteral("w1")},
        {ResolvedKind::chatRoom, QStringLiteral("r2"), std::nullopt, QStringLiteral("w1")},
    };
    EXPECT_EQ(targets, expected);
}

TEST(SendToGatherTest, OnlyWorkspacesAndListedRoomsWithPartnerNamesFromCacheThenRoster)
{
    const QString me = QStringLiteral("me");
    const QString w1 = QStringLiteral("w1");
    SendToInputs in;
    Team workspace = sendToTestTeam(w1, QStringLiteral("Acme"));
    workspace.isWorkspace = true;
    Team group = sendToTestTeam(QStringLiteral("g1"), QStringLiteral("Design group"));
    group.isWorkspace = false;
    in.teams = {group, workspace};
    in.userId = me;
    ChatRoom cached = sendToTestRoom(QStringLiteral("dm-ana"), ChatRoomType::direct, {me, QStringLiteral("ana")}, w1, 300);
    ChatRoom rostered = sendToTestRoom(QStringLiteral("dm-bo"), ChatRoomType::direct,
                                       {QStringLiteral("00000000-0000-0000-0000-000000000001"), me, QStringLiteral("bo")}, w1, 200);
    ChatRoom pending = sendToTestRoom(QStringLiteral("pending"), ChatRoomType::group, {me}, w1, 500);
    pending.isPending = true;
    ChatRoom archived = sendToTestRoom(QStringLiteral("archived"), ChatRoomType::group, {me}, w1, 600);
    archived.isArchived = true;
    in.rooms = {cached, rostered, pending, archived};
    User ana;
    ana.id = QStringLiteral("ana");
    ana.displayName = QStringLiteral("Ana Lopez");
    ana.avatarUrl = QStringLiteral("https://img/ana.png");
    in.users.insert(ana.id, ana);
    ChatParticipant bo;
    bo.id = QStringLiteral("bo");
    bo.name = QStringLiteral("Bo Berg");
    in.rosters.insert(QStringLiteral("dm-bo"), {bo});

    const SendToData data = gatherSendToData(in);

    ASSERT_EQ(data.teams.size(), 1);
    EXPECT_EQ(data.defaultTeamId, w1);
    const SendToTeam& team = data.teams.first();
    EXPECT_EQ(sendToRowIds(team), (QStringList{QStringLiteral("dm-ana"), QStringLiteral("dm-bo")}));
    EXPECT_EQ(team.chats.at(0).name, QStringLiteral("Ana Lopez"));
    EXPECT_EQ(team.chats.at(0).avatarUrl, std::optional<QString>(QStringLiteral("https://img/ana.png")));
    EXPECT_EQ(team.chats.at(1).name, QStringLiteral("Bo Berg"));
}

namespace {

struct SendToRecorder
{
    QStringList created;
    QString failFor;
    QList<std::pair<QString, Json>> staged;
    QList<QStringList> queued;
    std::optional<QString> queuedCaption;
    int draftsCleared = 0;

    SendToSender::ResolveDirectChat resolver()
    {
        return [this](QString userId, QString scopeTeamId) -> QCoro::Task<QString> {
            auto* self = this;
            const QString user = userId;
            const QString scope = scopeTeamId;
            if (user == self->failFor)
                throw std::runtime_error("User not authenticated");
            self->created.append(user + QLatin1Char('@') + scope);
            co_return QStringLiteral("dm-") + user;
        };
    }

    SendToDeliveryOps ops()
    {
        SendToDeliveryOps o;
        o.stage = [this](const QString& roomId, Json item) { staged.append({roomId, std::move(item)}); };
        o.enqueue = [this](std::optional<QString> caption, QList<MessageMention>, QStringList roomIds,
                           Json) -> QCoro::Task<void> {
            auto* self = this;
            self->queued.append(roomIds);
            self->queuedCaption = caption;
            co_return;
        };
        o.clearDraft = [this] { ++draftsCleared; };
        return o;
    }
};

SendToRequest sendToTestRequest(QStringList selection, Json item, QString caption = QString())
{
    SendToRequest request;
    request.teamId = QStringLiteral("w1");
    request.selection = std::move(selection);
    request.captionText = caption;
    request.plainCaption = caption.trimmed();
    request.item = std::move(item);
    return request;
}

} // namespace

TEST(SendToSendTest, RoomAndNewDirectRoomQueueInSelectionOrder)
{
    SendToRecorder rec;
    const SendToOutcome outcome = test::waitForTask(runSendTo(
        sendToTestRequest({QStringLiteral("r1"), QStringLiteral("direct:u1")}, Json{{"type", "image"}}, QStringLiteral("look")),
        rec.resolver(), rec.ops()));
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(rec.created, QStringList{QStringLiteral("u1@w1")});
    ASSERT_EQ(rec.queued.size(), 1);
    EXPECT_EQ(rec.queued.first(), (QStringList{QStringLiteral("r1"), QStringLiteral("dm-u1")}));
    EXPECT_EQ(rec.queuedCaption, QStringLiteral("look"));
    EXPECT_TRUE(rec.staged.isEmpty());
    EXPECT_EQ(rec.draftsCleared, 1);
    EXPECT_EQ(outcome.roomIds, (QStringList{QStringLiteral("r1"), QStringLiteral("dm-u1")}));
}

TEST(SendToSendTest, FailedCreationKeepsEarlierRoomAndDeliversNothing)
{
    SendToRecorder rec;
    rec.failFor = QStringLiteral("u2");
    const SendToOutcome outcome = test::waitForTask(runSendTo(
        sendToTestRequest({QStringLiteral("direct:u1"), QStringLiteral("direct:u2"), QStringLiteral("r1")}, Json{{"type", "text"}}),
        rec.resolver(), rec.ops()));
    EXPECT_EQ(rec.created, QStringList{QStringLiteral("u1@w1")});
    EXPECT_TRUE(rec.queued.isEmpty());
    EXPECT_TRUE(rec.staged.isEmpty());
    EXPECT_EQ(rec.draftsCleared, 0);
    EXPECT_EQ(outcome.failure, QStringLiteral("Failed to send: User not authenticated"));
    EXPECT_TRUE(outcome.roomIds.isEmpty());
}

TEST(SendToSendTest, SameRoomTwiceIsStagedOnce)
{
    SendToRecorder rec;
    const SendToOutcome outcome = test::waitForTask(runSendTo(
        sendToTestRequest({QStringLiteral("recent:r1"), QStringLiteral("r1")}, Json{{"type", "text"}, {"content", "hello"}},
                          QStringLiteral("see this")),
        rec.resolver(), rec.ops()));
    EXPECT_TRUE(rec.queued.isEmpty());
    ASSERT_EQ(rec.staged.size(), 1);
    EXPECT_EQ(rec.staged.first().first, QStringLiteral("r1"));
    EXPECT_EQ(rec.staged.first().second.at("content"), "hello\n\nsee this");
    EXPECT_EQ(outcome.roomIds, QStringList{QStringLiteral("r1")});
}

TEST(SendToSendTest, OnlyIgnoredIdsSendNothing)
{
    SendToRecorder rec;
    const SendToOutcome outcome = test::waitForTask(runSendTo(
        sendToTestRequest({QStringLiteral("ai"), QStringLiteral("wendo")}, Json{{"type", "text"}}), rec.resolver(), rec.ops()));
    EXPECT_FALSE(outcome.failure);
    EXPECT_TRUE(outcome.roomIds.isEmpty());
    EXPECT_TRUE(rec.staged.isEmpty());
    EXPECT_TRUE(rec.queued.isEmpty());
    EXPECT_EQ(rec.draftsCleared, 0);
}

TEST(SendToSendTest, StagedCopyForOneRoom)
{
    const Json text{{"type", "text"}, {"content", "hello"}};
    EXPECT_EQ(sendToStagedItem(text, QStringLiteral("see this"), QStringLiteral("see this")).at("content"), "hello\n\nsee this");
    EXPECT_EQ(sendToStagedItem(text, QString(), QString()).at("content"), "hello");
    EXPECT_EQ(sendToStagedItem(Json{{"type", "url"}}, QStringLiteral("c"), QStringLiteral("c")).at("content"), "c");
    const Json image{{"type", "image"}, {"filePath", "/tmp/a.png"}};
    EXPECT_FALSE(sendToStagedItem(image, QString(), QString()).contains("caption"));
    EXPECT_EQ(sendToStagedItem(image, QStringLiteral("nice"), QStringLiteral("nice")).at("caption"), "nice");
}

} // namespace tolvik
