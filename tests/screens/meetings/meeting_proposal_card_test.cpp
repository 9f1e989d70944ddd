#include "screens/meetings/meeting_proposal_card.h"

#include "core/calendar/calendar_days.h"
#include "core/calendar/scheduling_labels.h"
#include "models/calendar/availability_view.h"
#include "services/meetings/scheduled_call_service.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/meetings/add_invitee_field.h"
#include "widgets/meetings/invitee_chip.h"
#include "widgets/meetings/proposal_editable_title.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <map>
#include <stdexcept>

namespace tolvik {
namespace {

constexpr qint64 kCardHour = 3600LL * 1'000'000;

class MeetingProposalCardTest : public ::testing::Test
{
protected:
    MeetingProposalCardData openCard() const
    {
        MeetingProposalCardData card;
        card.proposalId = QStringLiteral("p1");
        card.title = QStringLiteral("Roadmap sync");
        card.participantIds = {QStringLiteral("u-me"), QStringLiteral("u-ada")};
        card.windowStart = clock.now();
        card.windowEnd = clock.now().plusMicros(48 * kCardHour);
        return card;
    }

    Instant slotStart(int hours) const { return clock.now().plusMicros(hours * kCardHour); }

    MeetingProposalPorts ports()
    {
        MeetingProposalPorts out;
        out.clock = &clock;
        out.book = [this](QString id, Instant start, int minutes) {
            booked.append({id, formatWireTime(start) + QLatin1Char('/') + QString::number(minutes)});
            return bookAnswer.task();
        };
        out.dismiss = [this](QString) { return dismissAnswer.task(); };
        out.restore = [this](QString) { return restoreAnswer.task(); };
        out.save = [this](QString, ProposalChange change) {
            saved.append(change);
            return saveAnswer.task();
        };
        // A copy: the fixture answers every card the same.
        out.availability = [this](AvailabilityQuery) -> QCoro::Task<Availability> { co_return Availability(times); };
        out.team = [] {
            return QList<InvitePerson>{{QStringLiteral("u-ada"), QStringLiteral("Ada Lovelace"), std::nullopt, std::nullopt},
                                       {QStringLiteral("u-cleo"), QStringLiteral("Cleo Park"), std::nullopt, std::nullopt}};
        };
        return out;
    }

    std::unique_ptr<MeetingProposalOptions> make(MeetingProposalCardData card, bool guest = false,
                                                 std::optional<QString> viewer = QStringLiteral("u-me"),
                                                 QString agent = QStringLiteral("Scout"))
    {
        MeetingProposalInputs inputs;
        inputs.card = std::move(card);
        inputs.viewerId = std::move(viewer);
        inputs.agentName = std::move(agent);
        inputs.roomId = QStringLiteral("r1");
        inputs.viewerIsGuest = guest;
        auto widget = std::make_unique<MeetingProposalOptions>(std::move(inputs), ports());
        widget->resize(520, 400);
        // Shown, so that each resize reaches the card at once.
        widget->show();
        return widget;
    }

    template<typename W>
    static W* find(QWidget& root, const QString& name)
    {
        return root.findChild<W*>(name);
    }

    void SetUp() override
    {
        AvailabilitySlot first;
        first.start = slotStart(2);
        first.end = slotStart(2).plusMicros(kCardHour / 2);
        first.state = SlotState::open;
        AvailabilitySlot second = first;
        second.start = slotStart(26);
        second.end = slotStart(26).plusMicros(kCardHour / 2);
        AvailabilitySlot outside = first;
        outside.start = slotStart(60);
        outside.end = slotStart(61);
        times.best = {second, first, outside};
    }

    test::FakeClock clock;
    Availability times;
    QList<QPair<QString, QString>> booked;
    QList<ProposalChange> saved;
    Completer<void> bookAnswer;
    Completer<void> dismissAnswer;
    Completer<void> restoreAnswer;
    Completer<std::optional<GuestLinksSent>> saveAnswer;
};

TEST_F(MeetingProposalCardTest, TheGuestsLinksListSitsUnderPeopleAndOutlivesRebuilds)
{
    MeetingProposalInputs inputs;
    inputs.card = openCard();
    inputs.viewerId = QStringLiteral("u-me");
    inputs.roomId = QStringLiteral("r1");
    MeetingProposalPorts withLinks = ports();
    int loads = 0;
    withLinks.guestLinks = [&loads](QString) -> QCoro::Task<QList<GuestLinkState>> {
        ++loads;
        co_return QList<GuestLinkState>{{QStringLiteral("ann@x.io"), GuestLinkStatus::claimed}};
    };
    MeetingProposalOptions widget(std::move(inputs), withLinks);
    widget.resize(520, 400);
    widget.show();
    GuestLinksList* list = widget.guestLinksList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return list->links().has_value(); }));
    EXPECT_NE(widget.findChild<QWidget*>(QStringLiteral("guest-link:ann@x.io")), nullptr);
    // A rebuild of the card keeps the same list (its notes with it) and asks nothing again.
    const int before = loads;
    widget.selectSlot(slotStart(2));
    EXPECT_EQ(widget.guestLinksList(), list);
    EXPECT_TRUE(list->isVisibleTo(&widget));
    EXPECT_EQ(loads, before);
}

TEST_F(MeetingProposalCardTest, AnExpiredProposalShowsOnlyItsTitleAndTheExpiredLine)
{
    MeetingProposalCardData card = openCard();
    card.windowStart = clock.now().plusMicros(-48 * kCardHour);
    card.windowEnd = clock.now().plusMicros(-60'000'000);
    auto widget = make(card);
    EXPECT_EQ(widget->lineText(), QStringLiteral("This suggestion has expired"));
    auto* line = find<QLabel>(*widget, QStringLiteral("proposal-line-text"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->accessibleName(), QStringLiteral("Roadmap sync · This suggestion has expired"));
    EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-confirm")), nullptr);
    EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-second")), nullptr);
    EXPECT_TRUE(widget->findChildren<AppButton*>().isEmpty());
}

TEST_F(MeetingProposalCardTest, SuggestedTimesStayInsideTheWindowInStartOrderAndSelectingTwiceLetsGo)
{
    auto widget = make(openCard());
    ASSERT_EQ(widget->bestSlots().size(), 2);
    EXPECT_EQ(widget->bestSlots().at(0).start, slotStart(2));
    EXPECT_EQ(widget->bestSlots().at(1).start, slotStart(26));
    auto* confirm = find<AppButton>(*widget, QStringLiteral("proposal-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->label(), QStringLiteral("Confirm"));
    EXPECT_FALSE(confirm->isEnabled());

    auto* row = find<AppButton>(*widget, QStringLiteral("proposal-time:") + formatWireTime(slotStart(2)));
    ASSERT_NE(row, nullptr);
    Q_EMIT row->tapped();
    EXPECT_EQ(widget->selectedStart(), slotStart(2));
    confirm = find<AppButton>(*widget, QStringLiteral("proposal-confirm"));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(confirm->label(), QStringLiteral("Confirm ") + localWeekdayLabel(slotStart(2)) + QLatin1Char(' ')
                                    + clockLabel(slotStart(2)));
    widget->selectSlot(slotStart(2));
    EXPECT_FALSE(widget->selectedStart().has_value());
}

TEST_F(MeetingProposalCardTest, BookingShowsAtOnceAndARefusalPutsTheOpenBodyBackWithItsMessage)
{
    auto widget = make(openCard());
    widget->selectSlot(slotStart(2));
    spawn(widget->book(), "test book");
    const QString when = whenLabel(slotStart(2), slotStart(2).plusMicros(kCardHour / 2));
    EXPECT_EQ(widget->lineText(), QStringLiteral("Booking ") + when + QStringLiteral("…"));
    EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-undo")), nullptr);
    ASSERT_EQ(booked.size(), 1);
    EXPECT_EQ(booked.first().second, formatWireTime(slotStart(2)) + QStringLiteral("/30"));
    // A second action while one runs is refused.
    spawn(widget->dismiss(), "test dismiss while busy");
    EXPECT_EQ(widget->status(), ProposalStatus::booked);

    bookAnswer.fail(CommandRefusal(409, QStringLiteral("taken"), QStringLiteral("Someone already booked this meeting")));
    EXPECT_EQ(widget->status(), ProposalStatus::open);
    EXPECT_EQ(widget->errorLine(), QStringLiteral("Someone already booked this meeting"));
    EXPECT_NE(find<AppButton>(*widget, QStringLiteral("proposal-confirm")), nullptr);
    EXPECT_FALSE(widget->busyAction().has_value());
}

TEST_F(MeetingProposalCardTest, AFailureWithoutAClientRefusalShowsTheActionsOwnSentence)
{
    struct Case
    {
        std::exception_ptr failure;
        bool book;
        QString expected;
    };
    const QList<Case> cases{
        {std::make_exception_ptr(std::runtime_error("connection refused")), true,
         QStringLiteral("Couldn't book that time. Pick it again or another one.")},
        {std::make_exception_ptr(CommandRefusal(503, QString(), QStringLiteral("busy"))), true,
         QStringLiteral("Couldn't book that time. Pick it again or another one.")},
        {std::make_exception_ptr(std::runtime_error("offline")), false, QStringLiteral("Couldn't cancel this. Try again.")},
    };
    for (const Case& c : cases) {
        bookAnswer = {};
        dismissAnswer = {};
        auto widget = make(openCard());
        widget->selectSlot(slotStart(2));
        spawn(c.book ? widget->book() : widget->dismiss(), "test action");
        EXPECT_TRUE(widget->busyAction().has_value());
        (c.book ? bookAnswer : dismissAnswer).fail(c.failure);
        EXPECT_EQ(widget->errorLine(), c.expected) << c.expected.toStdString();
        EXPECT_EQ(widget->status(), ProposalStatus::open);
    }
}

TEST_F(MeetingProposalCardTest, TheBookedLineNamesAnotherBookerAndOffersUndoOnlyToTheBooker)
{
    MeetingProposalCardData card = openCard();
    card.status = ProposalStatus::booked;
    card.bookedStart = slotStart(2);
    card.bookedEnd = slotStart(3);
    card.bookedBy = QStringLiteral("u-ada");
    card.bookedByName = QStringLiteral("Ada");
    const QString when = whenLabel(slotStart(2), slotStart(3));

    auto other = make(card);
    EXPECT_EQ(other->lineText(), QStringLiteral("Booked ") + when + QStringLiteral(" · booked by Ada"));
    EXPECT_EQ(find<AppButton>(*other, QStringLiteral("proposal-undo")), nullptr);

    MeetingProposalCardData nameless = card;
    nameless.bookedByName.reset();
    EXPECT_EQ(make(nameless)->lineText(), QStringLiteral("Booked ") + when);

    MeetingProposalCardData mine = card;
    mine.bookedBy = QStringLiteral("u-me");
    auto own = make(mine);
    EXPECT_EQ(own->lineText(), QStringLiteral("Booked ") + when);
    EXPECT_NE(find<AppButton>(*own, QStringLiteral("proposal-undo")), nullptr);
    EXPECT_EQ(find<AppButton>(*make(mine, true), QStringLiteral("proposal-undo")), nullptr);

    // Undo that fails says so in the booking's words and keeps it booked.
    spawn(own->restore(), "test undo");
    EXPECT_EQ(own->status(), ProposalStatus::open);
    restoreAnswer.fail(std::runtime_error("offline"));
    EXPECT_EQ(own->status(), ProposalStatus::booked);
    EXPECT_EQ(own->errorLine(), QStringLiteral("Couldn't undo the booking. Try again."));
}

TEST_F(MeetingProposalCardTest, DismissedLinesSayWhyAndOnlyAMemberMayShowAHiddenOneAgain)
{
    struct Case
    {
        bool spotted;
        bool replaced;
        QString closer;
        QString agent;
        QString expected;
    };
    const QList<Case> cases{
        {false, true, QStringLiteral("Ada"), QStringLiteral("Scout"), QStringLiteral("Not scheduled · a newer one was posted below")},
        {true, false, QString(), QStringLiteral("  "),
         QStringLiteral("Hidden. Wendo won't suggest this meeting again in this thread.")},
        {true, false, QString(), QStringLiteral(" Scout "),
         QStringLiteral("Hidden. Scout won't suggest this meeting again in this thread.")},
        {false, false, QStringLiteral(" Ada "), QStringLiteral("Scout"), QStringLiteral("Scheduling cancelled by Ada")},
        {false, false, QStringLiteral("  "), QStringLiteral("Scout"), QStringLiteral("Scheduling cancelled")},
    };
    for (const Case& c : cases) {
        MeetingProposalCardData card = openCard();
        card.status = ProposalStatus::dismissed;
        card.spotted = c.spotted;
        card.replaced = c.replaced;
        if (!c.closer.isEmpty())
            card.closedByName = c.closer;
        auto member = make(card, false, QStringLiteral("u-me"), c.agent);
        EXPECT_EQ(member->lineText(), c.expected);
        const bool offersShowAgain = c.spotted && !c.replaced;
        EXPECT_EQ(find<AppButton>(*member, QStringLiteral("proposal-show-again")) != nullptr, offersShowAgain) << c.expected.toStdString();
        EXPECT_EQ(find<AppButton>(*make(card, true, QStringLiteral("u-me"), c.agent), QStringLiteral("proposal-show-again")),
                  nullptr);
    }
    // Right after the viewer's own Cancel the line names nobody.
    MeetingProposalCardData card = openCard();
    card.closedByName = QStringLiteral("Ada");
    auto widget = make(card);
    spawn(widget->dismiss(), "test cancel");
    EXPECT_EQ(widget->lineText(), QStringLiteral("Scheduling cancelled"));
}

TEST_F(MeetingProposalCardTest, TheFooterStacksBelow448PointsAndIsARowFrom448)
{
    auto widget = make(openCard());
    widget->resize(447, 400);
    EXPECT_TRUE(widget->footerStacked());
    auto* footer = find<QWidget>(*widget, QStringLiteral("proposal-footer"));
    ASSERT_NE(footer, nullptr);
    EXPECT_NE(qobject_cast<QVBoxLayout*>(footer->layout()), nullptr);
    widget->resize(448, 400);
    EXPECT_FALSE(widget->footerStacked());
    footer = find<QWidget>(*widget, QStringLiteral("proposal-footer"));
    ASSERT_NE(footer, nullptr);
    EXPECT_NE(qobject_cast<QHBoxLayout*>(footer->layout()), nullptr);
}

TEST_F(MeetingProposalCardTest, AnEditedTitleShowsAtOnceUntilTheMessageCarriesIt)
{
    MeetingProposalCardData card = openCard();
    auto widget = make(card);
    spawn(widget->saveTitle(QStringLiteral("  Planning  ")), "test save");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().title, QStringLiteral("Planning"));
    EXPECT_FALSE(saved.first().participantIds.has_value()) << "only the change goes out";
    EXPECT_EQ(widget->title(), QStringLiteral("Planning"));
    saveAnswer.complete(GuestLinksSent{});
    // Answered, but the message still has the old basis: the edit keeps showing.
    EXPECT_EQ(widget->title(), QStringLiteral("Planning"));
    card.title = QStringLiteral("Planning");
    widget->setCard(card);
    EXPECT_EQ(widget->title(), QStringLiteral("Planning"));
    // A later server change of another field wins over the stale edit.
    card.title = QStringLiteral("Renamed elsewhere");
    widget->setCard(card);
    EXPECT_EQ(widget->title(), QStringLiteral("Renamed elsewhere"));
}

TEST_F(MeetingProposalCardTest, TheLengthPickerOffersTheUsualLengthsWithTheCurrentOneAndSavesOnlyAChange)
{
    EXPECT_EQ(MeetingProposalOptions::lengthChoices(20), (QList<int>{15, 20, 30, 45, 60, 90}));
    EXPECT_EQ(MeetingProposalOptions::lengthChoices(30), (QList<int>{15, 30, 45, 60, 90}));
    MeetingProposalCardData card = openCard();
    card.durationMinutes = 120;
    auto widget = make(card);
    auto* length = find<OptionPicker>(*widget, QStringLiteral("proposal-length"));
    ASSERT_NE(length, nullptr);
    QStringList labels;
    for (const PickerOption& option : length->options())
        labels << option.displayName;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("15 min"), QStringLiteral("30 min"), QStringLiteral("45 min"),
                                   QStringLiteral("1 hr"), QStringLiteral("90 min"), QStringLiteral("2 hr")}));
    EXPECT_EQ(length->shownText(), QStringLiteral("2 hr"));
    ASSERT_NE(length->menu(), nullptr) << "the organiser may edit";

    // Picking the current length sends nothing; another one saves the length alone.
    spawn(widget->saveLength(120), "test same length");
    EXPECT_TRUE(saved.isEmpty());
    spawn(widget->saveLength(45), "test length");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().durationMinutes, 45);
    EXPECT_FALSE(saved.first().title.has_value());
    EXPECT_FALSE(saved.first().participantIds.has_value());
    EXPECT_NE(find<QWidget>(*widget, QStringLiteral("proposal-length-saving")), nullptr) << "a spinner while it saves";
    saveAnswer.complete(std::nullopt);
    EXPECT_EQ(find<QWidget>(*widget, QStringLiteral("proposal-length-saving")), nullptr);

    // A move of a meeting nobody here may move shows the length as text only.
    card.rescheduleMeetingId = QStringLiteral("gone");
    auto outsider = make(card);
    auto* shown = find<OptionPicker>(*outsider, QStringLiteral("proposal-length"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->menu(), nullptr);
}

TEST_F(MeetingProposalCardTest, AFailedSaveOffersItsMessageWithRetryAndGuestLinkResultsAreTold)
{
    auto widget = make(openCard());
    spawn(widget->saveLength(60), "test length");
    saveAnswer.fail(CommandRefusal(422, QStringLiteral("bad_length"), QStringLiteral("Pick a length")));
    auto* retry = find<AppButton>(*widget, QStringLiteral("proposal-save-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), QStringLiteral("Pick a length Retry"));
    // The failed change goes from view; only its retry is offered.
    EXPECT_EQ(widget->duration(), 30);

    saveAnswer = {};
    spawn(widget->retrySave(), "test retry");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.last().durationMinutes, 60);
    saveAnswer.complete(GuestLinksSent{{QStringLiteral("a@x.io"), QStringLiteral("b@x.io")}, {QStringLiteral("nope")}});
    EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-save-retry")), nullptr);
    auto* failed = find<QLabel>(*widget, QStringLiteral("proposal-guest-failed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), QStringLiteral("Couldn't email nope. Remove and add it again to resend."));
}

TEST_F(MeetingProposalCardTest, AServerStatusChangeDropsTheOptimisticStatusAndTheSelection)
{
    MeetingProposalCardData card = openCard();
    auto widget = make(card);
    widget->selectSlot(slotStart(2));
    spawn(widget->book(), "test book");
    bookAnswer.complete();
    EXPECT_EQ(widget->status(), ProposalStatus::booked);
    card.status = ProposalStatus::dismissed;
    widget->setCard(card);
    EXPECT_EQ(widget->status(), ProposalStatus::dismissed);
    EXPECT_FALSE(widget->selectedStart().has_value());
}

TEST_F(MeetingProposalCardTest, AReschedulePassesOnlyToWhoMayMoveTheMeetingAndAMissingOneToNobody)
{
    struct Case
    {
        std::optional<QString> creator; // none: the meeting cannot be read
        std::optional<QString> role;
        bool mayAct;
        QString only;
    };
    const QList<Case> cases{
        {QStringLiteral("u-me"), std::nullopt, true, QString()},
        {QStringLiteral("u-ada"), QStringLiteral("admin"), true, QString()},
        {QStringLiteral("u-ada"), QStringLiteral("member"), false,
         QStringLiteral("Only Ada or a workspace admin can move this meeting")},
        {std::nullopt, QStringLiteral("owner"), false,
         QStringLiteral("Only the meeting's organizer or a workspace admin can move this meeting")},
    };
    for (const Case& c : cases) {
        MeetingProposalCardData card = openCard();
        card.rescheduleMeetingId = QStringLiteral("m1");
        MeetingProposalInputs inputs;
        inputs.card = card;
        inputs.viewerId = QStringLiteral("u-me");
        inputs.roomId = QStringLiteral("r1");
        MeetingProposalPorts withMeeting = ports();
        const std::optional<QString> creator = c.creator;
        withMeeting.meeting = [creator](QString id) -> QCoro::Task<std::optional<ScheduledCall>> {
            if (!creator)
                co_return std::nullopt;
            ScheduledCall meeting;
            meeting.id = id;
            meeting.title = QStringLiteral("Weekly sync");
            meeting.createdBy = *creator;
            co_return meeting;
        };
        const std::optional<QString> role = c.role;
        withMeeting.workspaceRole = [role] { return role; };
        withMeeting.personName = [](QString id) -> std::optional<QString> {
            return id == u"u-ada" ? std::optional<QString>(QStringLiteral("Ada")) : std::nullopt;
        };
        MeetingProposalOptions widget(std::move(inputs), std::move(withMeeting));
        EXPECT_EQ(widget.findChild<AppButton*>(QStringLiteral("proposal-confirm")) != nullptr, c.mayAct) << c.only.toStdString();
        auto* only = widget.findChild<QLabel*>(QStringLiteral("proposal-only-organizer"));
        EXPECT_EQ(only ? only->text() : QString(), c.only);
        auto* subtitle = widget.findChild<QLabel*>(QStringLiteral("proposal-subtitle"));
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->text(), c.creator ? QStringLiteral("Moving Weekly sync") : QStringLiteral("Moving Roadmap sync"));
        // A reschedule's title and people are not edited from the card.
        ASSERT_NE(widget.titleControl(), nullptr);
        EXPECT_EQ(widget.titleControl()->title(), QStringLiteral("Roadmap sync"));
        EXPECT_FALSE(widget.titleControl()->isEditable());
    }
}

TEST_F(MeetingProposalCardTest, PeopleTakenOffOrInvitedByEmailShowAtOnceAndGuestLinksAreCounted)
{
    auto widget = make(openCard());
    // The viewer cannot take themselves off; Ada can be.
    auto* me = widget->findChild<InviteeChip*>(QStringLiteral("proposal-person:u-me"));
    auto* ada = widget->findChild<InviteeChip*>(QStringLiteral("proposal-person:u-ada"));
    ASSERT_NE(me, nullptr);
    ASSERT_NE(ada, nullptr);
    EXPECT_FALSE(me->removable());
    EXPECT_TRUE(ada->removable());
    Q_EMIT ada->removeRequested();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().participantIds, QStringList{QStringLiteral("u-me")});
    EXPECT_EQ(widget->people(), QStringList{QStringLiteral("u-me")});
    saveAnswer.complete(GuestLinksSent{});

    saveAnswer = {};
    spawn(widget->inviteEmail(QStringLiteral("not an address")), "test bad address");
    EXPECT_EQ(saved.size(), 1);
    spawn(widget->inviteEmail(QStringLiteral(" Guest@Outside.io ")), "test invite");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.last().inviteEmails, QStringList{QStringLiteral("guest@outside.io")});
    EXPECT_FALSE(saved.last().participantIds.has_value()) << "only the change goes out";
    EXPECT_EQ(widget->people(), QStringList{QStringLiteral("u-me")}) << "the earlier edit still shows";
    saveAnswer.complete(GuestLinksSent{{QStringLiteral("guest@outside.io")}, {}});
    bool told = false;
    for (QLabel* label : widget->findChildren<QLabel*>())
        told = told || label->text() == QStringLiteral("Link sent to 1 guest");
    EXPECT_TRUE(told);
}

AvailabilitySlot cardSlot(Instant start, qint64 minutes = 30)
{
    AvailabilitySlot slot;
    slot.start = start;
    slot.end = start.plusMicros(minutes * 60'000'000);
    slot.state = SlotState::open;
    return slot;
}

TEST_F(MeetingProposalCardTest, WithoutBestTimesTheOtherTimesOpenAndWithNeitherNoMoreTimesLink)
{
    struct Case
    {
        bool others;
        QString text;
    };
    for (const Case& c : QList<Case>{{true, QStringLiteral("Nothing fits everyone's working hours")},
                                      {false, QStringLiteral("No open times in this window.")}}) {
        times.best.clear();
        times.otherTimes.clear();
        if (c.others)
            times.otherTimes = {cardSlot(slotStart(3)), cardSlot(slotStart(4))};
        auto widget = make(openCard());
        bool shown = false;
        for (QLabel* label : widget->findChildren<QLabel*>())
            shown = shown || label->text() == c.text;
        EXPECT_TRUE(shown) << c.text.toStdString();
        EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-more-times-toggle")) != nullptr, c.others);
        EXPECT_EQ(widget->moreTimesOpen(), true);
        if (c.others) {
            auto* pills = find<FilterPillRow>(*widget, QStringLiteral("proposal-more-times"));
            ASSERT_NE(pills, nullptr) << "open by default";
            // Picking the same time twice clears it and Confirm goes off again.
            Q_EMIT pills->valueChosen(formatWireTime(slotStart(3)));
            EXPECT_TRUE(find<AppButton>(*widget, QStringLiteral("proposal-confirm"))->isEnabled());
            pills = find<FilterPillRow>(*widget, QStringLiteral("proposal-more-times"));
            EXPECT_EQ(pills->value().toString(), formatWireTime(slotStart(3)));
            Q_EMIT pills->valueChosen(formatWireTime(slotStart(3)));
            EXPECT_FALSE(widget->selectedStart().has_value());
            EXPECT_FALSE(find<AppButton>(*widget, QStringLiteral("proposal-confirm"))->isEnabled());
            Q_EMIT find<AppButton>(*widget, QStringLiteral("proposal-more-times-toggle"))->tapped();
            EXPECT_FALSE(widget->moreTimesOpen());
            EXPECT_EQ(find<FilterPillRow>(*widget, QStringLiteral("proposal-more-times")), nullptr);
        }
    }
}

TEST_F(MeetingProposalCardTest, AnOtherTimeThatDoesNotSuitEveryoneCarriesItsNoteAndShowsItOncePicked)
{
    times.best.clear();
    AvailabilitySlot clash = cardSlot(slotStart(3));
    clash.busy = {QStringLiteral("k-ada"), QStringLiteral("u-me")};
    clash.outsideHours = {QStringLiteral("k-mail")};
    times.otherTimes = {clash, cardSlot(slotStart(4))};
    AvailabilityPerson ada;
    ada.key = QStringLiteral("k-ada");
    ada.name = QStringLiteral("Ada Lovelace");
    AvailabilityPerson mail;
    mail.key = QStringLiteral("k-mail");
    mail.email = QStringLiteral("guest@x.io");
    times.people = {ada, mail};
    const QString note = QStringLiteral("Busy: Ada, You · Outside hours: guest@x.io");
    EXPECT_EQ(slotNote(times, clash, QStringLiteral("u-me")), note);
    EXPECT_EQ(slotNote(times, cardSlot(slotStart(4)), QStringLiteral("u-me")), QString());

    auto widget = make(openCard());
    auto* pills = find<FilterPillRow>(*widget, QStringLiteral("proposal-more-times"));
    ASSERT_NE(pills, nullptr);
    EXPECT_EQ(find<QLabel>(*widget, QStringLiteral("proposal-more-note")), nullptr);
    Q_EMIT pills->valueChosen(formatWireTime(slotStart(3)));
    auto* shown = find<QLabel>(*widget, QStringLiteral("proposal-more-note"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), note);
    Q_EMIT find<FilterPillRow>(*widget, QStringLiteral("proposal-more-times"))->valueChosen(formatWireTime(slotStart(4)));
    EXPECT_EQ(find<QLabel>(*widget, QStringLiteral("proposal-more-note")), nullptr) << "a time that suits all has no note";
}

TEST_F(MeetingProposalCardTest, TheAddFieldOffersTheWorkspacesPeopleNotYetInvitedAndAnAddress)
{
    auto widget = make(openCard());
    Q_EMIT find<AppButton>(*widget, QStringLiteral("proposal-add-chip"))->tapped();
    auto* field = find<AddInviteeField>(*widget, QStringLiteral("proposal-add-field"));
    ASSERT_NE(field, nullptr);
    field->input()->setText(QStringLiteral("a"));
    QStringList offered;
    std::optional<InvitePerson> cleo;
    for (const InviteSuggestion& suggestion : field->shown())
        if (suggestion.kind == InviteSuggestion::Kind::person) {
            offered << suggestion.person.userId;
            if (suggestion.person.userId == u"u-cleo")
                cleo = suggestion.person;
        }
    EXPECT_EQ(offered, QStringList{QStringLiteral("u-cleo")}) << "Ada is in the meeting already";
    ASSERT_TRUE(cleo);
    Q_EMIT field->personPicked(*cleo);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().participantIds,
              std::optional<QStringList>({QStringLiteral("u-me"), QStringLiteral("u-ada"), QStringLiteral("u-cleo")}));
    saveAnswer.complete(std::nullopt);

    field = find<AddInviteeField>(*widget, QStringLiteral("proposal-add-field"));
    ASSERT_NE(field, nullptr);
    Q_EMIT field->emailEntered(QStringLiteral("guest@x.io"));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.last().inviteEmails, std::optional<QStringList>(QStringList{QStringLiteral("guest@x.io")}));
}

TEST_F(MeetingProposalCardTest, TheAvailabilityQueryAsksForAtMost21DaysWithoutTheViewer)
{
    MeetingProposalCardData card = openCard();
    card.windowEnd = clock.now().plusMicros(40 * 24 * kCardHour);
    auto widget = make(card);
    const AvailabilityQuery query = widget->query();
    EXPECT_EQ(query.days, 21);
    EXPECT_EQ(query.userIds, QStringList{QStringLiteral("u-ada")});
    // A window that already began asks from today.
    card.windowStart = clock.now().plusMicros(-72 * kCardHour);
    card.windowEnd = clock.now().plusMicros(30 * kCardHour);
    const AvailabilityQuery later = make(card)->query();
    EXPECT_EQ(later.weekStart, startOfDay(clock.now()));
    // 30 hours ahead ends tomorrow or the day after, by the clock's time of day.
    EXPECT_GE(later.days, 2);
    EXPECT_LE(later.days, 3);
}

TEST_F(MeetingProposalCardTest, ATitleSaveFailingWhileAPeopleSaveRunsDropsBothAndOffersRetry)
{
    Completer<std::optional<GuestLinksSent>> peopleAnswer;
    Completer<std::optional<GuestLinksSent>> titleAnswer;
    Completer<std::optional<GuestLinksSent>> laterAnswer;
    QList<Completer<std::optional<GuestLinksSent>>*> answers{&peopleAnswer, &titleAnswer, &laterAnswer};
    MeetingProposalInputs inputs;
    inputs.card = openCard();
    inputs.viewerId = QStringLiteral("u-me");
    MeetingProposalPorts withSaves = ports();
    withSaves.save = [this, &answers](QString, ProposalChange change) {
        saved.append(change);
        return answers.takeFirst()->task();
    };
    MeetingProposalOptions widget(std::move(inputs), std::move(withSaves));
    spawn(widget.removePerson(QStringLiteral("u-ada")), "test people");
    spawn(widget.saveTitle(QStringLiteral("Planning")), "test title");
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(widget.people(), QStringList{QStringLiteral("u-me")});
    EXPECT_EQ(widget.title(), QStringLiteral("Planning"));
    titleAnswer.fail(std::runtime_error("offline"));
    EXPECT_EQ(widget.people(), openCard().participantIds);
    EXPECT_EQ(widget.title(), QStringLiteral("Roadmap sync"));
    auto* retry = widget.findChild<AppButton*>(QStringLiteral("proposal-save-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), QStringLiteral("Couldn't save that change. Retry"));
    peopleAnswer.complete(GuestLinksSent{});
    EXPECT_EQ(widget.title(), QStringLiteral("Roadmap sync"));

    // A title of spaces, or the title it has, sends nothing; Escape puts the title back.
    ProposalEditableTitle* control = widget.titleControl();
    ASSERT_TRUE(control->isEditable());
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral(" Roadmap sync ")}) {
        control->startEditing();
        control->field()->setText(typed);
        control->commit();
        EXPECT_FALSE(control->editing());
    }
    EXPECT_EQ(saved.size(), 2);
    control->startEditing();
    control->field()->setText(QStringLiteral("Half typed"));
    control->revert();
    EXPECT_EQ(control->field()->text(), QStringLiteral("Roadmap sync"));
    EXPECT_EQ(saved.size(), 2);
    // A redraw while editing keeps the field and its text.
    control->startEditing();
    control->field()->setText(QStringLiteral("Planning 2"));
    widget.selectSlot(slotStart(2));
    EXPECT_TRUE(control->editing());
    control->commit();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.last().title, QStringLiteral("Planning 2"));
}

TEST_F(MeetingProposalCardTest, InviteEmailsTheCardOnlyCountsShowOneChipAndTypedOnesAreIgnored)
{
    MeetingProposalCardData card = openCard();
    card.inviteEmailCount = 2;
    auto widget = make(card);
    EXPECT_FALSE(widget->inviteEmails().has_value());
    auto* chip = widget->findChild<InviteeChip*>(QStringLiteral("proposal-people-by-email"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->label(), QStringLiteral("2 by email"));
    EXPECT_FALSE(chip->removable());
    spawn(widget->inviteEmail(QStringLiteral("new@outside.io")), "test invite");
    EXPECT_TRUE(saved.isEmpty());

    // Addresses this panel saved are known once the card counts as many.
    auto fresh = make(openCard());
    spawn(fresh->inviteEmail(QStringLiteral("a@outside.io")), "test invite");
    saveAnswer.complete(GuestLinksSent{});
    MeetingProposalCardData carried = openCard();
    carried.inviteEmailCount = 1;
    fresh->setCard(carried);
    EXPECT_EQ(fresh->inviteEmails(), QStringList{QStringLiteral("a@outside.io")});
    EXPECT_NE(fresh->findChild<InviteeChip*>(QStringLiteral("proposal-person:a@outside.io")), nullptr);
}

class MeetingProposalGuestTest : public MeetingProposalCardTest
{
protected:
    MeetingProposalCardData guestCard() const
    {
        MeetingProposalCardData card = openCard();
        card.guestsPick = true;
        card.windowStart = slotStart(-1);
        card.windowEnd = slotStart(24);
        return card;
    }

    std::unique_ptr<MeetingProposalOptions> makeGuest(MeetingProposalCardData card, QString room = QStringLiteral("r1"))
    {
        MeetingProposalInputs inputs;
        inputs.card = std::move(card);
        inputs.viewerId = QStringLiteral("u-guest");
        inputs.roomId = std::move(room);
        inputs.viewerIsGuest = true;
        MeetingProposalPorts guestPorts = ports();
        // One holder per (proposal, length), as the window's family keeps them.
        guestPorts.guestTimes = [this](QString id, int minutes) -> GuestTimesNotifier* {
            std::unique_ptr<GuestTimesNotifier>& holder = holders[GuestTimesKey(id, minutes)];
            if (!holder)
                holder = std::make_unique<GuestTimesNotifier>(
                    [this](QString, int) -> QCoro::Task<ProposalOpenTimes> {
                        ++reads;
                        if (readFails)
                            throw std::runtime_error("offline");
                        co_return open;
                    },
                    id, minutes);
            return holder.get();
        };
        guestPorts.checkTime = [this](QString, int, Instant start) -> QCoro::Task<bool> {
            checked.append(start);
            if (checkFails)
                throw std::runtime_error("offline");
            co_return checkOpen;
        };
        guestPorts.compose = [this](QString room, QString text) { composed.append({room, text}); };
        auto widget = std::make_unique<MeetingProposalOptions>(std::move(inputs), std::move(guestPorts));
        widget->resize(520, 400);
        return widget;
    }

    ProposalOpenTimes open;
    std::map<GuestTimesKey, std::unique_ptr<GuestTimesNotifier>> holders;
    int reads = 0;
    bool readFails = false;
    QList<Instant> checked;
    bool checkOpen = true;
    bool checkFails = false;
    QList<QPair<QString, QString>> composed;
};

TEST_F(MeetingProposalGuestTest, TheOpenTimesComeFromTheHolderOfTheLengthAndRetryReadsThemAgain)
{
    open.best = {cardSlot(slotStart(2))};
    readFails = true;
    auto widget = makeGuest(guestCard());
    EXPECT_EQ(reads, 1);
    auto* retry = find<AppButton>(*widget, QStringLiteral("proposal-times-retry"));
    ASSERT_NE(retry, nullptr) << "a failed read offers Retry";
    // A second card of the same proposal and length shares the holder: nothing is read again.
    auto second = makeGuest(guestCard());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(holders.size(), 1u);
    readFails = false;
    Q_EMIT retry->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return widget->bestSlots().size() == 1; }));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(second->bestSlots().size(), 1) << "both cards follow the one holder";
    EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-times-retry")), nullptr);
}

TEST_F(MeetingProposalGuestTest, OnlyFittingTimesAreOfferedAndEveryBestRowReadsOpen)
{
    // Past, before the window, after the window, and two that fit.
    open.best = {cardSlot(clock.now().plusMicros(-kCardHour / 2)), cardSlot(slotStart(-2)), cardSlot(slotStart(2)),
                 cardSlot(slotStart(24), 30)};
    open.others = {cardSlot(slotStart(23).plusMicros(kCardHour / 2), 60), cardSlot(slotStart(5))};
    auto widget = makeGuest(guestCard());
    ASSERT_EQ(widget->bestSlots().size(), 1);
    EXPECT_EQ(widget->bestSlots().first().start, slotStart(2));
    ASSERT_EQ(widget->moreSlots().size(), 1);
    EXPECT_EQ(widget->moreSlots().first().start, slotStart(5));
    auto* row = find<AppButton>(*widget, QStringLiteral("proposal-time:") + formatWireTime(slotStart(2)));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->label().endsWith(QStringLiteral("Open")));
    // The guest reads the length and cannot change it.
    EXPECT_EQ(find<QWidget>(*widget, QStringLiteral("proposal-length")), nullptr);
    auto* length = find<QLabel>(*widget, QStringLiteral("proposal-length-text"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->text(), QStringLiteral("30 min"));
}

TEST_F(MeetingProposalGuestTest, ATimeTheCheckRefusesBooksNothingAndAFailedCheckLetsTheBookingDecide)
{
    open.best = {cardSlot(slotStart(2))};
    auto widget = makeGuest(guestCard());
    widget->selectSlot(slotStart(2));
    checkOpen = false;
    spawn(widget->guestBook(), "test guest book");
    ASSERT_EQ(checked.size(), 1);
    EXPECT_TRUE(booked.isEmpty());
    EXPECT_EQ(widget->guestRefusal(), formatWireTime(slotStart(2)));
    auto* refusal = find<QLabel>(*widget, QStringLiteral("proposal-guest-refusal"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), QStringLiteral("That time doesn't work for the team. Pick another, or ask below."));
    EXPECT_EQ(widget->status(), ProposalStatus::open);

    checkFails = true;
    spawn(widget->guestBook(), "test guest book again");
    EXPECT_FALSE(widget->guestRefusal().has_value());
    ASSERT_EQ(booked.size(), 1);
    EXPECT_EQ(widget->status(), ProposalStatus::booked);
}

TEST_F(MeetingProposalGuestTest, NoneOfTheseWorkFillsTheComposerAndSendsNothing)
{
    MeetingProposalCardData card = guestCard();
    card.guestsPick = false;
    auto widget = makeGuest(card);
    EXPECT_EQ(find<AppButton>(*widget, QStringLiteral("proposal-confirm")), nullptr);
    EXPECT_EQ(find<QWidget>(*widget, QStringLiteral("proposal-times")), nullptr);
    auto* none = find<AppButton>(*widget, QStringLiteral("proposal-none-work"));
    ASSERT_NE(none, nullptr);
    Q_EMIT none->tapped();
    ASSERT_EQ(composed.size(), 1);
    EXPECT_EQ(composed.first().first, QStringLiteral("r1"));
    EXPECT_EQ(composed.first().second, QStringLiteral("None of these times work for me. Could we do "));
    EXPECT_TRUE(booked.isEmpty());
    EXPECT_TRUE(saved.isEmpty());
    // Without a room there is nothing to ask in, and no footer at all.
    EXPECT_EQ(find<QWidget>(*makeGuest(card, QString()), QStringLiteral("proposal-footer")), nullptr);
}

} // namespace
} // namespace tolvik
