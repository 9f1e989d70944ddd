#include "models/meeting_capture/call_services.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

struct MeetingKeyCase
{
    const char* link;
    std::optional<QString> key;
};

TEST(CallServicesTest, MeetingKeysFollowEachAppsRule)
{
    const MeetingKeyCase cases[] = {
        {"https://meet.google.com/abc-defg-hij", QStringLiteral("meet:abc-defg-hij")},
        {"https://meet.google.com/u/1/abc-defg-hij", QStringLiteral("meet:abc-defg-hij")},
        {"https://meet.google.com/ABC-DEFG-HIJ?authuser=2", QStringLiteral("meet:abc-defg-hij")},
        {"https://meet.google.com/lookup/abc-defg-hij", QStringLiteral("meet:abc-defg-hij")},
        // A code followed by more letters is not a code.
        {"https://meet.google.com/abc-defg-hijk", QStringLiteral("meet.google.com/abc-defg-hijk")},
        {"https://meet.google.com/landing", QStringLiteral("meet.google.com/landing")},
        {"https://zoom.us/wc/123456789", QStringLiteral("zoom:123456789")},
        {"https://acme.zoom.us/j/123456789?pwd=x", QStringLiteral("zoom:123456789")},
        {"https://agency.zoomgov.com/s/42", QStringLiteral("zoom:42")},
        {"https://zoom.us/my/room", QStringLiteral("zoom.us/my/room")},
        // Not a subdomain of Zoom's host.
        {"https://notzoom.us/j/1", QStringLiteral("notzoom.us/j/1")},
        {"https://WWW.Example.com/room//", QStringLiteral("example.com/room")},
        {"  https://example.com/room  ", QStringLiteral("example.com/room")},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"not a link", std::nullopt},
        {"mailto:ada@example.com", std::nullopt},
    };
    for (const MeetingKeyCase& c : cases)
        EXPECT_EQ(CallServices::meetingKey(QString::fromUtf8(c.link)), c.key) << c.link;
}

TEST(CallServicesTest, SameMeetingComparesKeys)
{
    EXPECT_TRUE(CallServices::sameMeeting(QStringLiteral("https://meet.google.com/u/1/abc-defg-hij"),
                                          QStringLiteral("https://meet.google.com/abc-defg-hij?hs=1")));
    EXPECT_TRUE(CallServices::sameMeeting(QStringLiteral("https://acme.zoom.us/j/987"),
                                          QStringLiteral("https://zoom.us/wc/987/join")));
    EXPECT_TRUE(CallServices::sameMeeting(QStringLiteral("https://www.whereby.com/team/"),
                                          QStringLiteral("https://whereby.com/team")));
    EXPECT_FALSE(CallServices::sameMeeting(QStringLiteral("https://zoom.us/j/1"), QStringLiteral("https://zoom.us/j/2")));
    // Two links without a key are not the same meeting.
    EXPECT_FALSE(CallServices::sameMeeting(QString(), QString()));
}

TEST(CallServicesTest, BuiltInListKeepsItsOrderAndOnlySlackJoinsInTheBrowser)
{
    const QList<CallService>& list = CallServices::builtIn();
    QStringList ids;
    for (const CallService& service : list)
        ids.append(service.id);
    EXPECT_EQ(ids, (QStringList{"google_meet", "zoom", "teams", "webex", "slack", "whereby", "around", "gather",
                                "discord", "chime", "bluejeans", "whatsapp_web"}));
    EXPECT_TRUE(list[1].tabPatterns.contains(QStringLiteral("zoom.us/wc/")));
    EXPECT_TRUE(list[1].tabPatterns.contains(QStringLiteral("zoomgov.com/j/")));
    EXPECT_FALSE(list[1].tabPatterns.contains(QStringLiteral("zoomgov.com/s/")));

    const char* const nothing[] = {
        "http://app.slack.com/huddle/T1/C2", // plain http
        "https://app.slack.com/client/T1/C2",
        "https://meet.google.com/abc-defg-hij",
        "https://zoom.us/j/1",
        "https://slack.com.evil.example/huddle/T1",
        "garbage",
    };
    for (const char* link : nothing)
        EXPECT_FALSE(CallServices::browserJoinService(QString::fromUtf8(link), list)) << link;
    const std::optional<CallService> slack =
        CallServices::browserJoinService(QStringLiteral(" https://App.Slack.com/huddle/T1/C2 "), list);
    ASSERT_TRUE(slack);
    EXPECT_EQ(slack->id, QStringLiteral("slack"));
}

TEST(CallServicesTest, BackendListReadsLenientlyAndFallsBackWhenNothingReads)
{
    const Json answer = Json::parse(R"({"services": [
        {"id": "x", "name": "X", "join_domains": ["x.example", 3], "join_paths": "nope",
         "join_in_browser": 1, "tab_patterns": ["x.example/r/"], "title_patterns": null},
        {"id": "y", "name": "Y", "join_in_browser": true},
        {"id": "z"}, {"name": "W"}, 7, {"id": 1, "name": "V"}
    ]})");
    const std::optional<QList<CallService>> list = CallServices::fromJson(answer);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ((*list)[0].joinDomains, QStringList{QStringLiteral("x.example")});
    EXPECT_TRUE((*list)[0].joinPaths.isEmpty());
    EXPECT_FALSE((*list)[0].joinInBrowser);
    EXPECT_TRUE((*list)[0].titlePatterns.isEmpty());
    EXPECT_TRUE((*list)[1].joinInBrowser);
    EXPECT_EQ((*list)[0].toHostJson(),
              Json::parse(R"({"id":"x","name":"X","tabPatterns":["x.example/r/"],"titlePatterns":[]})"));

    const char* const unusable[] = {R"({"services": []})", R"({"services": [{"id": "a"}, {"name": "b"}]})",
                                    R"({"services": {}})", R"([])", R"({})"};
    for (const char* text : unusable)
        EXPECT_FALSE(CallServices::fromJson(Json::parse(text))) << text;
}

} // namespace

} // namespace tolvik
