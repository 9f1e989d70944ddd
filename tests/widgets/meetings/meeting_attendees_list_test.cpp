#include "widgets/meetings/meeting_attendees_list.h"

#include "widgets/ui/controls/app_button.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList attendeeIdsOf(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QStringLiteral("u%1").arg(i);
    return ids;
}

QString labelOf(const QWidget& root, const QString& name)
{
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

CalendarPerson guestWith(const QString& email, std::optional<QString> userId = std::nullopt, bool linked = false)
{
    CalendarPerson person;
    person.email = email;
    person.name = email;
    person.userId = std::move(userId);
    person.linked = linked;
    return person;
}

TEST(MeetingAttendeesListTest, AttendeesAndGuestsBeyondTheirLimitsAreCountedInTheirOwnWords)
{
    struct Case
    {
        int attendees;
        int guests;
        QString more;
        QString moreGuests;
        int rows;
    };
    const QList<Case> cases{
        {5, 10, QString(), QString(), 15},
        {6, 0, QStringLiteral("and 1 more member"), QString(), 5},
        {7, 0, QStringLiteral("and 2 more members"), QString(), 5},
        {0, 11, QString(), QStringLiteral("and 1 more guests"), 10},
    };
    for (const Case& c : cases) {
        MeetingAttendeesData data;
        data.attendeeIds = attendeeIdsOf(c.attendees);
        for (int i = 0; i < c.guests; ++i)
            data.calendarGuests.append(CalendarGuestEntry{guestWith(QStringLiteral("g%1@x.io").arg(i))});
        MeetingAttendeesList list;
        list.setData(data);
        EXPECT_EQ(labelOf(list, QStringLiteral("attendees-more")), c.more);
        EXPECT_EQ(labelOf(list, QStringLiteral("attendees-more-guests")), c.moreGuests);
        EXPECT_EQ(list.findChildren<MeetingAttendeeRow*>().size(), c.rows) << c.attendees << "/" << c.guests;
    }
}

TEST(MeetingAttendeesListTest, TheViewerReadsYouTheHostIsLabelledAndAStrangerIsAMember)
{
    MeetingAttendeesData data;
    data.attendeeIds = {QStringLiteral("u-me"), QStringLiteral("u-host"), QStringLiteral("u-ghost"), QStringLiteral("u-mail")};
    data.viewerId = QStringLiteral("u-me");
    data.hostId = QStringLiteral("u-host");
    ChatParticipant me;
    me.id = QStringLiteral("u-me");
    me.name = QStringLiteral("Ada Lovelace");
    ChatParticipant host;
    host.id = QStringLiteral("u-host");
    host.name = QStringLiteral("Grace");
    data.roomParticipants = {me, host};
    User mail;
    mail.id = QStringLiteral("u-mail");
    mail.email = QStringLiteral("Lin@X.io");
    mail.displayName = QStringLiteral(" ");
    data.users.insert(mail.id, mail);
    data.invites.insert(QStringLiteral("u-host"), MeetingInvite{InviteState::sent, std::nullopt});
    data.invites.insert(QStringLiteral("lin@x.io"), MeetingInvite{InviteState::bounced, std::nullopt});
    MeetingAttendeesList list;
    list.setData(data);
    auto nameOf = [&list](const QString& id) {
        QWidget* row = list.findChild<QWidget*>(QStringLiteral("attendee-row:") + id);
        return row ? labelOf(*row, QStringLiteral("attendee-name")) : QString();
    };
    auto trailingOf = [&list](const QString& id) {
        auto* row = list.findChild<MeetingAttendeeRow*>(QStringLiteral("attendee-row:") + id);
        return row ? row->labelText() : QStringLiteral("<no row>");
    };
    EXPECT_EQ(nameOf(QStringLiteral("u-me")), QStringLiteral("You"));
    EXPECT_EQ(nameOf(QStringLiteral("u-ghost")), QStringLiteral("Member"));
    EXPECT_EQ(nameOf(QStringLiteral("u-mail")), QStringLiteral("Lin@X.io"));
    EXPECT_EQ(trailingOf(QStringLiteral("u-host")), QStringLiteral("Host · Invite sent"));
    // The invitation is found by the cached user's address in lower case.
    EXPECT_EQ(trailingOf(QStringLiteral("u-mail")), QStringLiteral("Bounced"));
    EXPECT_EQ(trailingOf(QStringLiteral("u-me")), QString());
}

TEST(MeetingAttendeesListTest, DeliveryAndGuestLabelsFollowTheirTables)
{
    struct Case
    {
        std::optional<MeetingInvite> invite;
        bool host;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, QStringLiteral("Host")},
        {MeetingInvite{InviteState::queued, std::nullopt}, false, QStringLiteral("Sending…")},
        {MeetingInvite{InviteState::queued, QStringLiteral("mailbox full")}, false, QStringLiteral("Retrying")},
        {MeetingInvite{InviteState::sent, std::nullopt}, true, QStringLiteral("Host · Invite sent")},
        {MeetingInvite{InviteState::bounced, std::nullopt}, false, QStringLiteral("Bounced")},
        {MeetingInvite{InviteState::failed, std::nullopt}, false, QStringLiteral("Not sent")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingAttendeesList::trailingLabel(c.invite, c.host), c.expected);

    CalendarPerson organizer = guestWith(QStringLiteral("o@x.io"));
    organizer.organizer = true;
    organizer.response = QStringLiteral("yes");
    EXPECT_EQ(MeetingAttendeesList::guestLabel(organizer), QStringLiteral("Organizer · Going"));
    CalendarPerson silent = guestWith(QStringLiteral("s@x.io"));
    EXPECT_EQ(MeetingAttendeesList::guestLabel(silent), std::nullopt);
    silent.response = QStringLiteral("no");
    EXPECT_EQ(MeetingAttendeesList::guestLabel(silent), QStringLiteral("Not going"));
}

TEST(MeetingAttendeesListTest, AQueuedInviteWithAReasonTogglesTheReasonUnderItsRow)
{
    MeetingAttendeesData data;
    data.attendeeIds = {QStringLiteral("u1")};
    data.invites.insert(QStringLiteral("u1"), MeetingInvite{InviteState::queued, QStringLiteral("Mailbox full")});
    data.invitedEmails = {QStringLiteral("Pat@Outside.io")};
    data.invites.insert(QStringLiteral("pat@outside.io"), MeetingInvite{InviteState::failed, QStringLiteral("Rejected")});
    MeetingAttendeesList list;
    list.setData(data);
    auto* row = list.findChild<MeetingAttendeeRow*>(QStringLiteral("attendee-row:u1"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->labelText(), QStringLiteral("Retrying"));
    auto* label = row->findChild<QLabel*>(QStringLiteral("attendee-label"));
    auto* why = row->findChild<QLabel*>(QStringLiteral("attendee-why"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(label->accessibleDescription(), QStringLiteral("Show why"));
    EXPECT_TRUE(why->isHidden());
    row->toggleWhy();
    EXPECT_FALSE(why->isHidden());
    EXPECT_EQ(why->text(), QStringLiteral("Mailbox full"));
    EXPECT_EQ(label->accessibleDescription(), QStringLiteral("Hide why"));
    row->toggleWhy();
    EXPECT_TRUE(why->isHidden());
    // An e-mail invitee stored in another case still finds its invitation.
    auto* email = list.findChild<MeetingAttendeeRow*>(QStringLiteral("attendee-email:Pat@Outside.io"));
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->labelText(), QStringLiteral("Guest · Not sent"));
    // A reason without a label has nothing to tap.
    MeetingAttendeeRow bare(new QWidget, std::nullopt, MeetingInvite{InviteState::queued, QStringLiteral("x")});
    EXPECT_FALSE(bare.canShowWhy());
}

TEST(MeetingAttendeesListTest, AGuestWithoutAUserIdOffersLinkingAndALinkedOneUnlinking)
{
    MeetingAttendeesData data;
    data.calendarGuests = {
        CalendarGuestEntry{guestWith(QStringLiteral("New@x.io")), true},
        CalendarGuestEntry{guestWith(QStringLiteral("known@x.io"), QStringLiteral("u-k")), true},
        CalendarGuestEntry{guestWith(QStringLiteral("linked@x.io"), QStringLiteral("u-l"), true), true, true,
                           QStringLiteral("Couldn't unlink. Try again.")},
        CalendarGuestEntry{guestWith(QStringLiteral("off@x.io")), false, false, QStringLiteral("stale")},
    };
    MeetingAttendeesList list;
    list.setData(data);
    QList<CalendarPerson> links;
    int unlinks = 0;
    QObject::connect(&list, &MeetingAttendeesList::linkRequested, &list, [&links](const CalendarPerson& person) { links.append(person); });
    QObject::connect(&list, &MeetingAttendeesList::unlinkRequested, &list, [&unlinks](const CalendarPerson&) { ++unlinks; });
    auto* link = list.findChild<AppButton*>(QStringLiteral("address-link-new@x.io"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->accessibleName(), QStringLiteral("Link to a person"));
    Q_EMIT link->tapped();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().email, QStringLiteral("New@x.io"));
    // Known and not linked: no button.
    EXPECT_EQ(list.findChild<AppButton*>(QStringLiteral("address-link-known@x.io")), nullptr);
    EXPECT_EQ(list.findChild<AppButton*>(QStringLiteral("address-unlink-known@x.io")), nullptr);
    auto* unlink = list.findChild<AppButton*>(QStringLiteral("address-unlink-linked@x.io"));
    ASSERT_NE(unlink, nullptr);
    EXPECT_FALSE(unlink->isEnabled()) << "busy while its write is in flight";
    QWidget* linkedRow = list.findChild<QWidget*>(QStringLiteral("attendee-guest:linked@x.io"));
    ASSERT_NE(linkedRow, nullptr);
    EXPECT_EQ(labelOf(*linkedRow, QStringLiteral("attendee-error")), QStringLiteral("Couldn't unlink. Try again."));
    // With linking off: no action and no error line.
    QWidget* offRow = list.findChild<QWidget*>(QStringLiteral("attendee-guest:off@x.io"));
    ASSERT_NE(offRow, nullptr);
    EXPECT_EQ(offRow->findChild<AppButton*>(), nullptr);
    EXPECT_EQ(offRow->findChild<QLabel*>(QStringLiteral("attendee-error")), nullptr);
    EXPECT_EQ(unlinks, 0);
    Q_EMIT unlink->tapped();
    EXPECT_EQ(unlinks, 1);
}

} // namespace
} // namespace tolvik
