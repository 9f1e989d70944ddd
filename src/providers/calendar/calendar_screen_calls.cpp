#include "providers/calendar/calendar_screen_calls.h"

#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/google_auth_service.h"
#include "services/auth_http/api_error_message.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

std::vector<GoogleConnectionItem> calendarAccounts(const std::optional<GoogleConnectionState>& connection)
{
    std::vector<GoogleConnectionItem> accounts;
    if (!connection)
        return accounts;
    for (const GoogleConnectionItem& item : connection->connections) {
        if (item.calendarEnabled && !item.googleEmail.isEmpty())
            accounts.push_back(item);
    }
    return accounts;
}

QCoro::Task<CalendarGoogleConnect> connectCalendarGoogleAccount(StateContainer& state)
{
    GoogleConnectionNotifier& notifier = state.read(googleConnectionProvider);
    QPointer<GoogleConnectionNotifier> holder(&notifier);
    std::shared_ptr<GoogleConnections> connections = notifier.connections();
    // The connection belongs to the workspace it is made from.
    const std::optional<QString> teamId = state.read(activeWorkspaceTeamIdProvider).state();
    CalendarGoogleConnect outcome;
    std::exception_ptr failure;
    try {
        QStringList apps{QStringLiteral("gmail"), QStringLiteral("calendar")};
        outcome.connected = co_await connections->connect(std::move(apps), teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        outcome.error = apiErrorMessage(failure);
        co_return outcome;
    }
    if (outcome.connected && holder && !holder->isDisposed())
        holder->invalidate();
    co_return outcome;
}

QCoro::Task<std::optional<QString>> proposeMeetingTime(StateContainer& state, QString meetingId,
                                                       std::optional<QString> note, Instant start)
{
    AccountSession* session = state.session();
    if (!session)
        co_return apiErrorMessage(std::make_exception_ptr(std::runtime_error("signed out")));
    const ScheduledCallService& service = ScheduledCallService::of(*session);
    std::exception_ptr failure;
    try {
        co_await service.suggestMeetingTime(meetingId, note.value_or(QString()), start);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return apiErrorMessage(failure);
    co_return std::nullopt;
}

} // namespace tolvik
