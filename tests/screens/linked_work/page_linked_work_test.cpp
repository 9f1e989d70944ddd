#include "screens/linked_work/page_linked_work.h"

#include "core/goals/goal_route.h"
#include "core/links/internal_links.h"
#include "providers/state/state_container.h"
#include "models/documents/document.h"
#include "providers/linked_work/linked_column_controller.h"
#include "screens/linked_work/document_linked_column.h"
#include "screens/linked_work/linked_work_list.h"
#include "screens/work/linked_column_scope.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "widgets/display/retry_line.h"
#include "widgets/tasks/sections/task_section_buttons.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class PageLinkedWorkTest : public ::testing::Test
{
protected:
    PageLinkedWork* make(LinkedSubject subject, QWidget* parent = nullptr)
    {
        PageLinkedWorkConfig config;
        config.subject = std::move(subject);
        config.showMessage = [this](const QString& text) { messages.append(text); };
        config.go = [this](const QString& location) { went.append(location); };
        config.startThread = [this]() -> QCoro::Task<std::optional<ChatRoom>> {
            ++starts;
            QCoro::Task<std::optional<ChatRoom>> waiting = started.task();
            co_return co_await std::move(waiting);
        };
        auto* page = new PageLinkedWork(state, std::move(config), parent);
        page->resize(360, 700);
        page->show();
        return page;
    }

    template <typename W>
    static W* find(QWidget* root, const QString& key)
    {
        for (QWidget* widget : root->findChildren<QWidget*>(key))
            if (auto* typed = dynamic_cast<W*>(widget); typed && !widget->isHidden())
                return typed;
        return nullptr;
    }

    StateContainer state;
    Completer<std::optional<ChatRoom>> started;
    int starts = 0;
    QStringList messages;
    QStringList went;
};

TEST_F(PageLinkedWorkTest, ASecondNewWhileStartingDoesNothingAndAFailureIsSaidOnce)
{
    std::unique_ptr<PageLinkedWork> page(make(LinkedSubject::document(QStringLiteral("d1"))));
    page->startConversation();
    EXPECT_TRUE(page->starting());
    auto* add = find<TaskSectionAddPill>(page.get(), QStringLiteral("linked-new"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isBusy()) << "the control shows the start";
    page->startConversation();
    EXPECT_EQ(starts, 1);

    started.complete(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return !page->starting(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Couldn't reach Wendo. Please retry.")});
    EXPECT_FALSE(find<TaskSectionAddPill>(page.get(), QStringLiteral("linked-new"))->isBusy());
}

TEST_F(PageLinkedWorkTest, ClosingThePageDuringAStartShowsNothing)
{
    auto* page = make(LinkedSubject::document(QStringLiteral("d1")));
    page->startConversation();
    delete page;
    started.complete(std::nullopt);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PageLinkedWorkTest, WithoutAColumnTasksAndGoalsOpenByRouteAndInOneTheyOpenThere)
{
    std::unique_ptr<PageLinkedWork> page(make(LinkedSubject::task(QStringLiteral("g1"))));
    page->openTask(QStringLiteral("t1"));
    page->openGoal(QStringLiteral("g2"));
    EXPECT_EQ(went, (QStringList{taskRoute(QStringLiteral("t1")), goalRoute(QStringLiteral("g2"))}));

    QList<LinkedColumnItem> opened;
    LinkedColumnScope scope(nullptr, [&opened](const LinkedColumnItem& item, bool) { opened.append(item); }, false);
    PageLinkedWork* columned = make(LinkedSubject::task(QStringLiteral("g1")), &scope); // the scope owns it
    columned->openTask(QStringLiteral("t1"));
    columned->openGoal(QStringLiteral("g2"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].key(), QStringLiteral("task-t1"));
    EXPECT_EQ(opened[1].key(), QStringLiteral("goal-g2"));
    EXPECT_EQ(went.size(), 2) << "nothing navigated from inside the column";
}

TEST_F(PageLinkedWorkTest, ATaskSubjectOffersNoRetryAndNoLinkButADocumentDoes)
{
    std::unique_ptr<PageLinkedWork> task(make(LinkedSubject::task(QStringLiteral("g1"))));
    EXPECT_FALSE(task->list()->inputs().onRetry);
    EXPECT_FALSE(task->list()->inputs().onLink);
    EXPECT_EQ(find<TaskSectionAddPill>(task.get(), QStringLiteral("linked-link")), nullptr);
    EXPECT_EQ(task->list()->inputs().newLabel, QStringLiteral("New private conversation with Wendo"));
    EXPECT_TRUE(task->list()->inputs().showAlpha);

    PageLinkedWorkConfig config;
    config.subject = LinkedSubject::document(QStringLiteral("d1"));
    QStringList linkedSeen;
    config.link = [&linkedSeen](QWidget*, const QStringList& ids, std::function<void()>) { linkedSeen = ids; };
    std::unique_ptr<PageLinkedWork> document(new PageLinkedWork(state, std::move(config)));
    EXPECT_TRUE(document->list()->inputs().onRetry);
    ASSERT_TRUE(document->list()->inputs().onLink);
    document->list()->inputs().onLink();
    EXPECT_TRUE(linkedSeen.isEmpty());
}

TEST_F(PageLinkedWorkTest, TheDocumentPagesColumnIsOfferedNarrowAndNamesItsAccessOnceStored)
{
    Document document;
    document.id = QStringLiteral("d1");
    document.title = QStringLiteral("Launch notes");
    document.teamId = QStringLiteral("team-1");
    LinkedColumnController controller;
    const LinkedColumnPageConfig unsaved = documentLinkedColumnConfig(state, document, false, &controller);
    EXPECT_EQ(unsaved.subjectKey, QStringLiteral("document:d1"));
    EXPECT_EQ(unsaved.title, QStringLiteral("Linked work"));
    EXPECT_TRUE(unsaved.offerWhenNarrow);
    EXPECT_FALSE(unsaved.accessTarget.has_value()) << "a page not stored yet has no access to show";

    const LinkedColumnPageConfig stored = documentLinkedColumnConfig(state, document, true, &controller);
    ASSERT_TRUE(stored.accessTarget.has_value());
    EXPECT_EQ(stored.accessTarget->resourceType, ResourceType::Document);
    EXPECT_EQ(stored.accessTarget->resourceId, QStringLiteral("d1"));
    std::unique_ptr<QWidget> list(stored.list());
    auto* work = dynamic_cast<PageLinkedWork*>(list.get());
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(work->list()->inputs().onRetry) << "a document's list retries its own read";
}

} // namespace
} // namespace tolvik
