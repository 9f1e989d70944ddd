#include "screens/tasks/task_duplicates_binding.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/duplicate_tasks_provider.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/tasks/list/task_duplicates_section.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <vector>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(taskDuplicatesLog, "tolvik.tasks.duplicates")

// A refused delete is put back by the store itself; the card shows nothing of its own.
QCoro::Task<void> deleteCopy(QPointer<TaskNotifier> store, QString taskId)
{
    if (!store)
        co_return;
    try {
        (void)co_await store->trash().deleteTask(std::move(taskId), true);
    } catch (const std::exception&) {
        logCaughtFailure(taskDuplicatesLog(), "deleting a duplicate task", QtInfoMsg);
    }
}

QCoro::Task<void> deleteCopies(QPointer<TaskDuplicatesSection> section, QPointer<TaskNotifier> store, QString key,
                               QStringList taskIds)
{
    // Started together, then waited for one by one.
    std::vector<QCoro::Task<void>> running;
    running.reserve(size_t(taskIds.size()));
    for (const QString& id : taskIds)
        running.push_back(deleteCopy(store, id));
    for (QCoro::Task<void>& deletion : running)
        co_await std::move(deletion);
    if (section)
        section->finishDeleting(key);
}

} // namespace

TaskDuplicatesSection* makeBoundDuplicatesSection(StateContainer& state, QWidget* parent)
{
    auto* section = new TaskDuplicatesSection(parent);
    QPointer<TaskDuplicatesSection> guard(section);
    QPointer<TaskNotifier> store(&state.read(taskProvider));
    listen(
        state.read(duplicateTaskGroupsProvider), section,
        [guard](const QList<DuplicateTaskGroup>& groups) {
            if (guard)
                guard->setGroups(groups);
        },
        true);
    QObject::connect(section, &TaskDuplicatesSection::cleanRequested, section,
                     [guard, store](const QString& key, const QString&, const QStringList& others) {
                         spawn(deleteCopies(guard, store, key, others), "deleting duplicate tasks");
                     });
    return section;
}

} // namespace tolvik
