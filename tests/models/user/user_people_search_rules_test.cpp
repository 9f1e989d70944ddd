#include "models/user/people_search_rules.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

User rulesUser(const char* id, std::optional<QString> kind = std::nullopt, std::optional<QString> standing = std::nullopt)
{
    User user;
    user.id = QString::fromLatin1(id);
    user.displayName = user.id;
    user.actorKind = std::move(kind);
    user.standing = std::move(standing);
    return user;
}

QStringList rulesIds(const QList<User>& users)
{
    QStringList ids;
    for (const User& user : users)
        ids.append(user.id);
    return ids;
}

TEST(PeopleSearchRules, VisibleRosterFiltersInOrder)
{
    const QList<User> users{rulesUser("m1", std::nullopt, QStringLiteral("member")), rulesUser("bot", QStringLiteral("agent")),
                            rulesUser("out", std::nullopt, QStringLiteral("outside")), rulesUser("m2")};
    // The defaults hide agents and keep outside people.
    EXPECT_EQ(rulesIds(visibleRoster(users)), (QStringList{"m1", "out", "m2"}));
    EXPECT_EQ(rulesIds(visibleRoster(users, {QStringLiteral("m2")}, true, false)), (QStringList{"m1", "bot"}));
}

TEST(PeopleSearchRules, PersonSearchDetailLine)
{
    struct Case
    {
        std::optional<QString> standing;
        std::optional<QString> workspace;
        std::optional<QString> detail;
        std::optional<QString> expected;
    };
    const QString acme = QStringLiteral("Acme");
    const QString mail = QStringLiteral("ana@x.io");
    const Case cases[] = {
        {QStringLiteral("outside"), acme, mail, QStringLiteral("Not in Acme · ana@x.io")},
        {QStringLiteral("member"), acme, mail, QStringLiteral("Acme · ana@x.io")},
        {QStringLiteral("member"), acme, QString(), acme},                       // empty detail counts as none
        {QStringLiteral("outside"), acme, std::nullopt, QStringLiteral("Not in Acme")},
        {QStringLiteral("outside"), std::nullopt, mail, mail},                   // no workspace name
        {std::nullopt, acme, mail, mail},                                        // no standing
        {std::nullopt, std::nullopt, QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(personSearchDetail(c.standing, c.workspace, c.detail), c.expected) << c.expected.value_or("-").toStdString();
}

TEST(PeopleSearchRules, RosterRowRoundTripsThroughUserFromJson)
{
    User seat = rulesUser("seat", QStringLiteral("agent"));
    seat.isPurposeBuilt = true;
    seat.email = QStringLiteral("seat@x.io");
    const User assistant = rulesUser("assistant", QStringLiteral("agent"));
    User noName = rulesUser("p1");
    noName.displayName.clear();
    noName.email = QStringLiteral("pat@x.io");

    const Json seatRow = rosterRowToJson(seat);
    EXPECT_EQ(seatRow.value("is_default", true), false);
    EXPECT_TRUE(User::fromJson(seatRow).sameFields(seat));
    EXPECT_FALSE(rosterRowToJson(assistant).contains("is_default")); // the default assistant is no seat
    EXPECT_FALSE(User::fromJson(rosterRowToJson(assistant)).isPurposeBuilt);
    // A missing name falls back to the e-mail address when read back.
    EXPECT_EQ(User::fromJson(rosterRowToJson(noName)).displayName, QStringLiteral("pat"));
}

} // namespace
} // namespace tolvik
