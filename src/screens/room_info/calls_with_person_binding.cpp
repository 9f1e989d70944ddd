#include "screens/room_info/calls_with_person_binding.h"

#include "providers/session/account_session_provider.h"
#include "providers/call_log/call_history_actions.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/call_log/calls_with_person_section.h"

#include <QPointer>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<void> readCallsWithPerson(QPointer<CallsWithPersonSection> section, SessionTokenSource tokens)
{
    std::optional<QList<CallHistory>> entries;
    try {
        entries = co_await readCallHistoryFirstPage(std::move(tokens));
    } catch (...) {
        logCaughtFailure(logCategory("calls.history"), "reading the calls with a person", QtDebugMsg);
    }
    if (!section)
        co_return;
    if (entries)
        section->setEntries(*entries);
    else
        section->setFailed();
}

} // namespace

QWidget* buildCallsWithPersonSection(StateContainer& state, const QString& userId,
                                     const std::function<void(const QString& roomId)>& openRoom, QWidget* parent)
{
    if (!sessionOf(state))
        return nullptr;
    auto* section = new CallsWithPersonSection(userId, openRoom, parent);
    spawn(readCallsWithPerson(section, sessionTokensOf(state)), "reading the calls with a person");
    return section;
}

} // namespace tolvik
