#include "providers/room_info/room_info_calls.h"

#include "models/mail/room_audience.h"
#include "providers/mail/room_audience_calls.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/mail/mail_audience_service.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class RoomInfoCallsTest : public ::testing::Test
{
protected:
    // Requests that named the room and carried Ada's token.
    int adasRequestsFor(const QString& roomId)
    {
        int count = 0;
        const QByteArray bearer = QByteArray("Bearer ") + ada.credentials().currentToken()->toUtf8();
        for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
            if (request.path.contains(roomId) && request.header("Authorization") == bearer)
                ++count;
        }
        return count;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::TestWindow window{process};
};

// The panel's changes speak as the window's account at the time of each call: made signed out
// they refuse while signed out and go as Ada once she is in; nothing goes out as nobody.
TEST_F(RoomInfoCallsTest, EachCallGoesAsTheWindowsAccountAtItsTime)
{
    const RoomInfoCalls calls(&window.state());
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(calls.setMuted(QStringLiteral("r1"), true)), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.rename(QStringLiteral("r1"), QStringLiteral("Crew"))), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.markStoredRoomDeleted(QStringLiteral("r1"), QString())),
                 NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.starredMessageIds(QStringLiteral("r1"))), NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    window.signIn(ada);
    const QString room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Crew"), QString(),
                                                       ada.account().userId, {ada.account().userId});
    process.backend()->clearRequestLog();
    test::waitForTask(calls.setMuted(room, true));
    test::waitForTask(calls.rename(room, QStringLiteral("Crew two")));
    EXPECT_TRUE(test::waitForTask(calls.starredMessageIds(room)).isEmpty());
    EXPECT_EQ(adasRequestsFor(room), 3);
}

// The audience a load brings is kept for the account of the window that asked, and injected calls
// take the window they are put over.
TEST_F(RoomInfoCallsTest, ALoadedAudienceIsKeptForTheAccountThatAsked)
{
    window.signIn(ada);
    const QString viewer = ada.account().userId;
    const QString room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(),
                                                       viewer, {viewer});
    const RoomAudienceCalls calls(&window.state());
    EXPECT_FALSE(calls.cached(viewer, room));
    const RoomAudience loaded = test::waitForTask(calls.load(viewer, room));
    const std::optional<RoomAudience> kept = calls.cached(viewer, room);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->roomId, loaded.roomId);
    EXPECT_EQ(kept->members.size(), loaded.members.size());
    EXPECT_EQ(kept->canAdminister, loaded.canAdminister);
    EXPECT_FALSE(calls.cached(QStringLiteral("someone-else"), room));

    EXPECT_FALSE(RoomAudienceCalls(nullptr).cached(viewer, room)); // no window: no cache
    EXPECT_TRUE(RoomAudienceCalls(nullptr).over(&window.state()).cached(viewer, room));
}

// A room's e-mail calls speak as whoever is signed in on the window at each call: Ada, then Bob
// after a switch; with nobody signed in, or the window gone, they refuse and send nothing.
TEST_F(RoomInfoCallsTest, AudienceCallsGoAsTheWindowsAccountAndRefuseWithNobody)
{
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    const QString room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(),
                                                       ada.account().userId,
                                                       {ada.account().userId, bob.account().userId});
    const QString addressesPath = QStringLiteral("/api/v1/chat/rooms/") + room + QStringLiteral("/send-addresses");
    const RoomAudienceCalls calls(&window.state());

    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(calls.sendAddresses(room, std::nullopt)), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.load(ada.account().userId, room)), NotSignedInException);
    EXPECT_THROW(test::waitForTask(calls.addGuests(room, GuestSeating{{}, {QStringLiteral("gus@out.io")}, {}, false, {}})),
                 NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    window.signIn(ada);
    test::waitForTask(calls.sendAddresses(room, std::nullopt));
    window.signOut();
    window.signIn(bob);
    test::waitForTask(calls.sendAddresses(room, std::nullopt));
    const QList<devbackend::HttpRequest> heard = process.backend()->requestsTo(addressesPath);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].bearerToken(), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(heard[1].bearerToken(), bob.credentials().currentToken()->toUtf8());

    auto gone = std::make_unique<test::TestWindow>(process);
    gone->signIn(ada);
    const RoomAudienceCalls orphaned(&gone->state());
    gone.reset();
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(orphaned.sendAddresses(room, std::nullopt)), NotSignedInException);
    EXPECT_THROW(test::waitForTask(orphaned.removeGuestIdentity(room, QStringLiteral("i1"))), NotSignedInException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
