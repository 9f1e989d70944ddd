#include "providers/chat/rooms/room_by_id_provider.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

ChatRoom roomByIdSessionRoom(const QString& id)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Cached ") + id;
    return room;
}

// A room read by id comes from the signed-in account's own cache, and nothing of it is left
// to the next account: the holder goes with the session, and the next one reads its own cache.
TEST(RoomByIdProvider, ReadsTheSignedInAccountsCacheAndShowsTheNextAccountNothingOfIt)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    StateContainer& state = window.state();
    const QString roomId = QStringLiteral("ada-only");

    AccountSession& adaSession = window.signIn(ada);
    test::waitForTask(adaSession.chatDatabase().rooms().saveChatRooms({roomByIdSessionRoom(roomId)}));
    state.read(teamsUserProvider).setUserId(ada.account().userId);
    QObject listener;
    QPointer<RoomByIdNotifier> held = &state.read(roomByIdProvider(roomId));
    listen(*held, &listener, [](const std::optional<ChatRoom>&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return held && held->state().has_value(); }));
    EXPECT_EQ(held->state()->name.has_value() ? *std::as_const(held->state()->name) : QString(), QStringLiteral("Cached ") + roomId);

    window.signOut();
    state.read(teamsUserProvider).setUserId(std::nullopt);
    EXPECT_TRUE(held.isNull()) << "a holder over the first account's cache outlived its session";

    window.signIn(bob);
    state.read(teamsUserProvider).setUserId(bob.account().userId);
    RoomByIdNotifier& again = state.read(roomByIdProvider(roomId));
    listen(again, &listener, [](const std::optional<ChatRoom>&) {});
    test::pumpUntil([] { return false; }, 150);
    EXPECT_FALSE(again.state().has_value()) << "the next account saw the first account's room";
}

} // namespace
} // namespace tolvik
