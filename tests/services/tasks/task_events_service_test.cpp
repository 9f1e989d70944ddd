#include "services/tasks/task_events_service.h"

#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>
#include <vector>

namespace tolvik {
namespace {

// The inbox as the gateway keeps it: handlers per user, removed by their removers.
struct TaskEventsFakeInbox
{
    std::map<int, std::pair<QString, TaskEventsService::InboxHandler>> handlers;
    std::vector<QString> listened;
    int removals = 0;
    int next = 0;

    TaskEventsService::InboxListen listen()
    {
        return [this](const QString& userId, TaskEventsService::InboxHandler handler) {
            const int id = next++;
            handlers[id] = {userId, std::move(handler)};
            listened.push_back(userId);
            return [this, id] {
                if (handlers.erase(id))
                    ++removals;
            };
        };
    }

    int handlersOf(const QString& userId) const
    {
        int count = 0;
        for (const auto& [id, entry] : handlers)
            count += entry.first == userId ? 1 : 0;
        return count;
    }

    void deliver(const QString& userId, const QString& type, const Json& data)
    {
        const auto copy = handlers;
        for (const auto& [id, entry] : copy) {
            if (entry.first == userId)
                entry.second(type, QStringLiteral("user"), data);
        }
    }
};

Json taskEventsChange(const QString& taskId)
{
    return Json{{"task_id", taskId}, {"action", "updated"}};
}

TEST(TaskEventsService, HandlerStaysUntilEveryHolderReleasedAndAReleaseCountsOnce)
{
    TaskEventsFakeInbox inbox;
    TaskEventsService service(inbox.listen());

    auto first = service.start(QStringLiteral("ada"));
    auto second = service.start(QStringLiteral("ada"));
    EXPECT_EQ(inbox.listened.size(), 1u) << "the second start for the same user listens again";
    EXPECT_EQ(service.holderCount(), 2);

    first();
    first(); // a second call of one release must not count as the other holder's
    EXPECT_EQ(inbox.handlersOf(QStringLiteral("ada")), 1);
    EXPECT_EQ(service.holderCount(), 1);

    second();
    EXPECT_EQ(inbox.handlersOf(QStringLiteral("ada")), 0);
    EXPECT_EQ(service.followedUserId(), std::nullopt);

    // Following again after the stop listens anew.
    auto third = service.start(QStringLiteral("ada"));
    EXPECT_EQ(inbox.handlersOf(QStringLiteral("ada")), 1);
    third();
}

TEST(TaskEventsService, StartForAnotherUserStopsTheFirstAndVoidsItsReleases)
{
    TaskEventsFakeInbox inbox;
    TaskEventsService service(inbox.listen());
    QSignalSpy events(&service, &TaskEventsService::taskChanged);

    auto adaRelease = service.start(QStringLiteral("ada"));
    auto adaOther = service.start(QStringLiteral("ada"));
    auto bobRelease = service.start(QStringLiteral("bob"));
    EXPECT_EQ(inbox.handlersOf(QStringLiteral("ada")), 0) << "the first inbox is stopped at once";
    EXPECT_EQ(inbox.handlersOf(QStringLiteral("bob")), 1);
    EXPECT_EQ(service.followedUserId(), QStringLiteral("bob"));
    EXPECT_EQ(service.holderCount(), 1);

    // Ada's releases belong to the earlier following: they must not release Bob's.
    adaRelease();
    adaOther();
    EXPECT_EQ(inbox.handlersOf(QStringLiteral("bob")), 1);
    EXPECT_EQ(service.holderCount(), 1);

    inbox.deliver(QStringLiteral("bob"), QStringLiteral("tasks.changed"), taskEventsChange(QStringLiteral("t1")));
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).value<TaskChangedEvent>().taskId, QStringLiteral("t1"));

    bobRelease();
    EXPECT_EQ(inbox.handlers.size(), 0u);
}

TEST(TaskEventsService, RepublishesOnlyWellFormedTaskChanges)
{
    TaskEventsFakeInbox inbox;
    TaskEventsService service(inbox.listen());
    QSignalSpy events(&service, &TaskEventsService::taskChanged);
    auto release = service.start(QStringLiteral("ada"));

    inbox.deliver(QStringLiteral("ada"), QStringLiteral("message.new"), taskEventsChange(QStringLiteral("t0")));
    inbox.deliver(QStringLiteral("ada"), QStringLiteral("tasks.changed"), Json{{"task_id", "t1"}});
    inbox.deliver(QStringLiteral("ada"), QStringLiteral("tasks.changed"), Json{{"task_id", ""}, {"action", "updated"}});
    inbox.deliver(QStringLiteral("ada"), QStringLiteral("tasks.changed"),
                  Json{{"task_id", "t2"}, {"action", "deleted"}, {"actor_id", "bob"}});
    ASSERT_EQ(events.count(), 1);
    const auto event = events.at(0).at(0).value<TaskChangedEvent>();
    EXPECT_EQ(event.taskId, QStringLiteral("t2"));
    EXPECT_EQ(event.action, QStringLiteral("deleted"));
    EXPECT_EQ(event.actorId, QStringLiteral("bob"));

    // After the last release nothing more arrives, yet the signal itself stays usable.
    release();
    inbox.deliver(QStringLiteral("ada"), QStringLiteral("tasks.changed"), taskEventsChange(QStringLiteral("t3")));
    EXPECT_EQ(events.count(), 1);
}

TEST(TaskEventsService, AReleaseOutlivingTheServiceDoesNothing)
{
    TaskEventsFakeInbox inbox;
    TaskEventsService::Remover release;
    {
        TaskEventsService service(inbox.listen());
        release = service.start(QStringLiteral("ada"));
    }
    EXPECT_EQ(inbox.handlers.size(), 0u) << "a destroyed service leaves a handler behind";
    release();
}

// Over a real session: the stand-in tells the creator's inbox, the session's feed republishes it,
// and another account's feed hears nothing of a task it cannot see.
TEST(TaskEventsServiceSession, ASessionsFeedHearsTheStandInsChangesOfItsOwnTasks)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob")));
    TaskEventsService& adaFeed = TaskEventsService::of(ada.session());
    EXPECT_EQ(&adaFeed, &TaskEventsService::of(ada.session())) << "one feed per session";
    TaskEventsService& bobFeed = TaskEventsService::of(bob.session());
    ASSERT_NE(&adaFeed, &bobFeed);
    QSignalSpy adaHeard(&adaFeed, &TaskEventsService::taskChanged);
    QSignalSpy bobHeard(&bobFeed, &TaskEventsService::taskChanged);
    auto adaRelease = adaFeed.start(ada.account().userId);
    auto bobRelease = bobFeed.start(bob.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] {
        return ada.session().gateway().isConnected() && bob.session().gateway().isConnected();
    }));

    TaskCreateRequest request;
    request.title = QStringLiteral("Write the launch notes");
    request.creatorId = ada.account().userId;
    const std::optional<Task> created = test::waitForTask(TaskService::of(ada.session()).createTask(request));
    ASSERT_TRUE(created);
    ASSERT_TRUE(test::pumpUntil([&] { return adaHeard.count() > 0; }));
    const auto event = adaHeard.at(0).at(0).value<TaskChangedEvent>();
    EXPECT_EQ(event.taskId, (*created)->id);
    EXPECT_EQ(event.action, QStringLiteral("created"));
    EXPECT_EQ(event.actorId, ada.account().userId);
    EXPECT_TRUE(event.updatedAt.has_value());
    EXPECT_EQ(bobHeard.count(), 0);
    adaRelease();
    bobRelease();
}

struct TaskChangedEventCase
{
    const char* name;
    const char* data;
    bool gives;
};

TEST(TaskChangedEvent, FromDataRefusesEntriesWithoutTaskIdOrAction)
{
    const std::vector<TaskChangedEventCase> cases = {
        {"no action", R"({"task_id":"t1"})", false},
        {"null action", R"({"task_id":"t1","action":null})", false},
        {"empty action", R"({"task_id":"t1","action":""})", false},
        {"no task id", R"({"action":"updated"})", false},
        {"empty task id", R"({"task_id":"","action":"updated"})", false},
        {"numeric task id", R"({"task_id":12,"action":"updated"})", false},
        {"action of another type", R"({"task_id":"t1","action":["updated"]})", false},
        {"not an object", R"(["t1","updated"])", false},
        {"minimal", R"({"task_id":"t1","action":"updated"})", true},
        {"foreign extra fields", R"({"task_id":"t1","action":"created","team_id":7,"x":{}})", true},
    };
    for (const auto& c : cases) {
        const std::optional<Json> data = parseJson(QByteArrayView(c.data));
        ASSERT_TRUE(data) << c.name;
        EXPECT_EQ(TaskChangedEvent::fromData(*data).has_value(), c.gives) << c.name;
    }
}

TEST(TaskChangedEvent, FromDataReadsEveryField)
{
    const Json full = {{"task_id", "t1"},
                       {"action", "updated"},
                       {"updated_at", "2026-03-01T10:00:00.250Z"},
                       {"parent_link_ids", Json::array({"p1", 42, nullptr, "p2"})},
                       {"team_id", "team-1"},
                       {"actor_id", "bob"}};
    const auto event = TaskChangedEvent::fromData(full);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->parentLinkIds, (QStringList{"p1", "42", "p2"}));
    ASSERT_TRUE(event->updatedAt);
    EXPECT_EQ(*event->updatedAt, Instant::fromMillis(1772359200250));
    EXPECT_EQ(event->teamId, QStringLiteral("team-1"));
    EXPECT_EQ(event->actorId, QStringLiteral("bob"));

    // Optional parts that are missing or malformed read as none, never refusing the event.
    const auto bare = TaskChangedEvent::fromData(
        Json{{"task_id", "t1"}, {"action", "updated"}, {"updated_at", "yesterday"}, {"parent_link_ids", "p1"}, {"team_id", 3}});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->parentLinkIds.isEmpty());
    EXPECT_EQ(bare->updatedAt, std::nullopt);
    EXPECT_EQ(bare->teamId, std::nullopt);
    EXPECT_EQ(bare->actorId, std::nullopt);
}

} // namespace
} // namespace tolvik
