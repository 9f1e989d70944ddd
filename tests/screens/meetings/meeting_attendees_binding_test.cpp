#include "screens/meetings/meeting_attendees_binding.h"

#include "providers/meetings/address_links_notifier.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CalendarPerson bindingGuest(const QString& email)
{
    CalendarPerson person;
    person.email = email;
    person.name = email;
    return person;
}

TEST(MeetingAttendeesBindingTest, GuestsShowTheirLinkedIdentityWhileLinkingIsOnAndTheirOwnOtherwise)
{
    AddressLinksState links;
    links.identities.insert(QStringLiteral("ann@x.io"), AddressIdentity{true, QStringLiteral("u-ann"), QStringLiteral("Ann Lee")});
    links.pending.insert(QStringLiteral("ann@x.io"));
    links.errors.insert(QStringLiteral("bo@x.io"), QStringLiteral("Couldn't link. Try again."));
    const QList<CalendarPerson> guests{bindingGuest(QStringLiteral("Ann@X.io")), bindingGuest(QStringLiteral("bo@x.io")),
                                       CalendarPerson{}};

    const QList<CalendarGuestEntry> on = calendarGuestEntries(guests, links, true, QStringLiteral("m1"), Instant());
    ASSERT_EQ(on.size(), 3);
    EXPECT_EQ(on[0].person.name, QStringLiteral("Ann Lee"));
    EXPECT_EQ(on[0].person.memberId, QStringLiteral("u-ann"));
    EXPECT_TRUE(on[0].busy);
    EXPECT_EQ(on[1].error, QStringLiteral("Couldn't link. Try again."));
    EXPECT_FALSE(on[2].linkable) << "no address, nothing to link";

    const QList<CalendarGuestEntry> off = calendarGuestEntries(guests, links, false, QStringLiteral("m1"), Instant());
    EXPECT_EQ(off[0].person.name, QStringLiteral("Ann@X.io"));
    EXPECT_FALSE(off[0].busy);
    EXPECT_FALSE(off[1].error.has_value());

    // A freshly linked guest offers Unlink, no longer Link.
    MeetingAttendeesData data;
    data.calendarGuests = {on[0]};
    data.calendarGuests[0].busy = false;
    MeetingAttendeesList list;
    list.setData(data);
    EXPECT_NE(list.findChild<AppButton*>(QStringLiteral("address-unlink-ann@x.io")), nullptr);
    EXPECT_EQ(list.findChild<AppButton*>(QStringLiteral("address-link-ann@x.io")), nullptr);
}

} // namespace
} // namespace tolvik
