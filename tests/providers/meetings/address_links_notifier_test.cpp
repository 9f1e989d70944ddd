#include "providers/meetings/address_links_notifier.h"

#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"

#include "services/backend/backend_api_exception.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <deque>

namespace tolvik {
namespace {

CalendarPerson guestOf(const char* email, const char* name = "")
{
    CalendarPerson person;
    if (*email)
        person.email = QString::fromUtf8(email);
    person.name = *name ? QString::fromUtf8(name) : person.email.value_or(QStringLiteral("Someone"));
    return person;
}

ScheduledCall meetingAt(const QString& id, qint64 seconds, QList<CalendarPerson> people = {})
{
    ScheduledCall meeting;
    meeting.id = id;
    meeting.updatedAt = Instant::fromSeconds(seconds);
    meeting.people = std::move(people);
    return meeting;
}

// Every write and read waits on the test, which answers them in any order.
class AddressLinksNotifierTest : public ::testing::Test
{
protected:
    struct Write
    {
        QString kind;
        QString address;
        QString memberId;
        Completer<void> answer;
    };
    struct Read
    {
        QString meetingId;
        Completer<ScheduledCall> answer;
    };

    AddressLinksNotifierTest()
    {
        AddressLinksNotifier::Actions actions;
        actions.link = [this](QString address, QString memberId) {
            writes.push_back({QStringLiteral("link"), address, memberId, {}});
            return writes.back().answer.task();
        };
        actions.unlink = [this](QString address) {
            writes.push_back({QStringLiteral("unlink"), address, {}, {}});
            return writes.back().answer.task();
        };
        actions.read = [this](QString meetingId) {
            reads.push_back({meetingId, {}});
            return reads.back().answer.task();
        };
        actions.apply = [this](const ScheduledCall& meeting) { applied.append(meeting); };
        notifier = std::make_unique<AddressLinksNotifier>(std::move(actions));
    }

    void settleEvents() { test::drainEvents(); }

    std::deque<Write> writes;
    std::deque<Read> reads;
    QList<ScheduledCall> applied;
    std::unique_ptr<AddressLinksNotifier> notifier;
    std::vector<QCoro::Task<void>> running;
};

TEST_F(AddressLinksNotifierTest, LinkShowsAtOnceAndSettlesWithTheReRead)
{
    const CalendarPerson upper = guestOf("A@X.com", "Ann Guest");
    running.push_back(notifier->link(upper, QStringLiteral("m1"), QStringLiteral("u-ann"), QStringLiteral("Ann")));
    const AddressLinksState& state = notifier->state();
    EXPECT_EQ(state.identities.value(QStringLiteral("a@x.com")),
              (AddressIdentity{true, QStringLiteral("u-ann"), QStringLiteral("Ann")}));
    EXPECT_TRUE(state.pending.contains(QStringLiteral("a@x.com")));
    const CalendarPerson shown = state.resolve(guestOf("a@x.com"), QStringLiteral("m1"), Instant::fromSeconds(5));
    EXPECT_TRUE(shown.linked);
    EXPECT_EQ(shown.memberId, QStringLiteral("u-ann"));
    EXPECT_EQ(shown.name, QStringLiteral("Ann"));
    EXPECT_EQ(shown.email, QStringLiteral("a@x.com"));

    // The same address in another case shares the busy mark: no second request.
    running.push_back(notifier->link(guestOf("a@x.com"), QStringLiteral("m1"), QStringLiteral("u-bo"), QStringLiteral("Bo")));
    // A guest without an address changes nothing.
    const AddressLinksState before = notifier->state();
    running.push_back(notifier->link(guestOf(""), QStringLiteral("m1"), QStringLiteral("u-bo"), QStringLiteral("Bo")));
    EXPECT_EQ(notifier->state(), before);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, QStringLiteral("a@x.com"));
    EXPECT_EQ(writes[0].memberId, QStringLiteral("u-ann"));

    writes[0].answer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 1; }));
    EXPECT_FALSE(notifier->state().pending.contains(QStringLiteral("a@x.com")));
    EXPECT_TRUE(notifier->state().identities.contains(QStringLiteral("a@x.com"))); // until the settle

    CalendarPerson linkedGuest = guestOf("A@x.com", "Ann").named(QStringLiteral("u-ann"), QStringLiteral("Ann"), true);
    CalendarPerson member = guestOf("me@x.com");
    member.userId = QStringLiteral("u-me");
    reads[0].answer.complete(meetingAt(QStringLiteral("m1"), 100, {member, linkedGuest}));
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier->state().identities.contains(QStringLiteral("a@x.com")); }));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].id, QStringLiteral("m1"));
    const AddressLinksRead read = notifier->state().reads.value(QStringLiteral("m1"));
    EXPECT_EQ(read.updatedAt, Instant::fromSeconds(100));
    EXPECT_EQ(read.guests.keys(), QStringList{QStringLiteral("a@x.com")}); // members with a user id are not guests
    // The settled read now answers for the guest.
    EXPECT_EQ(notifier->state().resolve(guestOf("a@x.com"), QStringLiteral("m1"), Instant::fromSeconds(100)),
              linkedGuest);
}

TEST_F(AddressLinksNotifierTest, RefusedLinkDropsTheOverlayKeepsTheMessageAndStillReReads)
{
    running.push_back(notifier->link(guestOf("a@x.com"), QStringLiteral("m1"), QStringLiteral("u"), QStringLiteral("U")));
    writes[0].answer.fail(BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not found")));
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 1; }));
    const AddressLinksState& state = notifier->state();
    EXPECT_FALSE(state.identities.contains(QStringLiteral("a@x.com")));
    EXPECT_FALSE(state.pending.contains(QStringLiteral("a@x.com")));
    EXPECT_EQ(state.errors.value(QStringLiteral("a@x.com")),
              QStringLiteral("Couldn't link: they aren't in your workspaces."));
    EXPECT_EQ(reads[0].meetingId, QStringLiteral("m1"));

    // A failed re-read changes nothing; the next write clears the message at once.
    reads[0].answer.fail(std::runtime_error("Scheduled call not found"));
    settleEvents();
    EXPECT_TRUE(notifier->state().reads.isEmpty());
    EXPECT_TRUE(applied.isEmpty());
    running.push_back(notifier->unlink(guestOf("A@X.COM"), QStringLiteral("m1")));
    EXPECT_FALSE(notifier->state().errors.contains(QStringLiteral("a@x.com")));
    EXPECT_EQ(notifier->state().identities.value(QStringLiteral("a@x.com")),
              (AddressIdentity{false, std::nullopt, QStringLiteral("A@X.COM")}));
    EXPECT_EQ(writes[1].kind, QStringLiteral("unlink"));
    writes[1].answer.fail(BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not found")));
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 2; }));
    EXPECT_EQ(notifier->state().errors.value(QStringLiteral("a@x.com")), QStringLiteral("Couldn't unlink. Try again."));
}

TEST(AddressLinksFailureTextTest, LinkRefusalsByStatus)
{
    const struct
    {
        std::exception_ptr error;
        const char* text;
    } cases[] = {
        {std::make_exception_ptr(BackendApiException(404, QStringLiteral("x"), QStringLiteral("x"))),
         "Couldn't link: they aren't in your workspaces."},
        {std::make_exception_ptr(BackendApiException(422, QStringLiteral("x"), QStringLiteral("x"))),
         "Couldn't link: you've linked too many addresses."},
        {std::make_exception_ptr(BackendApiException(500, QStringLiteral("x"), QStringLiteral("x"))),
         "Couldn't link. Try again."},
        {std::make_exception_ptr(BackendApiException(std::nullopt, QStringLiteral("x"), QStringLiteral("x"))),
         "Couldn't link. Try again."},
        {std::make_exception_ptr(std::runtime_error("404")), "Couldn't link. Try again."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressLinksNotifier::linkFailureText(c.error), QLatin1String(c.text));
}

TEST_F(AddressLinksNotifierTest, TheLaterStartedReReadWinsWhateverTheAnswerOrder)
{
    running.push_back(notifier->link(guestOf("a@x.com"), QStringLiteral("m1"), QStringLiteral("ua"), QStringLiteral("A")));
    running.push_back(notifier->link(guestOf("b@x.com"), QStringLiteral("m1"), QStringLiteral("ub"), QStringLiteral("B")));
    writes[0].answer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 1; }));
    writes[1].answer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 2; }));
    EXPECT_EQ(notifier->readSeq(), 2);

    reads[1].answer.complete(meetingAt(QStringLiteral("m1"), 200));
    ASSERT_TRUE(test::pumpUntil([&] { return applied.size() == 1; }));
    reads[0].answer.complete(meetingAt(QStringLiteral("m1"), 150));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().identities.isEmpty(); }));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].updatedAt, Instant::fromSeconds(200));
    EXPECT_EQ(notifier->state().reads.value(QStringLiteral("m1")).updatedAt, Instant::fromSeconds(200));
}

TEST_F(AddressLinksNotifierTest, AnOlderSettleKeepsANewerWritesOverlay)
{
    running.push_back(notifier->link(guestOf("a@x.com"), QStringLiteral("m1"), QStringLiteral("ua"), QStringLiteral("A")));
    writes[0].answer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 1; }));
    running.push_back(notifier->unlink(guestOf("a@x.com"), QStringLiteral("m1")));
    ASSERT_EQ(writes.size(), 2u);
    reads[0].answer.complete(meetingAt(QStringLiteral("m1"), 10));
    ASSERT_TRUE(test::pumpUntil([&] { return applied.size() == 1; }));
    // The re-read was fresh and applied, but the unlink's overlay stays and no read is kept.
    EXPECT_EQ(notifier->state().identities.value(QStringLiteral("a@x.com")).linked, false);
    EXPECT_FALSE(notifier->state().reads.contains(QStringLiteral("m1")));
}

TEST_F(AddressLinksNotifierTest, ReadsStandUntilTheCopyOnScreenIsNewer)
{
    running.push_back(notifier->link(guestOf("a@x.com"), QStringLiteral("m1"), QStringLiteral("ua"), QStringLiteral("A")));
    writes[0].answer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 1; }));
    reads[0].answer.complete(meetingAt(QStringLiteral("m1"), 100, {guestOf("a@x.com", "Read Name")}));
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().reads.contains(QStringLiteral("m1")); }));

    const AddressLinksState& state = notifier->state();
    EXPECT_TRUE(state.readStands(QStringLiteral("m1"), Instant::fromSeconds(100)));
    EXPECT_TRUE(state.readStands(QStringLiteral("m1"), Instant::fromSeconds(99)));
    EXPECT_FALSE(state.readStands(QStringLiteral("m1"), Instant::fromSeconds(101)));
    EXPECT_FALSE(state.readStands(QStringLiteral("m2"), Instant::fromSeconds(1)));
    const CalendarPerson onScreen = guestOf("A@X.com", "Screen Name");
    EXPECT_EQ(state.resolve(onScreen, QStringLiteral("m1"), Instant::fromSeconds(100)).name, QStringLiteral("Read Name"));
    EXPECT_EQ(state.resolve(onScreen, QStringLiteral("m1"), Instant::fromSeconds(101)), onScreen);
    EXPECT_EQ(state.resolve(guestOf("c@x.com"), QStringLiteral("m1"), Instant::fromSeconds(100)), guestOf("c@x.com"));
    EXPECT_EQ(state.resolve(guestOf(""), QStringLiteral("m1"), Instant::fromSeconds(100)), guestOf(""));

    notifier->dropStaleRead(QStringLiteral("m1"), Instant::fromSeconds(100));
    EXPECT_TRUE(notifier->state().reads.contains(QStringLiteral("m1")));
    notifier->dropStaleRead(QStringLiteral("m1"), Instant::fromSeconds(101));
    EXPECT_FALSE(notifier->state().reads.contains(QStringLiteral("m1")));
}

TEST_F(AddressLinksNotifierTest, ADisposedNotifierNeverPublishesAgain)
{
    running.push_back(notifier->link(guestOf("a@x.com"), QStringLiteral("m1"), QStringLiteral("ua"), QStringLiteral("A")));
    int changes = 0;
    QObject::connect(notifier.get(), &StateNotifierBase::changed, [&] { ++changes; });
    notifier->dispose();
    writes[0].answer.complete();
    settleEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(reads.empty());
}

TEST(AddressLinkCandidatesTest, GuestsAndNamelessSkippedFirstWinsSortedByName)
{
    const auto member = [](const char* userId, std::optional<QString> name, TeamMemberRole role = TeamMemberRole::member) {
        TeamMember m;
        m.userId = QString::fromLatin1(userId);
        m.displayName = std::move(name);
        m.role = role;
        m.avatarUrl = QStringLiteral("https://a/") + m.userId;
        return m;
    };
    const QList<User> users = addressLinkCandidates({
        member("u1", QStringLiteral("  zed  ")),
        member("u2", QStringLiteral("Guest"), TeamMemberRole::guest),
        member("u3", QStringLiteral("   ")),
        member("u4", std::nullopt),
        member("u5", QStringLiteral("Amy")),
        member("u1", QStringLiteral("Zed Again")),
        member("u6", QStringLiteral("bob"), TeamMemberRole::owner),
    });
    QStringList shown;
    for (const User& user : users)
        shown.append(user.id + QLatin1Char(':') + user.displayName);
    EXPECT_EQ(shown, (QStringList{"u5:Amy", "u6:bob", "u1:zed"}));
    EXPECT_EQ(users[0].email, QString());
    EXPECT_EQ(users[0].avatarUrl, QStringLiteral("https://a/u5"));
    EXPECT_EQ(users[0].profileVersion, 0);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(AddressLinksProviderTest, AnotherSignedInUserGetsANewEmptyNotifier)
{
    StateContainer container;
    container.read(workspaceSourceProvider).setSnapshot({QStringLiteral("u1")});
    QPointer<AddressLinksNotifier> first = &container.read(addressLinksProvider);
    container.read(workspaceSourceProvider).setSnapshot({QStringLiteral("u1"), QStringLiteral("team")});
    test::drainEvents();
    EXPECT_FALSE(first.isNull() || first->isDisposed()); // the same user keeps it

    container.read(workspaceSourceProvider).setSnapshot({QStringLiteral("u2")});
    test::drainEvents();
    EXPECT_TRUE(first.isNull() || first->isDisposed());
    AddressLinksNotifier& second = container.read(addressLinksProvider);
    EXPECT_NE(&second, first.data());
    EXPECT_EQ(second.state(), AddressLinksState{});
    EXPECT_EQ(second.readSeq(), 0);
}

} // namespace
} // namespace tolvik
