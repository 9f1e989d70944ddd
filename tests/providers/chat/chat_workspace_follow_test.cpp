#include "support/fixtures/chat_holder_fixture.h"

#include "providers/teams/invite_follow.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"

namespace tolvik {
namespace {

class ChatWorkspaceFollowTest : public ChatHolderFixture
{
protected:
    ChatWorkspaceFollowTest() : ChatHolderFixture()
    {
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
        beta = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), ada.userId);
        acmeRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Acme launch"), acme, ada.userId,
                                       {ada.userId, bob.userId});
        betaRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Beta launch"), beta, ada.userId,
                                       {ada.userId, bob.userId});
    }

    QStringList listedIds()
    {
        QStringList ids;
        for (const ChatRoom& room : scope->read(chatRoomsProvider).state())
            ids.append(room.id);
        return ids;
    }

    QString acme;
    QString beta;
    QString acmeRoom;
    QString betaRoom;
};

TEST_F(ChatWorkspaceFollowTest, SwitchingWorkspacesLoadsTheNewWorkspacesRooms)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    // The holder's own room list loading, which the fixture quiets.
    notifier._hooks.loadChatRooms = [&notifier] { spawn(notifier.roomList().loadChatRooms(), "test room list"); };
    test::waitForTask(activateWorkspace(*scope, acme));
    quiesce();
    test::waitForTask(notifier.roomList().loadChatRooms());
    ASSERT_TRUE(test::pumpUntil([&] { return listedIds().contains(acmeRoom); }));
    EXPECT_FALSE(listedIds().contains(betaRoom));

    test::waitForTask(activateWorkspace(*scope, beta));
    EXPECT_TRUE(test::pumpUntil([&] { return listedIds().contains(betaRoom); }))
        << "the list still holds only the workspace left behind";
    EXPECT_FALSE(listedIds().contains(acmeRoom));

    // And back: the first workspace's rooms return.
    test::waitForTask(activateWorkspace(*scope, acme));
    EXPECT_TRUE(test::pumpUntil([&] { return listedIds().contains(acmeRoom); }));
    EXPECT_FALSE(listedIds().contains(betaRoom));
    quiesce();
}

} // namespace
} // namespace tolvik
