#pragma once

#include "models/tasks/editor/task_suggestion.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace tolvik {

class BackendJsonClient;

// The backend calls behind the suggestions; each throws what the request threw.
struct TaskSuggestionCalls
{
    std::function<QCoro::Task<QList<TaskSuggestion>>(QString taskId)> enrich;
    std::function<QCoro::Task<bool>(QString taskId, QList<TaskSuggestion> suggestions)> accept;

    // Through a copy of the client given.
    static TaskSuggestionCalls over(BackendJsonClient client);
};

struct TaskSuggestionsState
{
    QHash<QString, QList<TaskSuggestion>> byTask; // in the backend's order
    QSet<QString> enriching;

    // The task's list; empty when none is held.
    QList<TaskSuggestion> forTask(const QString& taskId) const { return byTask.value(taskId); }
    bool operator==(const TaskSuggestionsState&) const = default;
};

// The subtasks the backend proposed for the window's tasks. Nothing is stored: suggestions come
// only from a new enrichment, and the holder is made afresh for every account.
class TaskSuggestionsNotifier final : public StateNotifier<TaskSuggestionsState>
{
public:
    explicit TaskSuggestionsNotifier(TaskSuggestionCalls calls);

    // Asks for the task's suggestions and stores them (an empty answer too): whether any came.
    // One flight per task: a second call while one runs is true at once. A thrown failure keeps
    // the stored list and reaches the caller.
    [[nodiscard]] QCoro::Task<bool> enrich(QString taskId);
    // Takes the suggestions out of the list at once and asks the backend to make them subtasks;
    // a refusal or failure puts the former list back (a failure is then rethrown).
    [[nodiscard]] QCoro::Task<bool> accept(QString taskId, QList<TaskSuggestion> suggestions);
    // Locally only: a later enrichment brings them back.
    void dismiss(const QString& taskId, const TaskSuggestion& suggestion);
    void clear(const QString& taskId);

private:
    void replace(const QString& taskId, QList<TaskSuggestion> list);

    TaskSuggestionCalls _calls;
};

// One per window, over the window's account: a sign-out or an account switch starts it empty.
extern const Provider<TaskSuggestionsNotifier> taskSuggestionsProvider;

} // namespace tolvik
