#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/list/task_empty_state.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace tolvik {

TEST(TaskEmptyStateTest, SearchingSaysNoMatchingTasksWhateverTheCallerPassed)
{
    struct Case
    {
        TaskEmptyStateConfig config;
        QString title;
        QString message;
        bool action;
    };
    const std::vector<Case> cases = {
        {{true, AppEmptyStateVariant::list, QStringLiteral("Nothing due"), QStringLiteral("Relax")},
         QStringLiteral("No matching tasks"), QStringLiteral("Try a different search, or clear it to see every task"),
         false},
        {{false, AppEmptyStateVariant::compact, std::nullopt, std::nullopt}, QStringLiteral("No tasks yet"),
         QStringLiteral("Create your first task to get started"), true},
        {{false, AppEmptyStateVariant::panel, QStringLiteral("Nothing due"), QStringLiteral("Relax")},
         QStringLiteral("Nothing due"), QStringLiteral("Relax"), true},
    };
    for (const Case& c : cases) {
        QPointer<QWidget> action = new QWidget;
        TaskEmptyState empty(c.config, action);
        EXPECT_EQ(empty.title(), c.title);
        EXPECT_EQ(empty.message(), c.message);
        EXPECT_EQ(empty.action() != nullptr, c.action) << c.title.toStdString();
        if (!c.action)
            EXPECT_TRUE(action.isNull()) << "a search's empty state drops the action it was given";
    }
}

TEST(TaskListReadErrorTest, TakesNoSpaceWithoutAReadError)
{
    QWidget surface;
    auto* column = new QVBoxLayout(&surface);
    auto* line = new TaskListReadError(QMargins(8, 8, 8, 0));
    column->addWidget(line);
    EXPECT_FALSE(line->hasReadError());
    EXPECT_EQ(line->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(line->isHidden());

    line->setReadError(QStringLiteral("HTTP 500"));
    EXPECT_FALSE(line->isHidden());
    EXPECT_GT(line->sizeHint().height(), 0);
    EXPECT_EQ(line->errorLine()->message(), QStringLiteral("Couldn't load tasks"));
    line->setReadError(std::nullopt);
    EXPECT_TRUE(line->isHidden());
    EXPECT_EQ(line->sizeHint(), QSize(0, 0));
}

TEST(TaskListReadErrorTest, RetryStaysBusyUntilTheReloadEndsAndTheLineStaysWhileTheErrorLasts)
{
    QWidget surface;
    auto* column = new QVBoxLayout(&surface);
    auto* line = new TaskListReadError;
    column->addWidget(line);
    line->setReadError(QStringLiteral("offline"));
    QSignalSpy asked(line, &TaskListReadError::retryRequested);
    AppButton* retry = line->errorLine()->retryButton();
    EXPECT_EQ(retry->label(), QStringLiteral("Retry"));

    retry->activate();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(line->isRetrying());
    EXPECT_TRUE(retry->isLoading());
    // Busy: a second press asks for nothing more.
    line->errorLine()->retryRequested();
    EXPECT_EQ(asked.count(), 1);

    // The reload failed: the store keeps its error, the line stays and can retry again.
    line->retryFinished();
    EXPECT_FALSE(line->isRetrying());
    EXPECT_FALSE(retry->isLoading());
    EXPECT_TRUE(line->hasReadError());
    EXPECT_FALSE(line->isHidden());
    retry->activate();
    EXPECT_EQ(asked.count(), 2);

    // The error went away while retrying: the line hides and is no longer busy.
    line->setReadError(std::nullopt);
    EXPECT_FALSE(line->isRetrying());
    EXPECT_TRUE(line->isHidden());
}

} // namespace tolvik
