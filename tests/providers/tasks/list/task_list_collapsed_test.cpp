#include "providers/tasks/list/task_list_collapsed_provider.h"

#include "providers/preferences/prefs_unhooked_store.h"

#include "models/tasks/list/task_view_state.h"
#include "providers/state/state_container.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

TEST(TaskListCollapsed, TheCollapseControlWritesIntoTheViewStateAndTheProviderFollows)
{
    QTemporaryDir dir;
    Preferences mirror(dir.filePath(QStringLiteral("prefs.json")));
    test::ScriptedPreferencesService backend;
    SyncedPreferencesNotifier* store = nullptr;
    StateContainer root;
    StateContainer state(root, {syncedPreferencesProvider.overrideWith([&](StateContainer&) {
                             auto made = test::unhookedSyncedPreferences(backend, mirror);
                             store = made.get();
                             return made;
                         }),
                         taskListCollapsedProvider.inScope()});
    auto& collapsed = state.read(taskListCollapsedProvider);
    ASSERT_TRUE(store);
    store->load(QStringLiteral("u1"));
    ASSERT_FALSE(backend.calls.empty());
    backend.calls.front().reply.complete(
        Json{{"tasks.view-state", {{"viewMode", "kanban"}, {"listCollapsed", "yes"}}}});
    EXPECT_FALSE(collapsed.state());

    setTaskListCollapsed(*store, true);
    EXPECT_TRUE(state.read(taskListCollapsedProvider).state());
    // The rest of the stored view state is kept.
    EXPECT_EQ(store->read(taskViewStatePreference()), (Json{{"viewMode", "kanban"}, {"listCollapsed", true}}));

    setTaskListCollapsed(*store, false);
    EXPECT_FALSE(state.read(taskListCollapsedProvider).state());
}

} // namespace
} // namespace tolvik
