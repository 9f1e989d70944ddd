#include "models/user/presence_line_text.h"

#include "models/user/chosen_status.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kNow = Instant::fromSeconds(1714557600);

UserPresence presenceLineOffline(Instant lastSeen)
{
    UserPresence presence;
    presence.userId = presence.key = QStringLiteral("u1");
    presence.status = UserStatus::offline;
    presence.lastSeen = lastSeen;
    return presence;
}

TEST(PresenceLineTextTest, LastSeenIsWrittenInWholeTruncatedUnits)
{
    const std::vector<std::pair<qint64, QString>> cases{
        {0, QStringLiteral("last seen just now")},
        {59, QStringLiteral("last seen just now")},
        {-600, QStringLiteral("last seen just now")}, // in the future
        {90, QStringLiteral("last seen 1m ago")},
        {59 * 60 + 59, QStringLiteral("last seen 59m ago")},
        {60 * 60, QStringLiteral("last seen 1h ago")},
        {23 * 3600 + 59 * 60, QStringLiteral("last seen 23h ago")},
        {24 * 3600, QStringLiteral("last seen 1d ago")},
        {47 * 3600, QStringLiteral("last seen 1d ago")},
        {48 * 3600, QStringLiteral("last seen 2d ago")},
    };
    for (const auto& [secondsAgo, text] : cases)
        EXPECT_EQ(presenceLine(presenceLineOffline(kNow.plusMicros(-secondsAgo * 1'000'000)), std::nullopt, kNow), text)
            << secondsAgo;
}

TEST(PresenceLineTextTest, AnEpochLastSeenFallsBackAndOtherwiseReadsOffline)
{
    const Instant fallback = kNow.plusMicros(-5LL * 60 * 1'000'000);
    EXPECT_EQ(presenceLine(std::nullopt, std::nullopt, kNow), QStringLiteral("offline"));
    EXPECT_EQ(presenceLine(presenceLineOffline(Instant()), std::nullopt, kNow), QStringLiteral("offline"));
    EXPECT_EQ(presenceLine(presenceLineOffline(Instant()), fallback, kNow), QStringLiteral("last seen 5m ago"));
    EXPECT_EQ(presenceLine(std::nullopt, fallback, kNow), QStringLiteral("last seen 5m ago"));
    // A known time wins over the fallback.
    EXPECT_EQ(presenceLine(presenceLineOffline(kNow.plusMicros(-7200LL * 1'000'000)), fallback, kNow),
              QStringLiteral("last seen 2h ago"));
}

TEST(PresenceLineTextTest, StatusesReadInWordsAndColours)
{
    struct Case
    {
        UserStatus status;
        QString text;
        quint32 argb;
    };
    const std::vector<Case> cases{
        {UserStatus::busy, QStringLiteral("busy"), 0xFFFF9F0A},
        {UserStatus::dnd, QStringLiteral("do not disturb"), 0xFFFF453A},
        {UserStatus::inMeeting, QStringLiteral("in a meeting"), 0xFF5E5CE6},
        {UserStatus::online, QStringLiteral("online"), 0xFF30D158},
        {UserStatus::inCall, QStringLiteral("in a call"), 0xFFBF5AF2},
        {UserStatus::away, QStringLiteral("away"), 0xFFFFD60A},
    };
    // From a report: a chosen status wins over the call.
    const UserPresence dnd =
        presenceFromReport(QStringLiteral("u1"), Json{{"online", true}, {"chosen_status", "DND"}, {"in_call", true}}, kNow);
    EXPECT_EQ(presenceLine(dnd, std::nullopt, kNow), QStringLiteral("do not disturb"));
    EXPECT_EQ(userStatusColor(dnd.status).rgba(), 0xFFFF453A);
    for (const Case& c : cases) {
        UserPresence presence;
        presence.status = c.status;
        EXPECT_EQ(presenceLine(presence, std::nullopt, kNow), c.text);
        EXPECT_EQ(userStatusColor(c.status).rgba(), c.argb) << c.text.toStdString();
    }
}

} // namespace
} // namespace tolvik
