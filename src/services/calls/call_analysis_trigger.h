#pragma once

#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;

// Asks the backend to analyse a recorded call once it ended (its notes and transcript). One request
// per session in flight; failures are silent, as the card shows the notes when they come.
class CallAnalysisTrigger
{
public:
    // POST "/api/v1/call_history/analyze-session" {"session_id"}: the decoded answer, or a throw.
    using Analyze = std::function<QCoro::Task<Json>(QString sessionId)>;

    explicit CallAnalysisTrigger(Analyze analyze);

    static CallAnalysisTrigger& of(AccountSession& session);

    // Never fails. Nothing unless the call was recorded.
    [[nodiscard]] QCoro::Task<void> afterCall(bool recorded, QString sessionId);

    const std::optional<QString>& lastAccepted() const { return _lastAccepted; }
    // Called when a request is accepted; the call page compares lastAccepted() with its call.
    void setListener(std::function<void()> listener) { _listener = std::move(listener); }

private:
    Analyze _analyze;
    QSet<QString> _requested;
    std::optional<QString> _lastAccepted;
    std::function<void()> _listener;
    // The session can end (and take this trigger) while a request is in flight.
    AliveToken _alive;
};

} // namespace tolvik
