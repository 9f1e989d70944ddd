#include "providers/tasks/links/task_chat_links_provider.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList taskChatLinksTestPairs(const QList<TaskChatLink>& links)
{
    QStringList pairs;
    for (const TaskChatLink& link : links)
        pairs.append(link.taskId + QLatin1Char('/') + link.chatRoomId);
    return pairs;
}

// Ada is signed in to the window; t1, t2 and t3 are hers, and the room `r1` of her workspace is
// linked to t1 as a call, `r2` to t2.
class TaskChatLinksTest : public ::testing::Test
{
protected:
    TaskChatLinksTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        const QString acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        for (const char* id : {"t1", "t2", "t3"})
            devbackend::standInPutTask(store(), Json{{"id", id}, {"title", id}, {"created_by", me.toStdString()}});
        r1 = backend()->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), acme, me, {me});
        r2 = backend()->createRoom(QStringLiteral("group"), QStringLiteral("Docs"), acme, me, {me});
        store().putTaskChatLink(Json{{"task_id", "t1"}, {"chat_room_id", r1.toStdString()}, {"role", "related"},
                                     {"created_by", "someone"}, {"created_at", "2026-01-01T10:00:00Z"},
                                     {"source", "link"}, {"kind", "call"}});
        store().putTaskChatLink(Json{{"task_id", "t2"}, {"chat_room_id", r2.toStdString()}, {"role", "related"},
                                     {"source", "link"}});
        backend()->clearRequestLog();
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    TaskChatLinks& loaded(const TaskIds& ids)
    {
        TaskChatLinks& links = window.state().read(taskChatLinksProvider(ids));
        EXPECT_TRUE(test::pumpUntil([&] { return !links.state().isLoading; }));
        return links;
    }
    void refuse(const QByteArray& method, const QString& path, int status, const Json& body)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
        backend()->overrideRoute(method, path, answer);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString r1;
    QString r2;
};

TEST_F(TaskChatLinksTest, ReadsItsTasksLinksOncePerSetAndKeepsThemWhenAReadFails)
{
    TaskChatLinks& links = loaded(TaskIds{"t2", "t1", "t2"});
    EXPECT_EQ(taskChatLinksTestPairs(links.state().links), (QStringList{"t1/" + r1, "t2/" + r2}));
    EXPECT_EQ(links.state().links.first().kind, QStringLiteral("call"));
    EXPECT_EQ(&window.state().read(taskChatLinksProvider(TaskIds{"t1", "t2"})), &links)
        << "the same set in another order is the same holder";

    TaskChatLinks& none = window.state().read(taskChatLinksProvider(TaskIds()));
    EXPECT_FALSE(none.state().isLoading);
    EXPECT_TRUE(none.state().links.isEmpty());

    refuse("GET", QStringLiteral("/api/v1/tasks/chat-links"), 500, Json{{"detail", "down"}});
    test::waitForTask(links.build());
    EXPECT_EQ(taskChatLinksTestPairs(links.state().links), (QStringList{"t1/" + r1, "t2/" + r2}))
        << "a failed read keeps what is shown";

    refuse("GET", QStringLiteral("/api/v1/tasks/chat-links"), 500, Json{{"detail", "down"}});
    TaskChatLinks& fresh = loaded(TaskIds{"t3"});
    EXPECT_TRUE(fresh.state().links.isEmpty());
    EXPECT_EQ(backend()->requestsTo(QStringLiteral("/api/v1/tasks/chat-links"), "GET").size(), 3)
        << "three reads of sets with ids; the empty set asked for nothing";
}

TEST_F(TaskChatLinksTest, AMoveShowsAtOnceThenTakesTheServersLinkWithTheMovedKind)
{
    TaskChatLinks& links = loaded(TaskIds{"t1", "t2"});
    QCoro::Task<std::optional<QString>> moving = links.move("t1", "t2", r1);
    // Shown before the backend answers.
    ASSERT_EQ(taskChatLinksTestPairs(links.state().links), (QStringList{"t2/" + r2, "t2/" + r1}));
    const TaskChatLink optimistic = links.state().links.last();
    EXPECT_EQ(optimistic.createdBy, QStringLiteral("someone"));
    EXPECT_EQ(optimistic.createdAt, process.clock().now());
    EXPECT_EQ(optimistic.kind, QStringLiteral("call"));
    EXPECT_EQ(optimistic.role, QStringLiteral("related"));
    EXPECT_EQ(optimistic.source, QStringLiteral("link"));

    EXPECT_EQ(test::waitForTask(std::move(moving)), std::nullopt);
    ASSERT_EQ(taskChatLinksTestPairs(links.state().links), (QStringList{"t2/" + r2, "t2/" + r1}));
    const TaskChatLink settled = links.state().links.last();
    EXPECT_EQ(settled.createdBy, ada.account().userId) << "the server's link replaces the optimistic one";
    EXPECT_EQ(settled.source, QStringLiteral("move"));
    EXPECT_EQ(settled.kind, QStringLiteral("call")) << "the server gave no kind; the moved link's stays";
    EXPECT_TRUE(store().taskChatLinks("t1").isEmpty());
    EXPECT_EQ(store().taskChatLinks("t2").size(), 2);
}

TEST_F(TaskChatLinksTest, MovesOutOfTheSetOrOfUnlistedLinks)
{
    // To a task outside the set: the room leaves t1 here and nothing is added.
    TaskChatLinks& onlyT1 = loaded(TaskIds{"t1"});
    EXPECT_EQ(test::waitForTask(onlyT1.move("t1", "t3", r1)), std::nullopt);
    EXPECT_TRUE(onlyT1.state().links.isEmpty());
    ASSERT_EQ(store().taskChatLinks("t3").size(), 1);

    // From a link this holder does not show: the optimistic link has no creator or kind.
    TaskChatLinks& t2t3 = loaded(TaskIds{"t2", "t3"});
    QCoro::Task<std::optional<QString>> moving = t2t3.move("t1", "t2", r2);
    ASSERT_EQ(taskChatLinksTestPairs(t2t3.state().links), (QStringList{"t3/" + r1, "t2/" + r2}));
    EXPECT_FALSE(t2t3.state().links.last().createdBy);
    EXPECT_FALSE(t2t3.state().links.last().kind);
    EXPECT_EQ(test::waitForTask(std::move(moving)), std::nullopt);
}

TEST_F(TaskChatLinksTest, ARefusedMovePutsTheListBackAndGivesTheSentence)
{
    TaskChatLinks& links = loaded(TaskIds{"t1", "t2"});
    const QList<TaskChatLink> before = links.state().links;
    struct Case
    {
        const char* name;
        int status;
        Json body;
        QString expected;
    } const cases[] = {
        {"the server's text", 403, Json{{"error", {{"code", "forbidden"}, {"message", "Not your room"}}}},
         QStringLiteral("Not your room")},
        {"a plain detail", 422, Json{{"detail", "Room is archived"}}, QStringLiteral("Room is archived")},
    };
    for (const Case& c : cases) {
        refuse("POST", QStringLiteral("/api/v1/tasks/t2/chat-links"), c.status, c.body);
        EXPECT_EQ(test::waitForTask(links.move("t1", "t2", r1)), c.expected) << c.name;
        EXPECT_EQ(links.state().links, before) << c.name;
    }
    EXPECT_EQ(store().taskChatLinks("t1").size(), 1) << "nothing moved on the backend";

    // A refusal that lands after another move succeeded puts back its own room only.
    devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not now"}});
    late.delayMs = 1000;
    backend()->overrideRoute("POST", QStringLiteral("/api/v1/tasks/t2/chat-links"), late);
    QCoro::Task<std::optional<QString>> refused = links.move("t1", "t2", r1);
    EXPECT_EQ(test::waitForTask(links.move("t2", "t1", r2)), std::nullopt);
    process.clock().advanceMs(1000);
    EXPECT_EQ(test::waitForTask(std::move(refused)), QStringLiteral("Not now"));
    EXPECT_EQ(taskChatLinksTestPairs(links.state().links), (QStringList{"t1/" + r1, "t1/" + r2}));

    // Signed out there is nobody to ask: the fallback sentence, nothing sent.
    window.signOut();
    TaskChatLinks& signedOut = loaded(TaskIds{"t1"});
    backend()->clearRequestLog();
    EXPECT_EQ(test::waitForTask(signedOut.move("t1", "t2", r1)), QStringLiteral("Couldn't move this conversation"));
    EXPECT_TRUE(backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
