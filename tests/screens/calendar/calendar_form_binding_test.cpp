#include "screens/calendar/calendar_form_binding.h"

#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/calendar_local_test.h"
#include "support/test_session.h"
#include "widgets/calendar/calendar_new_entry_form.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_button.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarFormBindingTest : public test::CalendarLocalTest
{
protected:
    test::TestProcessContext process;
    StateContainer root;
    StateContainer window{root, {taskProvider.overrideWith([this](StateContainer&) {
                              return std::make_unique<TaskNotifier>(TaskNotifierDeps{
                                  .clock = &process.clock(), .scheduler = &process.clock(),
                                  .slots = &process.context().slots,
                                  .signedInUserId = [] { return std::optional<QString>(QStringLiteral("me")); }});
                          })}};

    static Task task(const char* id, const char* title, TaskStatus status = TaskStatus::todo)
    {
        Task t;
        t.edit().id = QString::fromLatin1(id);
        t.edit().title = QString::fromLatin1(title);
        t.edit().status = status;
        return t;
    }
};

TEST_F(CalendarFormBindingTest, TheTaskFieldOffersTheStoresOpenTasksInItsOrder)
{
    window.read(taskProvider).put({task("t1", "Write report"), task("t2", "Write tests", TaskStatus::done)});
    CalendarNewEntryForm form;
    new CalendarNewEntryFormBinding(window, &form);
    form.setDraft(EntryDraft::at(at("2026-03-03T10:00:00")));
    form.show();
    form.taskSearch()->editor()->setFocus();
    QTest::keyClicks(form.taskSearch()->editor(), QStringLiteral("write"));
    ASSERT_EQ(form.taskSuggestions().size(), 1);
    EXPECT_EQ(form.taskSuggestions()[0]->label(), QStringLiteral("Write report"));

    // A task the store gets later is offered too.
    window.read(taskProvider).put({task("t3", "Write the summary")});
    QTest::keyClicks(form.taskSearch()->editor(), QStringLiteral(" "));
    EXPECT_EQ(form.taskSuggestions().size(), 2);
}

} // namespace
} // namespace tolvik
