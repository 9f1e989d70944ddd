#include "core/chat/room_title_text.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/user/user.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

using Ext = ChatRoomExtensions;

ChatRoom chatDisplayRoom(ChatRoomType type, std::optional<QString> name = std::nullopt)
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.type = type;
    room.name = std::move(name);
    room.createdBy = QStringLiteral("creator");
    return room;
}

ChatParticipant chatDisplayMember(const QString& id, const QString& name, std::optional<QString> kind = std::nullopt)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.actorKind = std::move(kind);
    return p;
}

const std::optional<QString> kViewer = QStringLiteral("me");

} // namespace

TEST(ChatDisplayRoom, DirectChatWithOnlyTheReservedActorShowsTheDefault)
{
    ChatRoom room = chatDisplayRoom(ChatRoomType::direct);
    room.participantIds = {QStringLiteral("me"), Ext::reservedActorId()};
    EXPECT_EQ(Ext::resolveDisplayName(room, kViewer, {}, {}), QStringLiteral("Direct Message"));
    EXPECT_EQ(Ext::resolvePeerId(room, kViewer, {}), QString());
    EXPECT_EQ(Ext::resolveAvatarUrl(room, kViewer, {}, {}), std::nullopt);
    EXPECT_FALSE(Ext::isAgentRoom(room, kViewer, {}));
}

TEST(ChatDisplayRoom, EmbedDeskShowsCompanyAndDesk)
{
    ChatRoom room = chatDisplayRoom(ChatRoomType::embed, QStringLiteral("visitor-42"));
    room.embed = EmbedRoomInfo{};
    room.embed->companyName = QStringLiteral("Acme");
    room.embed->deskName = QStringLiteral("Sales");
    EXPECT_EQ(Ext::displayName(room), QStringLiteral("Acme · Sales"));
    EXPECT_EQ(Ext::resolveDisplayName(room, kViewer, {}, {}), QStringLiteral("Acme · Sales"));
}

TEST(ChatDisplayRoom, ThreadTitlesArePlainText)
{
    ChatRoom thread = chatDisplayRoom(ChatRoomType::group, QString());
    thread.parentRoomId = QStringLiteral("parent");
    EXPECT_EQ(Ext::displayName(thread), QStringLiteral("Thread"));
    thread.name = QStringLiteral("@[task:t-1:Ship **it**]");
    EXPECT_EQ(Ext::displayName(thread), QStringLiteral("@Ship it"));
    thread.name = QStringLiteral("<b>Plan</b>&nbsp;for <https://x.io> [docs](https://d)");
    EXPECT_EQ(Ext::displayName(thread), QStringLiteral("Plan for https://x.io docs"));
    EXPECT_EQ(roomTitleText(std::nullopt, QStringLiteral("Thread")), QStringLiteral("Thread"));
}

TEST(ChatDisplayRoom, DirectChatTitleSources)
{
    ChatRoom room = chatDisplayRoom(ChatRoomType::direct);
    room.participantIds = {QStringLiteral("me"), QStringLiteral("peer")};
    const QList<ChatParticipant> roster = {chatDisplayMember(QStringLiteral("me"), QStringLiteral("Me")),
                                           chatDisplayMember(QStringLiteral("peer"), QStringLiteral("Pat"))};
    User emptyName;
    emptyName.id = QStringLiteral("peer");
    User named = emptyName;
    named.displayName = QStringLiteral("Patricia");
    named.avatarUrl = QStringLiteral("https://p/pat.png");

    // A cached user with no display name gives way to the roster's name.
    EXPECT_EQ(Ext::resolveDisplayName(room, kViewer, roster, {{QStringLiteral("peer"), emptyName}}), QStringLiteral("Pat"));
    EXPECT_EQ(Ext::resolveDisplayName(room, kViewer, roster, {{QStringLiteral("peer"), named}}), QStringLiteral("Patricia"));
    EXPECT_EQ(Ext::resolveAvatarUrl(room, kViewer, roster, {{QStringLiteral("peer"), named}}), QStringLiteral("https://p/pat.png"));

    // Only the direct members know the peer.
    ChatRoom listed = chatDisplayRoom(ChatRoomType::direct);
    listed.directMembers = QList<DirectMember>{{QStringLiteral("me"), QStringLiteral("Me"), std::nullopt},
                                               {QStringLiteral("dee"), QStringLiteral("Dee"), QStringLiteral("https://d")}};
    EXPECT_EQ(Ext::resolveDisplayName(listed, kViewer, {}, {}), QStringLiteral("Dee"));
    EXPECT_EQ(Ext::resolvePeerId(listed, kViewer, {}), QStringLiteral("dee"));
    EXPECT_TRUE(Ext::hasMember(listed, QStringLiteral("dee")));

    // Named by the viewer who created it, with nothing else known.
    ChatRoom mine = chatDisplayRoom(ChatRoomType::direct, QStringLiteral("Notes"));
    mine.createdBy = QStringLiteral("me");
    EXPECT_EQ(Ext::resolveDisplayName(mine, kViewer, {}, {}), QStringLiteral("Notes"));
    mine.createdBy = QStringLiteral("someone");
    EXPECT_EQ(Ext::resolveDisplayName(mine, kViewer, {}, {}), QStringLiteral("Direct Message"));

    // A listed member id that no roster entry names is the peer.
    ChatRoom partial = chatDisplayRoom(ChatRoomType::direct);
    partial.participantIds = {QStringLiteral("me"), QStringLiteral("bot"), QStringLiteral("zed")};
    EXPECT_EQ(Ext::resolvePeerId(partial, kViewer, {chatDisplayMember(QStringLiteral("bot"), QStringLiteral("Bot"), QStringLiteral("agent"))}),
              QStringLiteral("zed"));
}

TEST(ChatDisplayRoom, MailRoomsWithAnOutsideSourceKeepTheirName)
{
    ChatRoom room = chatDisplayRoom(ChatRoomType::mail, QStringLiteral("Invoice thread"));
    room.externalSource = QStringLiteral("gmail");
    EXPECT_EQ(Ext::resolveDisplayName(room, kViewer, {}, {}), QStringLiteral("Invoice thread"));
    room.name.reset();
    EXPECT_EQ(Ext::resolveDisplayName(room, kViewer, {}, {}), QStringLiteral("Mail Chat"));
    struct TitleCase
    {
        ChatRoomType type;
        const char* title;
    };
    for (const TitleCase& c : {TitleCase{ChatRoomType::group, "Group Chat"}, TitleCase{ChatRoomType::assistant, "Wendo"},
                               TitleCase{ChatRoomType::document, "Document Discussion"}, TitleCase{ChatRoomType::unknown, "Chat"}})
        EXPECT_EQ(Ext::displayName(chatDisplayRoom(c.type, QString())), QString::fromUtf8(c.title));
}

TEST(ChatDisplayRoom, AgentRooms)
{
    ChatRoom room = chatDisplayRoom(ChatRoomType::direct);
    ChatParticipant agent = chatDisplayMember(QStringLiteral("agent"), QStringLiteral("Agent"), QStringLiteral("agent"));
    const QList<ChatParticipant> roster = {chatDisplayMember(QStringLiteral("me"), QStringLiteral("Me")), agent};
    EXPECT_TRUE(Ext::isAgentRoom(room, kViewer, roster));
    EXPECT_EQ(Ext::purposeBuiltAgentId(room, kViewer, roster), std::nullopt);
    agent.purposeBuiltSeat = true;
    EXPECT_EQ(Ext::purposeBuiltAgentId(room, kViewer, {roster[0], agent}), QStringLiteral("agent"));
    EXPECT_FALSE(Ext::isAgentRoom(room, std::nullopt, roster));

    ChatRoom withMember = room;
    withMember.directMembers = QList<DirectMember>{{QStringLiteral("dee"), QStringLiteral("Dee"), std::nullopt}};
    EXPECT_FALSE(Ext::isAgentRoom(withMember, kViewer, roster));
    EXPECT_TRUE(Ext::isAgentRoom(chatDisplayRoom(ChatRoomType::assistant), std::nullopt, {}));
    EXPECT_FALSE(Ext::isAgentRoom(chatDisplayRoom(ChatRoomType::group), kViewer, roster));
}

TEST(ChatDisplayRoom, MutingLensesAndWorkspaceRooms)
{
    ChatRoom room = chatDisplayRoom(ChatRoomType::group);
    room.notificationSettings[QStringLiteral("muted")] = true;
    EXPECT_TRUE(Ext::isMuted(room));
    room.notificationLevel = QStringLiteral("all");
    EXPECT_FALSE(Ext::isMuted(room));
    room.notificationLevel = QStringLiteral("none");
    EXPECT_TRUE(Ext::isMuted(room));

    struct LensCase
    {
        bool inbound;
        qint64 internalMembers;
        bool inLens;
    };
    for (const LensCase& c : {LensCase{true, 2, true}, LensCase{true, 1, false}, LensCase{false, 1, true}}) {
        ChatRoom mail = chatDisplayRoom(ChatRoomType::group);
        mail.hasInboundEmail = c.inbound;
        mail.internalMemberCount = c.internalMembers;
        EXPECT_EQ(Ext::inChatsLens(mail), c.inLens) << c.inbound << " " << c.internalMembers;
    }

    ChatRoom workspace = chatDisplayRoom(ChatRoomType::team);
    workspace.teamId = QStringLiteral("t1");
    EXPECT_TRUE(Ext::isWorkspaceRoomOf(workspace, QStringLiteral("t1")));
    EXPECT_FALSE(Ext::isWorkspaceRoomOf(workspace, QStringLiteral("t2")));
    workspace.taskId = QStringLiteral("task-1");
    EXPECT_FALSE(Ext::isWorkspaceRoomOf(workspace, QStringLiteral("t1")));

    ChatRoom rights = chatDisplayRoom(ChatRoomType::group);
    rights.adminIds = {QStringLiteral("admin")};
    EXPECT_TRUE(Ext::canEditIdentity(rights, QStringLiteral("admin")));
    EXPECT_TRUE(Ext::canEditIdentity(rights, QStringLiteral("creator")));
    EXPECT_FALSE(Ext::canEditIdentity(rights, QStringLiteral("me")));
    EXPECT_FALSE(Ext::hasMember(rights, std::nullopt));

    ChatRoom subject = chatDisplayRoom(ChatRoomType::group);
    subject.mailSubject = QStringLiteral("Re: offer");
    EXPECT_EQ(Ext::mailListPreview(subject), std::nullopt);
    subject.hasEmailGuests = true;
    EXPECT_EQ(Ext::mailListPreview(subject), QStringLiteral("Re: offer"));

    ChatMessage message;
    EXPECT_FALSE(ChatMessageExtensions::hasFile(message));
    message.fileUrl = QString();
    EXPECT_FALSE(ChatMessageExtensions::hasFile(message));
    message.fileUrl = QStringLiteral("https://f");
    EXPECT_TRUE(ChatMessageExtensions::hasFile(message));
}

} // namespace tolvik
