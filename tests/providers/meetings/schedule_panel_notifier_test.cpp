#include "providers/meetings/schedule_panel_notifier.h"

#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

constexpr qint64 kPanelHour = 3'600'000'000;

ChatParticipant panelMember(const char* id, const char* membership = "internal", const char* kind = "user")
{
    ChatParticipant p;
    p.id = QLatin1String(id);
    p.name = QLatin1String(id);
    p.membershipClass = QLatin1String(membership);
    p.actorKind = QLatin1String(kind);
    return p;
}

AvailabilitySlot panelSlot(qint64 hours)
{
    AvailabilitySlot slot;
    slot.start = Instant::fromSeconds(1'900'000'000).plusMicros(hours * kPanelHour);
    slot.end = slot.start.plusMicros(kPanelHour / 2);
    slot.state = SlotState::open;
    return slot;
}

// The meetings state as the panel sees it: every call is recorded and answered by hand.
struct PanelMeetings
{
    QList<MeetingRequest> scheduled;
    QList<QPair<QString, MeetingChange>> updates;
    QStringList retried, discarded, cancelled;
    QList<Completer<std::optional<ScheduledCall>>> answers;
    int localIds = 0;

    ScheduleBookingOps ops()
    {
        ScheduleBookingOps made;
        made.newLocalId = [this] { return QStringLiteral("local-%1").arg(++localIds); };
        made.schedule = [this](MeetingRequest request) {
            scheduled.append(request);
            return next();
        };
        made.retrySchedule = [this](QString localId) {
            retried.append(localId);
            return next();
        };
        made.discard = [this](QString localId) { discarded.append(localId); };
        made.update = [this](QString id, MeetingChange change) {
            updates.append({id, change});
            return next();
        };
        made.cancel = [this](QString id) -> QCoro::Task<bool> {
            cancelled.append(id);
            co_return true;
        };
        return made;
    }
    QCoro::Task<std::optional<ScheduledCall>> next()
    {
        answers.append(Completer<std::optional<ScheduledCall>>());
        return answers.last().task();
    }
};

ScheduledCall panelMeeting(bool withEnd)
{
    ScheduledCall meeting;
    meeting.id = QStringLiteral("m1");
    meeting.title = QStringLiteral("Review");
    meeting.scheduledStart = panelSlot(0).start;
    if (withEnd)
        meeting.scheduledEndAt = meeting.scheduledStart.plusMicros(kPanelHour / 2);
    meeting.participants = {QStringLiteral("me"), QStringLiteral("bo")};
    meeting.invitedEmails = {QStringLiteral("Guest@X.io")};
    return meeting;
}

class SchedulePanelTest : public ::testing::Test
{
protected:
    std::unique_ptr<SchedulePanelNotifier> panel(std::optional<ScheduledCall> meeting = std::nullopt,
                                                 QList<ChatParticipant> members = {})
    {
        SchedulePanelRequest request;
        request.roomId = QStringLiteral("r1");
        request.title = QStringLiteral("Launch");
        request.titleSeed = QStringLiteral("Launch");
        request.meeting = std::move(meeting);
        SchedulePanelContext context;
        context.userId = QStringLiteral("me");
        context.teamId = QStringLiteral("w1");
        context.roomParticipants = members.isEmpty()
                                       ? QList{panelMember("me"), panelMember("ana"), panelMember("bo"),
                                               panelMember("cy"), panelMember("bot", "internal", "agent"),
                                               panelMember("ext", "external")}
                                       : members;
        context.now = panelSlot(-48).start;
        return std::make_unique<SchedulePanelNotifier>(request, context, meetings.ops());
    }
    static QStringList keys(const QList<ScheduleInvitee>& invitees)
    {
        QStringList out;
        for (const ScheduleInvitee& invitee : invitees)
            out.append(invitee.key);
        return out;
    }

    PanelMeetings meetings;
};

TEST_F(SchedulePanelTest, InviteesSeedFromTheRoomAndChangesClearThePickedSlot)
{
    auto p = panel();
    EXPECT_EQ(keys(p->state().invitees), (QStringList{"ana", "bo", "cy"})); // no user, agent or outsider
    EXPECT_EQ(p->state().title, QStringLiteral("Launch"));
    EXPECT_EQ(p->state().duration, 30);

    const SchedulePanelState before = p->state();
    p->addPerson(InvitePerson{QStringLiteral("me"), QStringLiteral("Me"), {}, {}});
    p->addPerson(InvitePerson{QStringLiteral("ana"), QStringLiteral("Ana"), {}, {}});
    p->addEmail(QStringLiteral("not an address"));
    EXPECT_EQ(p->state(), before);

    p->setAddOpen(true);
    p->addEmail(QStringLiteral("  New@Mail.IO "));
    EXPECT_EQ(p->state().invitees.last().key, QStringLiteral("new@mail.io"));
    EXPECT_FALSE(p->state().addOpen);
    const SchedulePanelState withGuest = p->state();
    p->addEmail(QStringLiteral("NEW@mail.io"));
    EXPECT_EQ(p->state(), withGuest);

    // A removed person is not re-added; restoring brings everyone back in place.
    p->remove(QStringLiteral("bo"));
    p->addPerson(InvitePerson{QStringLiteral("bo"), QStringLiteral("Bo"), {}, {}});
    EXPECT_EQ(keys(p->state().active()), (QStringList{"ana", "cy", "new@mail.io"}));
    p->restoreRemoved();
    EXPECT_EQ(keys(p->state().active()), (QStringList{"ana", "bo", "cy", "new@mail.io"}));

    p->pick(panelSlot(1));
    p->setAlsoInviteGuests(true);
    EXPECT_TRUE(p->state().picked);
    p->setDuration(60);
    EXPECT_FALSE(p->state().picked);
    p->pick(panelSlot(1));
    p->remove(QStringLiteral("cy"));
    EXPECT_FALSE(p->state().picked);

    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"0", 5}, {"1000", 480}, {"abc", 480}, {" 45 ", 45}, {"", 45}};
    for (const Case& c : cases) {
        p->setCustomDuration(QLatin1String(c.text));
        EXPECT_EQ(p->state().duration, c.expected) << c.text;
    }

    const Instant thisWeek = p->state().weekStart;
    p->showWeek(-1);
    EXPECT_EQ(p->state().weekStart, thisWeek);
    p->showWeek(1);
    EXPECT_GT(p->state().weekStart, thisWeek);
}

TEST_F(SchedulePanelTest, BookingSendsTheFormOnceAndExcludesOnlyRemovedSeededMembers)
{
    auto p = panel();
    int booked = 0;
    p->onBooked = [&] { ++booked; };
    EXPECT_FALSE(p->canBook());
    auto nothing = p->book();
    test::waitForTask(std::move(nothing));
    EXPECT_TRUE(meetings.scheduled.isEmpty());

    p->addPerson(InvitePerson{QStringLiteral("hand"), QStringLiteral("Hand"), {}, {}});
    p->addEmail(QStringLiteral("g@x.io"));
    p->remove(QStringLiteral("ana"));
    p->remove(QStringLiteral("cy"));
    p->remove(QStringLiteral("hand"));
    p->setTitle(QStringLiteral("  "));
    p->pick(panelSlot(2));
    auto first = p->book();
    auto second = p->book(); // pending: does nothing
    test::waitForTask(std::move(second));
    ASSERT_EQ(meetings.scheduled.size(), 1);
    const MeetingRequest& sent = meetings.scheduled[0];
    EXPECT_EQ(sent.excludedParticipantIds, (QStringList{"ana", "cy"}));
    EXPECT_EQ(sent.participantIds, QStringList{"bo"});
    EXPECT_EQ(sent.inviteEmails, QStringList{"g@x.io"});
    EXPECT_EQ(sent.title, QStringLiteral("Launch"));
    EXPECT_EQ(sent.scheduledEndAt, panelSlot(2).start.plusMicros(30 * 60'000'000LL));
    EXPECT_FALSE(sent.includeGuests);
    EXPECT_EQ(sent.localId, QStringLiteral("local-1"));
    EXPECT_EQ(p->state().booking->status, ScheduleBookingStatus::pending);
    EXPECT_EQ(p->state().booking->inviteeCount, 3);
    EXPECT_FALSE(p->fieldsEnabled());

    // A failure unfreezes the form; pressing again sends under a new local id.
    meetings.answers[0].complete(std::nullopt);
    test::waitForTask(std::move(first));
    EXPECT_EQ(p->state().booking->status, ScheduleBookingStatus::failed);
    EXPECT_TRUE(p->fieldsEnabled());
    EXPECT_EQ(booked, 0);
    auto again = p->book();
    ASSERT_EQ(meetings.scheduled.size(), 2);
    EXPECT_EQ(meetings.scheduled[1].localId, QStringLiteral("local-2"));
    ScheduledCall made = panelMeeting(true);
    meetings.answers[1].complete(made);
    test::waitForTask(std::move(again));
    EXPECT_EQ(p->state().booking->status, ScheduleBookingStatus::booked);
    EXPECT_EQ(booked, 1);

    // Undo of a booked meeting cancels it and clears the booking.
    auto undo = p->undo();
    test::waitForTask(std::move(undo));
    EXPECT_EQ(meetings.cancelled, QStringList{"m1"});
    EXPECT_FALSE(p->state().booking);
}

TEST_F(SchedulePanelTest, ARoomGuestAlwaysIncludesGuestsAndFailedBookingsRetryOrDiscard)
{
    auto p = panel(std::nullopt, {panelMember("me", "external"), panelMember("ana")});
    p->pick(panelSlot(3));
    auto first = p->book();
    EXPECT_TRUE(meetings.scheduled[0].includeGuests);
    meetings.answers[0].complete(std::nullopt);
    test::waitForTask(std::move(first));

    auto retry = p->retry();
    EXPECT_EQ(meetings.retried, QStringList{"local-1"});
    EXPECT_EQ(p->state().booking->status, ScheduleBookingStatus::pending);
    meetings.answers[1].complete(std::nullopt);
    test::waitForTask(std::move(retry));
    EXPECT_EQ(p->state().booking->status, ScheduleBookingStatus::failed);
    p->discard();
    EXPECT_EQ(meetings.discarded, QStringList{"local-1"});
    EXPECT_FALSE(p->state().booking);

    // Undo while pending waits for the answer, stays undoing, and still tells of the booking.
    int booked = 0;
    p->onBooked = [&] { ++booked; };
    p->pick(panelSlot(4));
    auto pending = p->book();
    auto undo = p->undo();
    EXPECT_EQ(p->state().booking->status, ScheduleBookingStatus::undoing);
    meetings.answers[2].complete(panelMeeting(true));
    test::waitForTask(std::move(pending));
    test::waitForTask(std::move(undo));
    EXPECT_EQ(booked, 1);
    EXPECT_EQ(meetings.cancelled, QStringList{"m1"});
}

TEST_F(SchedulePanelTest, AnEditSendsOnlyWhatChanged)
{
    auto p = panel(panelMeeting(false));
    EXPECT_EQ(p->state().duration, 60); // no end counts an hour
    EXPECT_EQ(keys(p->state().invitees), (QStringList{"bo", "guest@x.io"}));
    EXPECT_FALSE(p->editable());
    p->remove(QStringLiteral("bo"));
    EXPECT_TRUE(p->state().removed.isEmpty());

    p->setTitle(QStringLiteral("Review"));
    EXPECT_FALSE(p->canBook()); // typed back to what it was
    p->setTitle(QStringLiteral(" Final review "));
    EXPECT_EQ(p->detailEdits(), (ScheduleDetailEdits{std::nullopt, QStringLiteral("Final review")}));
    auto save = p->book();
    ASSERT_EQ(meetings.updates.size(), 1);
    const MeetingChange& change = meetings.updates[0].second;
    EXPECT_EQ(change.title, std::optional<QString>(QStringLiteral("Final review")));
    EXPECT_FALSE(change.description || change.startAt || change.durationMinutes);
    EXPECT_EQ(p->state().booking->kind, ScheduleBookingKind::save);
    meetings.answers[0].complete(std::nullopt);
    test::waitForTask(std::move(save));

    // A failed edit is retried from the form; a new slot at the old length still sends it.
    auto cleared = p->retry();
    test::waitForTask(std::move(cleared));
    EXPECT_FALSE(p->state().booking);
    p->setTitle(QStringLiteral("Review"));
    p->pick(panelSlot(5));
    auto move = p->book();
    const MeetingChange& moved = meetings.updates[1].second;
    EXPECT_EQ(moved.startAt, panelSlot(5).start);
    EXPECT_EQ(moved.durationMinutes, 60);
    EXPECT_FALSE(moved.title);
    EXPECT_EQ(p->state().booking->kind, ScheduleBookingKind::move);
    meetings.answers[1].complete(panelMeeting(false));
    test::waitForTask(std::move(move));

    auto lengthOnly = panel(panelMeeting(true));
    lengthOnly->setDuration(90);
    auto longer = lengthOnly->book();
    const MeetingChange& sentLength = meetings.updates[2].second;
    EXPECT_EQ(sentLength.durationMinutes, 90);
    EXPECT_FALSE(sentLength.startAt);
    meetings.answers[2].complete(std::nullopt);
    test::waitForTask(std::move(longer));

    // A cleared description is sent as an empty text.
    ScheduledCall described = panelMeeting(true);
    described.description = QStringLiteral("Agenda");
    auto edit = panel(described);
    edit->setDescription(QString());
    EXPECT_EQ(edit->detailEdits().description, std::optional<QString>(QString()));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

class SchedulePanelSeedTest : public SchedulePanelTest
{
protected:
    std::unique_ptr<SchedulePanelNotifier> unloaded(QStringList memberIds, QList<User> cached)
    {
        SchedulePanelRequest request;
        request.roomId = QStringLiteral("r1");
        request.title = QStringLiteral("Launch");
        request.memberIds = std::move(memberIds);
        SchedulePanelContext context;
        context.userId = QStringLiteral("me");
        context.cachedUser = [cached](const QString& id) -> std::optional<User> {
            for (const User& user : cached) {
                if (user.id == id)
                    return user;
            }
            return std::nullopt;
        };
        context.now = panelSlot(-48).start;
        return std::make_unique<SchedulePanelNotifier>(request, context, meetings.ops());
    }
    static User cachedUser(const char* id, const char* name, const char* kind = nullptr)
    {
        User user;
        user.id = QLatin1String(id);
        user.displayName = QLatin1String(name);
        if (kind)
            user.actorKind = QLatin1String(kind);
        return user;
    }
};

TEST_F(SchedulePanelSeedTest, UnloadedParticipantsSeedFromMemberIdsWithoutTheViewerOrCachedAgents)
{
    auto holder = unloaded({QStringLiteral("me"), QStringLiteral("ana"), QStringLiteral("wendo"), QStringLiteral("zed")},
                           {cachedUser("ana", "Ana Lima"), cachedUser("wendo", "Wendo", "agent")});
    EXPECT_EQ(keys(holder->state().invitees), (QStringList{QStringLiteral("ana"), QStringLiteral("zed")}));
    EXPECT_EQ(holder->state().invitees[0].name, QStringLiteral("Ana Lima"));
    EXPECT_EQ(holder->state().invitees[1].name, QStringLiteral("Member")) << "nobody cached under that id";
    EXPECT_EQ(holder->state().seededMemberIds, (QSet<QString>{QStringLiteral("ana"), QStringLiteral("zed")}));
}

TEST_F(SchedulePanelSeedTest, RemovingKeepsTheQueryAndAddingOrPagingAsksAgain)
{
    auto holder = panel();
    holder->pick(panelSlot(2));
    const AvailabilityQuery first = holder->availabilityQuery();
    holder->remove(QStringLiteral("ana"));
    EXPECT_FALSE(holder->state().picked.has_value());
    EXPECT_EQ(holder->availabilityQuery(), first) << "the removed person is still asked about";
    EXPECT_TRUE(holder->availabilityQuery().userIds.contains(QStringLiteral("ana")));

    holder->pick(panelSlot(2));
    holder->addEmail(QStringLiteral("new@x.io"));
    EXPECT_FALSE(holder->state().picked.has_value());
    EXPECT_NE(holder->availabilityQuery(), first);
    EXPECT_EQ(holder->availabilityQuery().emails, QStringList{QStringLiteral("new@x.io")});

    EXPECT_EQ(holder->weekOffset(), 0);
    holder->showWeek(-1);
    EXPECT_EQ(holder->weekOffset(), 0) << "never before this week";
    holder->pick(panelSlot(2));
    holder->showWeek(1);
    EXPECT_EQ(holder->weekOffset(), 1);
    EXPECT_FALSE(holder->state().picked.has_value());
}

TEST_F(SchedulePanelSeedTest, AnExistingMeetingsLengthIsClampedAndAnEndlessOneLastsAnHour)
{
    const struct
    {
        std::optional<qint64> minutes;
        int opens;
    } cases[] = {{3, 5}, {600, 480}, {std::nullopt, 60}, {45, 45}};
    for (const auto& length : cases) {
        ScheduledCall meeting = panelMeeting(false);
        if (length.minutes)
            meeting.scheduledEndAt = meeting.scheduledStart.plusMicros(*length.minutes * 60'000'000);
        EXPECT_EQ(panel(meeting)->state().duration, length.opens) << length.opens;
    }
}

TEST_F(SchedulePanelSeedTest, OnlyARealDetailChangeMakesAnEditSavable)
{
    auto holder = panel(panelMeeting(true));
    EXPECT_FALSE(holder->canBook());
    holder->setDescription(QStringLiteral("Agenda"));
    EXPECT_TRUE(holder->hasDetailEdits());
    EXPECT_TRUE(holder->canBook());
    holder->setDescription(QString());
    holder->setTitle(QStringLiteral("Review 2"));
    EXPECT_TRUE(holder->canBook());
    holder->setTitle(QStringLiteral("Review"));
    EXPECT_FALSE(holder->canBook()) << "the old title typed back is no change";
}

TEST_F(SchedulePanelSeedTest, UndoWhileTheFirstSendIsPendingWaitsForIt)
{
    // Created meanwhile: cancelled.
    auto created = panel();
    created->pick(panelSlot(2));
    auto booking = created->book();
    auto undo = created->undo();
    EXPECT_EQ(created->state().booking->status, ScheduleBookingStatus::undoing);
    EXPECT_TRUE(meetings.cancelled.isEmpty()) << "nothing to cancel before the answer";
    ScheduledCall made = panelMeeting(true);
    made.id = QStringLiteral("made-1");
    meetings.answers.last().complete(made);
    test::waitForTask(std::move(booking));
    test::waitForTask(std::move(undo));
    EXPECT_FALSE(created->state().booking.has_value());
    EXPECT_EQ(meetings.cancelled, QStringList{QStringLiteral("made-1")});
    EXPECT_TRUE(meetings.discarded.isEmpty());

    // Failed meanwhile: the failed schedule is discarded, nothing cancelled.
    auto failed = panel();
    failed->pick(panelSlot(3));
    auto second = failed->book();
    auto secondUndo = failed->undo();
    meetings.answers.last().complete(std::nullopt);
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(secondUndo));
    EXPECT_FALSE(failed->state().booking.has_value());
    EXPECT_EQ(meetings.discarded, QStringList{QStringLiteral("local-2")});
    EXPECT_EQ(meetings.cancelled.size(), 1);
}

TEST_F(SchedulePanelSeedTest, RetryAfterAFailedMoveReturnsToTheFormWithTheSameTime)
{
    auto holder = panel(panelMeeting(true));
    holder->pick(panelSlot(5));
    auto booking = holder->book();
    meetings.answers.last().complete(std::nullopt);
    test::waitForTask(std::move(booking));
    ASSERT_EQ(holder->state().booking->status, ScheduleBookingStatus::failed);
    EXPECT_EQ(holder->state().booking->kind, ScheduleBookingKind::move);
    test::waitForTask(holder->retry());
    EXPECT_FALSE(holder->state().booking.has_value());
    ASSERT_TRUE(holder->state().picked.has_value());
    EXPECT_EQ(holder->state().picked->start, panelSlot(5).start);
    EXPECT_TRUE(holder->canBook());
}

} // namespace
} // namespace tolvik
