#include "screens/tasks/editor/sections/task_blockers_section.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/auth/process_sign_in.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/blockers/task_blockers.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

namespace tolvik {
namespace {

// Ada's task t1 with no blockers, its section open on a wide window.
class TaskBlockersSectionTest : public ::testing::Test
{
protected:
    TaskBlockersSectionTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        const QString me = ada.account().userId;
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "Ship"}, {"created_by", me.toStdString()}});
        devbackend::standInPutTask(store(), Json{{"id", "t2"}, {"title", "Ship the docs"}, {"status", "in_progress"},
                                                 {"created_by", me.toStdString()}});
        TaskNotifier& tasks = window.state().read(taskProvider);
        test::waitForTask(tasks.list().loadTasks(true));
        EXPECT_TRUE(test::pumpUntil([&tasks] { return !tasks.state().isLoading; }));
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Ship");
        data.createdBy = me;
        data.blockers = QList<Blocker>{};
        tasks.put({Task(std::move(data))});
        stopNotices = tasks.edits().listenNotices([this](const TaskNotice& notice) { notices.append(notice.text); });

        host.resize(1000, 600);
        new OverlayHost(&host);
        auto* column = new QVBoxLayout(&host);
        TaskBlockersSection::Config config;
        config.taskId = QStringLiteral("t1");
        config.canEdit = true;
        config.adding = true;
        config.onAdding = [this](bool adding) { told.append(adding); };
        section = new TaskBlockersSection(window.state(), std::move(config), &host);
        column->addWidget(section);
        host.show();
        test::drainEvents();
    }
    ~TaskBlockersSectionTest() override
    {
        stopNotices();
        delete section;
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    TaskBlockers* blockers() const { return section->blockers(); }
    Task held() { return *window.state().read(taskProvider).state().taskById(QStringLiteral("t1")); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
    QWidget host;
    TaskBlockersSection* section = nullptr;
    QList<bool> told;
    QStringList notices;
    std::function<void()> stopNotices;
};

TEST_F(TaskBlockersSectionTest, AFailedAddReopensTheComposerWithWhatWasWrittenAndALaterOneLands)
{
    ASSERT_TRUE(blockers()->composer());
    WorkRef person;
    person.kind = WorkRefKind::actor;
    person.id = QStringLiteral("u9");
    person.title = QStringLiteral("Ann");
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/tasks/t1/blockers"),
                                     devbackend::ScriptedAnswer::json(422, Json{{"detail", "Reason too long"}}));
    blockers()->chooseWaitsOn(person);
    blockers()->composer()->input()->setText(QStringLiteral("  Legal  "));
    blockers()->composer()->saveButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (QList<bool>{false, true}));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Couldn't add the blocker: Reason too long")});
    test::drainEvents();
    ASSERT_TRUE(blockers()->composer());
    EXPECT_EQ(blockers()->composer()->input()->text(), QStringLiteral("Legal"));
    EXPECT_EQ(blockers()->composer()->current().waitsOn, person);
    EXPECT_TRUE(held()->blockers->isEmpty());

    blockers()->composer()->saveButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return blockers()->lines().size() == 1 && !isPendingBlocker(blockers()->lines()[0]->blocker()); }));
    EXPECT_FALSE(blockers()->composer()) << "the composer closed with the submit";
    const QString id = blockers()->lines()[0]->blocker().id;
    ASSERT_TRUE(blockers()->lines()[0]->unblockButton());
    blockers()->lines()[0]->unblockButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return blockers()->lines().isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        return !process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1/blockers/") + id + QStringLiteral("/clear")).isEmpty();
    }));
    EXPECT_FALSE(held()->isBlocked);
}

TEST_F(TaskBlockersSectionTest, TheTaskPickerLeavesOutTheBlockedTaskAndItsChoiceIsWaitedOn)
{
    ASSERT_TRUE(blockers()->composer());
    Q_EMIT blockers()->pickRequested(WorkRefKind::task);
    TaskLinkPickerBody* body = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (PanelRoute* route : PanelRoute::openRoutes(&host))
            for (QWidget* widget : route->findChildren<QWidget*>())
                if (auto* found = dynamic_cast<TaskLinkPickerBody*>(widget))
                    body = found;
        if (body && !body->searching())
            body->setQuery(QStringLiteral("Ship"));
        return body && !body->searching() && !body->shownOptions().isEmpty();
    }));
    EXPECT_EQ(body->titleText(), QStringLiteral("Waiting on a task"));
    QStringList offered;
    for (const TaskLinkOption& option : body->shownOptions())
        offered.append(option.id);
    EXPECT_FALSE(offered.contains(QStringLiteral("t1"))) << "never the blocked task";
    ASSERT_TRUE(offered.contains(QStringLiteral("t2")));
    body->pick(QStringLiteral("t2"));
    ASSERT_TRUE(test::pumpUntil([&] { return blockers()->composer() && blockers()->composer()->current().waitsOn; }));
    const WorkRef waited = *blockers()->composer()->current().waitsOn;
    EXPECT_EQ(waited.kind, WorkRefKind::task);
    EXPECT_EQ(waited.id, QStringLiteral("t2"));
    EXPECT_EQ(waited.title, QStringLiteral("Ship the docs"));
    EXPECT_EQ(waited.status, QStringLiteral("in_progress"));
    EXPECT_TRUE(told.isEmpty()) << "the picker above it does not close the composer";
}

} // namespace
} // namespace tolvik
