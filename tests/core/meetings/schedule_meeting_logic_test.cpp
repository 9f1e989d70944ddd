#include "core/meetings/schedule_meeting_logic.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

InvitePerson invitee(const char* id, const char* name, const char* email = nullptr)
{
    InvitePerson p;
    p.userId = QLatin1String(id);
    p.name = QLatin1String(name);
    if (email)
        p.email = QLatin1String(email);
    return p;
}

QStringList suggestionLabels(const QList<InviteSuggestion>& lines)
{
    QStringList out;
    for (const InviteSuggestion& line : lines) {
        switch (line.kind) {
        case InviteSuggestion::Kind::person:
            out.append((line.fromTeam ? QStringLiteral("team:") : QStringLiteral("found:")) + line.person.userId);
            break;
        case InviteSuggestion::Kind::email:
            out.append(QStringLiteral("email:") + line.text);
            break;
        case InviteSuggestion::Kind::note:
            out.append(QStringLiteral("note:") + line.text);
            break;
        }
    }
    return out;
}

TEST(InviteEmail, TopLevelPartSpacesAndAtSigns)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"ana@x.io", true},
        {"  Ana@X.IO  ", true}, // surrounding spaces and capitals do not matter
        {"ana@x.c", false},     // one-letter top-level part
        {"ana@x.c0m", false},   // non-letter in the top-level part
        {"ana@x.co-", false},
        {"an a@x.io", false},   // inner space
        {"ana@@x.io", false},   // two at signs
        {"ana@b@x.io", false},
        {"ana@x", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInviteEmail(QLatin1String(c.text)), c.expected) << c.text;
}

TEST(InviteSuggestions, GroupThenFoundThenOneAddressLine)
{
    const QList<InvitePerson> group = {invitee("me", "Me"), invitee("u1", "Ana Lima"), invitee("u2", "Bo Chen"),
                                       invitee("u3", "Cy Dorn")};
    // u2 is found by the search (with an address); x1 is someone outside the group.
    const QList<InvitePerson> found = {invitee("x1", "Anya Park", "anya@park.io"),
                                       invitee("u2", "Bo Chen", "bo@chen.io"), invitee("me", "Me", "me@tolvik.io")};
    const QSet<QString> excluded = {QStringLiteral("me"), QStringLiteral("u3")};
    const QString me = QStringLiteral("me");

    struct Case
    {
        const char* query;
        QStringList invitedEmails;
        QStringList labels;
    };
    const Case cases[] = {
        // Empty query: every group person not excluded, nobody found, no address line.
        {"", {}, {"team:u1", "team:u2"}},
        // Capitals match like lower case; u2 stays in the group because the search found it.
        {" ANA ", {}, {"team:u1", "team:u2", "found:x1"}},
        {"ANYA@PARK.IO", {}, {"team:u2", "found:x1"}},
        // A new address is offered lower-cased; one already invited adds nothing.
        {"New@Mail.COM", {}, {"team:u2", "found:x1", "email:new@mail.com"}},
        {"new@mail.com", {"new@mail.com"}, {"team:u2", "found:x1"}},
        // The viewer's own address, and an excluded person's address, give notes.
        {"me@tolvik.io", {}, {"team:u2", "found:x1", "note:That's you"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suggestionLabels(inviteSuggestions(excluded, c.invitedEmails, found, QLatin1String(c.query), group, me)),
                  c.labels)
            << c.query;
    }

    const QSet<QString> boInvited = {QStringLiteral("u2")};
    const QList<InviteSuggestion> noted =
        inviteSuggestions(boInvited, {}, found, QStringLiteral("bo@chen.io"), group, me);
    EXPECT_EQ(suggestionLabels(noted).last(), QStringLiteral("note:Bo Chen is already invited"));

    // A group person shown through the search carries the search's details.
    const QList<InviteSuggestion> lines = inviteSuggestions(excluded, {}, found, QStringLiteral("x"), group, me);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0].person.email, std::optional<QString>(QStringLiteral("bo@chen.io")));
}

TEST(InviteSuggestions, TeamHeaderAndTypedAddressOnSubmit)
{
    const QList<InvitePerson> others = {invitee("o1", "Other")};
    const QList<InvitePerson> mine = {invitee("m1", "Mine")};
    EXPECT_EQ(resolveInviteTeam(others, {}, QStringLiteral("Acme")), (InviteTeam{QStringLiteral("People in your teams"), others}));
    EXPECT_EQ(resolveInviteTeam(others, mine, QStringLiteral("Acme")), (InviteTeam{QStringLiteral("Your team · Acme"), mine}));
    EXPECT_EQ(resolveInviteTeam(others, mine, QString()).header, QStringLiteral("Your team"));

    const QStringList invited = {QStringLiteral("a@b.io")};
    const QList<InviteSuggestion> typed = inviteSuggestions({}, invited, {}, QStringLiteral("c@d.io"), {});
    EXPECT_EQ(emailsWithTyped(invited, typed), (QStringList{QStringLiteral("a@b.io"), QStringLiteral("c@d.io")}));
    EXPECT_EQ(emailsWithTyped(invited, {}), invited);
}

TEST(MeetingParticipants, MergeKeepsFirstPlaceAndAnswersNoneWhenEmpty)
{
    EXPECT_EQ(mergeParticipantIds(std::nullopt, {}), std::nullopt);
    EXPECT_EQ(mergeParticipantIds(QStringList{}, {}), std::nullopt);
    EXPECT_EQ(mergeParticipantIds(QStringList{QStringLiteral("b"), QStringLiteral("a")},
                                  {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("c")}),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));

    EXPECT_EQ(defaultMeetingTitle(std::nullopt), QStringLiteral("Meeting"));
    EXPECT_EQ(defaultMeetingTitle(QStringLiteral("   ")), QStringLiteral("Meeting"));
    EXPECT_EQ(defaultMeetingTitle(QStringLiteral(" Design ")), QStringLiteral("Design"));
}

} // namespace
} // namespace tolvik
