#include "providers/calendar/calendar_setup_calls.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/auth/google_auth_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QPointer>

namespace tolvik {

CalendarSetupCalls CalendarSetupCalls::forWindow(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    const SessionTokenSource tokens = windowTokensAtCall(state);
    CalendarSetupCalls calls;
    calls.signedIn = [tokens] {
        const std::optional<QString> token = tokens ? tokens() : std::nullopt;
        return token && !token->isEmpty();
    };
    calls.syncEventsToTasks = [tokens]() -> QCoro::Task<CalendarSyncResult> {
        const BackendJsonClient client(tokens);
        const Json answer = co_await client.post(QStringLiteral("/google/calendar/sync"));
        co_return CalendarSyncResult::fromJson(answer);
    };
    calls.reloadTasks = [window] {
        if (!window || !window->session())
            return;
        spawn(window->read(taskProvider).list().loadTasks(true), "tasks after the calendar sync");
    };
    return calls;
}

QString calendarSetupFailureText(const std::exception_ptr& failure)
{
    if (const auto* google = failureAs<GoogleConnectException>(failure))
        return google->message();
    if (const auto* backend = failureAs<BackendApiException>(failure))
        return backend->message();
    if (const auto* other = failureAs<std::exception>(failure))
        return QString::fromUtf8(other->what());
    return QStringLiteral("Unknown error");
}

} // namespace tolvik
