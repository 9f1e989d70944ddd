#include "providers/documents/document_actions.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

ChatRoom roomShareRoom()
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.participantIds = {QStringLiteral("u-own-1"), QStringLiteral("u-own-2")};
    return room;
}

// Sharing a document into a room gives its people access: the server's roster without its
// agents, the room's own list when the roster names nobody, and nothing signed out.
TEST(DocumentRoomShare, TheRoomsPeopleAreTheRosterWithoutAgentsElseTheRoomsOwnList)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    DocumentActions& actions = window.state().read(documentActionsProvider);
    EXPECT_THROW(test::waitForTask(actions.roomSharePeople(roomShareRoom())), std::exception);

    window.signIn(ada);
    const Json roster = Json::array({Json{{"actor_id", "u-1"}, {"user_name", "Bea"}},
                                     Json{{"actor_id", "a-1"}, {"user_name", "Helper"}, {"actor_kind", "agent"}},
                                     Json{{"actor_id", "u-2"}, {"user_name", "Cal"}}});
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/rosters"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"rosters", {{"r1", roster}}}}));
    DocumentActions& signedIn = window.state().read(documentActionsProvider);
    EXPECT_EQ(test::waitForTask(signedIn.roomSharePeople(roomShareRoom())),
              (QStringList{QStringLiteral("u-1"), QStringLiteral("u-2")}));

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/rosters"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"rosters", {{"r1", Json::array()}}}}));
    EXPECT_EQ(test::waitForTask(window.state().read(documentActionsProvider).roomSharePeople(roomShareRoom())),
              roomShareRoom().participantIds);
    window.signOut();
}

} // namespace
} // namespace tolvik
