// Whether the tracker runs, and what the product's own window shows.
#include "services/desktop_tracker/tracker_run_decision.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TrackerRunDecisionTest, OnlyAnExactTrueTrackAndAReviewRunTheTracker)
{
    const std::optional<QString> user = QStringLiteral("u1");
    struct Case
    {
        const char* settings;
        std::optional<QString> user;
        bool allowed;
        bool paused;
        TrackerRunDecision decision;
    };
    const Case cases[] = {
        {R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})", user, true, false, {true, true, true, true}},
        {R"({"track":"true","reviewedAt":"2026-03-02T10:00:00Z"})", user, true, false, {true, false, true, false}},
        {R"({"track":true})", user, true, false, {true, true, false, false}},
        {R"({"track":true,"reviewedAt":7})", user, true, false, {true, true, false, false}},
        {R"({"track":true,"reviewedAt":"x"})", user, true, true, {true, true, true, false}},
        {R"({"track":true,"reviewedAt":"x"})", user, false, false, {false, true, true, false}},
        {R"({"track":true,"reviewedAt":"x"})", std::nullopt, true, false, {false, true, true, false}},
        {R"([true])", user, true, false, {true, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackerRunDecision(c.user, c.allowed, Json::parse(c.settings), c.paused), c.decision) << c.settings;
}

TEST(TrackerRunDecisionTest, FocusFromTheRoutePath)
{
    EXPECT_EQ(tolvikFocusOf(QStringLiteral("/tasks/t1")), (TrackerTolvikFocus{std::nullopt, QStringLiteral("t1")}));
    EXPECT_EQ(tolvikFocusOf(QStringLiteral("//tasks//t1/comments")), (TrackerTolvikFocus{std::nullopt, QStringLiteral("t1")}));
    EXPECT_EQ(tolvikFocusOf(QStringLiteral("/chats/r1")), (TrackerTolvikFocus{QStringLiteral("r1"), std::nullopt}));
    for (const char* path : {"/tasks/templates", "/tasks/boards/x", "/tasks", "/", "/calendar/2026"})
        EXPECT_EQ(tolvikFocusOf(QString::fromLatin1(path)), TrackerTolvikFocus{}) << path;
}

} // namespace
} // namespace tolvik
