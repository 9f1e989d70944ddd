#include "providers/links/link_targets.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/meetings/scheduled_meetings.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// A link opened signed out asks nobody: no cache knows its room, the server is not asked.
TEST(LinkTargets, SignedOutNothingIsAskedAsNobody)
{
    test::TestProcessContext process;
    test::TestWindow window(process);
    process.backend()->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(linkedRoomCached(window.state(), QStringLiteral("r1"))));
    EXPECT_THROW(test::waitForTask(linkedRoomLookUp(window.state(), QStringLiteral("r1"))), NotSignedInException);
    EXPECT_THROW(test::waitForTask(linkedRoom(window.state(), QStringLiteral("r1"))), NotSignedInException);
    EXPECT_FALSE(test::waitForTask(linkedEntity(window.state(), QStringLiteral("r1"))));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    ScheduledMeetings* before = ScheduledMeetings::installed();
    ScheduledMeetings::install(nullptr);
    EXPECT_THROW(test::waitForTask(linkedMeetingJoin(QStringLiteral("abc-defg-hij"))), std::runtime_error);
    ScheduledMeetings::install(before);
}

// Signed in, the server tells a room it has from one it has not, and the room comes with its name.
TEST(LinkTargets, SignedInTheServerTellsARoomItHasFromOneItHasNot)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    const QString room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Crew"), QString(),
                                                       ada.account().userId, {ada.account().userId});
    EXPECT_EQ(test::waitForTask(linkedRoomLookUp(window.state(), room)), ChatService::RoomLookup::found);
    EXPECT_EQ(test::waitForTask(linkedRoomLookUp(window.state(), QStringLiteral("no-such-room"))),
              ChatService::RoomLookup::missing);
    const std::optional<ChatRoom> fetched = test::waitForTask(linkedRoom(window.state(), room));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->name.value_or(QString()), QStringLiteral("Crew"));
    // Not opened on this device yet: the cache does not know it.
    EXPECT_FALSE(test::waitForTask(linkedRoomCached(window.state(), room)));

    // An entity link is looked up as the window's account: the stand-in answers a room's
    // entity to its members only.
    const std::optional<EntityRef> entity = test::waitForTask(linkedEntity(window.state(), room));
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->type, QStringLiteral("chat_room"));
    EXPECT_FALSE(test::waitForTask(linkedEntity(window.state(), QStringLiteral("no-such-room"))));
}

} // namespace
} // namespace tolvik
