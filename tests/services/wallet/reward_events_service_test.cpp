#include "services/wallet/reward_events_service.h"

#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

TEST(RewardEventsService, EachTimeChangeOfTheUsersInboxIsToldOnce)
{
    ChatInboxRouter router;
    router.start(QStringLiteral("u1"));
    RewardEventsService events(router);
    std::vector<TimeChanged> heard;
    QObject::connect(&events, &RewardEventsService::timeChanges, [&heard](const TimeChanged& change) { heard.push_back(change); });

    router.route(QStringLiteral("time.changed"), QStringLiteral("time"),
                 Json{{"task_ids", Json::array({"t1", 2, "t2"})}, {"kind", "stop"}, {"team_id", "team"}}, QStringLiteral("u1"));
    router.route(QStringLiteral("time.changed"), QStringLiteral("time"), Json::object(), QStringLiteral("u2"));
    router.route(QStringLiteral("calendar.changed"), QStringLiteral("calendar"), Json::object(), QStringLiteral("u1"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (TimeChanged{{QStringLiteral("t1"), QStringLiteral("t2")}, false, true}));
}

TEST(RewardEventsService, OwnTimeFollowsItsFlagElseTheOppositeOfReaderOnly)
{
    struct Case
    {
        Json data;
        bool readerOnly;
        bool ownTime;
    };
    const std::vector<Case> cases = {
        {Json{{"reader_only", true}}, true, false},
        {Json{{"reader_only", "true"}}, false, true},
        {Json{{"reader_only", true}, {"own_time", true}}, true, true},
        {Json{{"own_time", false}}, false, false},
        {Json{{"own_time", "no"}, {"reader_only", true}}, true, false},
    };
    for (const Case& c : cases) {
        InboxEvent event;
        event.kind = QStringLiteral("time.changed");
        event.data = c.data;
        const TimeChanged change = RewardEventsService::timeChangedOf(event);
        EXPECT_EQ(change.readerOnly, c.readerOnly) << c.data.dump();
        EXPECT_EQ(change.ownTime, c.ownTime) << c.data.dump();
    }
}

} // namespace
} // namespace tolvik
