#include "providers/linked_work_state/linked_work_state.h"
#include "providers/linked_work_state/room_tasks.h"

#include "database/cache/user_key_value_cache.h"
#include "providers/documents/documents_state.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada signed in over the stand-in; the linked-work providers resolve over her session.
class LinkedWorkOverStandInTest : public ChatHolderFixture
{
protected:
    void SetUp() override { signedInHolder(false); }
    void TearDown() override
    {
        quiesce();
        linking.reset();
    }

    StateContainer& openScope()
    {
        linking.reset();
        linking = std::make_unique<StateContainer>(
            *scope, std::vector<ProviderOverride>{documentServiceProvider.inScope(), roomLinkedWorkFetchProvider.inScope(),
                                                  roomLinkedWorkReadProvider.inScope(), roomLinkedWorkProvider.inScope(),
                                                  roomTasksReaderProvider.inScope(), roomTasksProvider.inScope()});
        return *linking;
    }
    void putTask(const char* id, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", id}, {"created_by", ada.userId.toStdString()},
                 {"chat_room_id", roomId.toStdString()}, {"status", "todo"}, {"updated_at", "2026-01-01T00:00:00Z"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        devbackend::standInPutTask(backend->store(), row);
    }
    static QStringList taskIds(const LinkedWorkView& view)
    {
        QStringList ids;
        for (const LinkedTaskRow& row : view.tasks)
            ids.append(row.id);
        return ids;
    }

    std::unique_ptr<StateContainer> linking;
};

TEST_F(LinkedWorkOverStandInTest, ARoomViewLoadsKeepsItsCopyAndShowsItWhenTheServerFailsLater)
{
    putTask("t1");
    {
        StateContainer& window = openScope();
        auto& view = window.read(roomLinkedWorkProvider(roomId));
        QObject watcher;
        listen(view, &watcher, [](const LinkedWorkView&) {});
        ASSERT_TRUE(test::pumpUntil([&] { return taskIds(view.state()) == QStringList{QStringLiteral("t1")}; }));
        EXPECT_FALSE(view.state().failed) << "a room with no pages answers 204, an empty list";
        const QString key = QStringLiteral("room_linked_task_v1_") + ada.userId + QLatin1Char('_') + roomId;
        ASSERT_TRUE(test::pumpUntil([&] {
            return test::waitForTask(UserKeyValueCache::of(*adaSession).read(key)).has_value();
        }));
    }

    // The next window shows the kept copies while the server refuses; a room never loaded fails.
    devbackend::ScriptedAnswer refusal = devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}});
    refusal.times = 0;
    for (const QString& id : {roomId, otherRoomId})
        backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/") + id + QStringLiteral("/linked-work"), refusal);
    StateContainer& window = openScope();
    auto& view = window.read(roomLinkedWorkProvider(roomId));
    auto& never = window.read(roomLinkedWorkProvider(otherRoomId));
    QObject watcher;
    listen(view, &watcher, [](const LinkedWorkView&) {});
    listen(never, &watcher, [](const LinkedWorkView&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return taskIds(view.state()) == QStringList{QStringLiteral("t1")}; }));
    ASSERT_TRUE(test::pumpUntil([&] { return never.state().failed; }))
        << "a room whose lists cannot be loaded shows its retry line, not empty sections";
    EXPECT_TRUE(never.state().tasks.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] {
        return !window.read(roomLinkedWorkReadProvider({QStringLiteral("task"), roomId})).isRefreshing();
    }));
    EXPECT_FALSE(view.state().failed) << "a kept copy is still shown after a failed refresh";
    EXPECT_EQ(taskIds(view.state()), QStringList{QStringLiteral("t1")});
}

TEST_F(LinkedWorkOverStandInTest, RoomTasksComeWithTheirSubtaskCountsAndAFailedReadIsAnError)
{
    putTask("parent");
    putTask("child", Json{{"chat_room_id", nullptr}, {"parent_ids", Json::array({"parent"})}, {"status", "done"}});
    StateContainer& window = openScope();
    auto& tasks = window.read(roomTasksProvider(roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return tasks.state().data.has_value(); }));
    ASSERT_EQ(tasks.state().data->tasks.size(), 1);
    EXPECT_EQ(tasks.state().data->counts.value(QStringLiteral("parent")), (TaskRoomCount{1, 1}));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/tasks/"), devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}}));
    tasks.refresh();
    clock.advanceMs(400);
    ASSERT_TRUE(test::pumpUntil([&] { return tasks.state().error.has_value(); }));
    ASSERT_TRUE(tasks.state().data) << "the panel keeps what it showed";
    EXPECT_EQ(tasks.state().data->tasks.size(), 1);
}

TEST_F(LinkedWorkOverStandInTest, APageRefreshesWhenItsOwnRoomAppearsOrChanges)
{
    int fetches = 0;
    DocumentLinkedWorkFetch fetch;
    fetch.read = [&fetches](QString) -> QCoro::Task<Json> {
        ++fetches;
        co_return Json{{"room_id", "x"}};
    };
    linking = std::make_unique<StateContainer>(
        *scope, std::vector<ProviderOverride>{documentLinkedWorkFetchProvider.overrideWithValue(fetch),
                                              documentLinkedWorkReadProvider.inScope()});
    auto& page = linking->read(documentLinkedWorkReadProvider(QStringLiteral("d1")));
    QObject watcher;
    listen(page, &watcher, [](const CachedLinkedWork<DocumentLinkedWork>&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return page.state().data.has_value(); }));
    EXPECT_EQ(fetches, 1);

    const auto add = [this](const char* id, std::optional<QString> parent) {
        ChatRoom room = chatHolderRoom(QString::fromLatin1(id), ChatRoomType::group);
        room.documentId = QStringLiteral("d1");
        if (parent)
            room.parentRoomId = *parent;
        rooms().addRoom(room);
    };
    add("about-d1", roomId);
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(fetches, 1) << "a thread about the page is not its room";
    add("d1-room", std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return fetches == 2; }));
    rooms().addRoom(chatHolderRoom(QStringLiteral("unrelated"), ChatRoomType::group));
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(fetches, 2) << "the page's room is the same";
}

TEST(LinkedColumnThreadTest, StartsEmptyAndEmptiesAgainWithEveryWorkspaceChange)
{
    StateContainer window;
    auto& thread = window.read(linkedColumnThreadProvider);
    EXPECT_FALSE(thread.state());
    ChatRoom shown;
    shown.id = QStringLiteral("t");
    thread.setState(shown);
    ASSERT_TRUE(thread.state());
    window.read(workspaceVersionProvider).update([](int version) { return version + 1; });
    EXPECT_FALSE(thread.state());
}

} // namespace
} // namespace tolvik
