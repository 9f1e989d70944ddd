#include "providers/tasks/list/task_suggestions_provider.h"

#include "providers/session/account_session_provider.h"
#include "services/backend/backend_json_client.h"
#include "services/tasks/task_suggestion_requests.h"
#include "utils/async/alive_token.h"

#include <exception>
#include <memory>

namespace tolvik {

TaskSuggestionCalls TaskSuggestionCalls::over(BackendJsonClient client)
{
    TaskSuggestionCalls calls;
    calls.enrich = [client](QString taskId) { return enrichTaskSuggestions(client, std::move(taskId)); };
    calls.accept = [client](QString taskId, QList<TaskSuggestion> suggestions) {
        return acceptTaskSuggestions(client, std::move(taskId), std::move(suggestions));
    };
    return calls;
}

TaskSuggestionsNotifier::TaskSuggestionsNotifier(TaskSuggestionCalls calls)
    : StateNotifier(TaskSuggestionsState{}), _calls(std::move(calls))
{
}

QCoro::Task<bool> TaskSuggestionsNotifier::enrich(QString taskId)
{
    if (state().enriching.contains(taskId))
        co_return true;
    update([&](TaskSuggestionsState s) {
        s.enriching.insert(taskId);
        return s;
    });
    const AliveGuard alive(this);
    std::exception_ptr failure;
    QList<TaskSuggestion> list;
    try {
        list = co_await _calls.enrich(taskId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return !list.isEmpty();
    }
    const bool found = !list.isEmpty();
    update([&](TaskSuggestionsState s) {
        if (!failure)
            s.byTask.insert(taskId, std::move(list));
        s.enriching.remove(taskId);
        return s;
    });
    if (failure)
        std::rethrow_exception(failure);
    co_return found;
}

QCoro::Task<bool> TaskSuggestionsNotifier::accept(QString taskId, QList<TaskSuggestion> suggestions)
{
    if (suggestions.isEmpty())
        co_return true;
    const QList<TaskSuggestion> before = state().forTask(taskId);
    QSet<QString> accepted;
    for (const TaskSuggestion& suggestion : suggestions)
        accepted.insert(suggestion.suggestionId);
    QList<TaskSuggestion> remaining;
    for (const TaskSuggestion& suggestion : before)
        if (!accepted.contains(suggestion.suggestionId))
            remaining.append(suggestion);
    replace(taskId, std::move(remaining));

    const AliveGuard alive(this);
    std::exception_ptr failure;
    bool ok = false;
    try {
        ok = co_await _calls.accept(taskId, suggestions);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && (!ok || failure))
        replace(taskId, before);
    if (failure)
        std::rethrow_exception(failure);
    co_return ok;
}

void TaskSuggestionsNotifier::dismiss(const QString& taskId, const TaskSuggestion& suggestion)
{
    QList<TaskSuggestion> list = state().forTask(taskId);
    list.removeIf([&](const TaskSuggestion& s) { return s.suggestionId == suggestion.suggestionId; });
    replace(taskId, std::move(list));
}

void TaskSuggestionsNotifier::clear(const QString& taskId)
{
    replace(taskId, {});
}

void TaskSuggestionsNotifier::replace(const QString& taskId, QList<TaskSuggestion> list)
{
    update([&](TaskSuggestionsState s) {
        s.byTask.insert(taskId, std::move(list));
        return s;
    });
}

const Provider<TaskSuggestionsNotifier> taskSuggestionsProvider{
    "taskSuggestionsProvider", [](StateContainer& container) {
        // Read as a dependency: another account's window gets a fresh, empty store.
        return std::make_unique<TaskSuggestionsNotifier>(
            TaskSuggestionCalls::over(BackendJsonClient(sessionTokensOf(container))));
    }};

} // namespace tolvik
