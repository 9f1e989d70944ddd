#include "models/time_tracking/tracker_block_pieces.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TrackerBlockPieces, NeverTrackTargetsCollectIdsByNameAndKeepDomains)
{
    const std::vector<std::pair<std::optional<QString>, QString>> pairs = {
        {QStringLiteral("a"), QStringLiteral("Mail")}, {QStringLiteral("b"), QStringLiteral("Mail")},
        {QStringLiteral("a"), QStringLiteral("Mail")}, {std::nullopt, QStringLiteral("Notes")},
        {QStringLiteral("c"), QStringLiteral("Web")}};
    const auto targets = neverTrackTargets(pairs, {QStringLiteral("example.org")});
    const std::vector<TrackerNeverTarget> expected = {
        {QStringLiteral("a"), {QStringLiteral("a"), QStringLiteral("b")}, std::nullopt, QStringLiteral("Mail")},
        {QStringLiteral("c"), {QStringLiteral("c")}, std::nullopt, QStringLiteral("Web")},
        {std::nullopt, {}, QStringLiteral("example.org"), QStringLiteral("example.org")}};
    EXPECT_EQ(targets, expected);
}

TEST(TrackerBlockPieces, AppMoveKeysNameAnIdOrANameApart)
{
    TrackerApp withId;
    withId.appId = QStringLiteral("com.mail");
    withId.name = QStringLiteral("Mail");
    TrackerApp named;
    named.name = QStringLiteral("Mail");
    EXPECT_EQ(trackerAppMoveKey(withId), QStringLiteral("com.mail"));
    EXPECT_EQ(trackerAppMoveKey(named), QStringLiteral("app:Mail"));
    EXPECT_EQ(TrackerActionKey::deleting(trackerAppMoveKey(named)), QStringLiteral("del:app:Mail"));
    EXPECT_EQ(TrackerActionKey::deleteAgent(QStringLiteral("e1")), QStringLiteral("del:agent:e1"));
}

} // namespace
} // namespace tolvik
