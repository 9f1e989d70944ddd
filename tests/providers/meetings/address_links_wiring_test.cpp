#include "providers/meetings/address_links_notifier.h"

#include "dev_backend.h"
#include "providers/meetings/meetings_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/users/user_service.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

// The window's address links over the stand-in: the write, then the meeting read by id.
class AddressLinksWiringTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        users = std::make_unique<UserService>(BackendJsonClient(process_sign_in::tokenSource()), [this] {
            return std::optional<SignedInUser>({signedIn.userId, signedIn.email});
        });
        lentUsers = users.get();
        TeamsWiringTest::SetUp();
    }

    void scriptMeeting(int updatedSecond)
    {
        const Json meeting{{"id", "m1"},
                           {"title", "Review"},
                           {"status", "scheduled"},
                           {"scheduled_start_at", "2026-03-02T10:00:00Z"},
                           {"updated_at", QStringLiteral("2026-03-01T10:00:%1Z").arg(updatedSecond, 2, 10, QLatin1Char('0')).toStdString()},
                           {"people",
                            Json::array({Json{{"email", "alice@example.com"}, {"user_id", alice.userId.toStdString()}},
                                         Json{{"email", "Guest@X.com"}, {"name", "Bob"}, {"member_id", bob.userId.toStdString()},
                                              {"linked", true}}})}};
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, meeting);
        answer.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/scheduled-calls/m1"), answer);
    }

    std::unique_ptr<UserService> users;
};

namespace {

TEST_F(AddressLinksWiringTest, LinkWritesThenTheReReadReachesTheShownMeeting)
{
    signInAlice();
    scriptMeeting(5);
    MeetingsNotifier& meetings = state->read(meetingsProvider);
    // The holder's own first fetch lands before the meeting is put on screen.
    ASSERT_TRUE(test::pumpUntil([&] { return !meetings.state().isLoading; }));
    ScheduledCall known;
    known.id = QStringLiteral("m1");
    known.updatedAt = Instant::fromSeconds(1);
    meetings.setUpcoming({known});

    CalendarPerson guest;
    guest.email = QStringLiteral("Guest@X.com");
    guest.name = QStringLiteral("Guest@X.com");
    AddressLinksNotifier& links = state->read(addressLinksProvider);
    test::waitForTask(links.link(guest, QStringLiteral("m1"), bob.userId, QStringLiteral("Bob")));

    const auto puts = backend->requestsTo(QStringLiteral("/api/v1/users/me/address-links"), "PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(puts[0].body)),
              (Json{{"address", "guest@x.com"}, {"member_id", bob.userId.toStdString()}}));
    ASSERT_EQ(meetings.state().upcoming.size(), 1);
    EXPECT_EQ(meetings.state().upcoming[0].people.size(), 2);
    const AddressLinksState& now = links.state();
    EXPECT_TRUE(now.identities.isEmpty());
    EXPECT_TRUE(now.errors.isEmpty());
    const CalendarPerson shown = now.resolve(guest, QStringLiteral("m1"), meetings.state().upcoming[0].updatedAt);
    EXPECT_EQ(shown.memberId, bob.userId);
    EXPECT_TRUE(shown.linked);

    // Refused: the message, no overlay, and the meeting is still read again.
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/users/me/address-links"),
                           devbackend::ScriptedAnswer::json(404, Json{{"detail", "Not a member"}}));
    const int readsBefore = int(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/m1")).size());
    CalendarPerson other;
    other.email = QStringLiteral("other@x.com");
    test::waitForTask(links.link(other, QStringLiteral("m1"), bob.userId, QStringLiteral("Bob")));
    EXPECT_EQ(links.state().errors.value(QStringLiteral("other@x.com")),
              QStringLiteral("Couldn't link: they aren't in your workspaces."));
    EXPECT_FALSE(links.state().identities.contains(QStringLiteral("other@x.com")));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/m1")).size(), readsBefore + 1);
}

TEST_F(AddressLinksWiringTest, AMeetingNotOnScreenIsNotAddedAndAnUnknownMeetingChangesNothing)
{
    signInAlice();
    scriptMeeting(7);
    CalendarPerson guest;
    guest.email = QStringLiteral("guest@x.com");
    AddressLinksNotifier& links = state->read(addressLinksProvider);
    test::waitForTask(links.unlink(guest, QStringLiteral("m1")));
    EXPECT_TRUE(state->read(meetingsProvider).state().upcoming.isEmpty());
    EXPECT_TRUE(links.state().reads.contains(QStringLiteral("m1")));

    // The stand-in keeps no meetings: the read fails and the overlay waits.
    test::waitForTask(links.unlink(guest, QStringLiteral("m2")));
    EXPECT_TRUE(links.state().identities.contains(QStringLiteral("guest@x.com")));
    EXPECT_FALSE(links.state().reads.contains(QStringLiteral("m2")));
}

} // namespace
} // namespace tolvik
