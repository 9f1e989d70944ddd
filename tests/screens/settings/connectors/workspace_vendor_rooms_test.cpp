#include "screens/settings/connectors/workspace_vendor_lists.h"

#include "support/fixtures/chat_holder_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class MirrorRoomMakerTest : public ChatHolderFixture
{
protected:
    MirrorRoomMakerTest() : ChatHolderFixture({.holderInScope = true})
    {
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        auto& holder = static_cast<ChatHolderProbe&>(ChatNotifier::of(*scope));
        holder._hooks.loadChatRooms = [] {};
        EXPECT_TRUE(test::pumpUntil([&] { return scope->read(authProvider).state().isAuthenticated; }));
        test::waitForTask(db->bindOwner(ada.userId));
        test::drainEvents();
        quiesce();
    }
};

TEST_F(MirrorRoomMakerTest, AChannelsNewRoomIsAGroupOfExactlyItsNameWithNoOneElse)
{
    const MirrorRoomMaker make = chatMirrorRoomMaker(*scope);
    const QString id = test::waitForTask(make(QStringLiteral("launch-2027")));
    quiesce();

    const std::optional<devbackend::RoomRecord> stored = backend->store().room(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, QStringLiteral("group"));
    EXPECT_EQ(stored->name, QStringLiteral("launch-2027"));
    EXPECT_EQ(backend->store().participants(id), QStringList{ada.userId});
    // Listed at once, so the channel's row can name it.
    const QList<ChatRoom> listed = scope->read(allRoomsProvider).state();
    EXPECT_TRUE(std::any_of(listed.cbegin(), listed.cend(), [&](const ChatRoom& room) { return room.id == id; }));
}

} // namespace
} // namespace tolvik
