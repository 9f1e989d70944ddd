#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ExecutionEvent;

// Where the set-up checklist of a starting execution reads its timeline.
struct ExecutionSetupSource
{
    // The execution's events after `afterSequence`, in order.
    std::function<QCoro::Task<QList<ExecutionEvent>>(QString executionId, qint64 afterSequence)> events;
    // Calls its argument with each computer event's kind and data; gives the unsubscriber.
    std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)> subscribe;
};

// What the computer screens ask of the computers store. Every operation fails with a plain
// std::exception whose text the screens show; the reissue of a code that is gone fails with
// EnrollmentCodeGone. The store implements it; tests and galleries give their own.
class ComputerCommands
{
public:
    virtual ~ComputerCommands() = default;

    // The enrolment answer: "code", "code_id", "install_command", "install_command_windows", "expires_at".
    [[nodiscard]] virtual QCoro::Task<Json> createEnrollmentCode(QString suggestedName, QString teamId) = 0;
    [[nodiscard]] virtual QCoro::Task<Json> reissueEnrollmentCode(QString codeId) = 0;
    // The enrolment status answer.
    [[nodiscard]] virtual QCoro::Task<Json> enrollmentStatus(QString codeId) = 0;
    // Calls `apply` with each "computer.enrollment_changed" event's data and with the code's status
    // read at once and after every reconnect of the gateway (failed reads are dropped); events that
    // arrive during a read are applied after it. Gives the function that stops following.
    virtual std::function<void()> followEnrollment(QString codeId, std::function<void(const Json&)> apply) = 0;

    // Each of these reloads the computers list once the change succeeded.
    [[nodiscard]] virtual QCoro::Task<void> updateComputer(QString computerId, Json fields) = 0;
    [[nodiscard]] virtual QCoro::Task<void> updateComputerNow(QString computerId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> revokeComputer(QString computerId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> addRepository(QString computerId, QString name, QString path) = 0;
    [[nodiscard]] virtual QCoro::Task<void> removeResource(QString computerId, QString resourceId) = 0;

    // Answers an execution request; gives the answer's status ("already_answered", "accepted", ...).
    [[nodiscard]] virtual QCoro::Task<QString> respond(QString requestId, Json response, bool rejected) = 0;
};

} // namespace tolvik
