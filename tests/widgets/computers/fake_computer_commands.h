#pragma once

#include "models/computers/computer_commands.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik::test {

// Records what the computer screens ask and answers as the test says: by default at once, with
// an empty object (or "accepted" for an answer).
class FakeComputerCommands : public ComputerCommands
{
public:
    struct Call
    {
        QString op;
        QStringList args;
        Json body;
        bool rejected = false;
    };

    // Gives the answer of one call; it may throw, or wait on a Completer.
    std::function<QCoro::Task<Json>(const Call&)> answer;
    QList<Call> calls;
    QList<QString> followed;
    int stoppedFollowing = 0;
    std::function<void(const Json&)> apply; // the last follow's

    QCoro::Task<Json> createEnrollmentCode(QString suggestedName, QString teamId) override
    {
        co_return co_await run(Call{QStringLiteral("create"), {suggestedName, teamId}, Json(), false});
    }
    QCoro::Task<Json> reissueEnrollmentCode(QString codeId) override
    {
        co_return co_await run(Call{QStringLiteral("reissue"), {codeId}, Json(), false});
    }
    QCoro::Task<Json> enrollmentStatus(QString codeId) override
    {
        co_return co_await run(Call{QStringLiteral("status"), {codeId}, Json(), false});
    }
    std::function<void()> followEnrollment(QString codeId, std::function<void(const Json&)> applyStatus) override
    {
        followed.append(codeId);
        apply = std::move(applyStatus);
        return [this] {
            ++stoppedFollowing;
            apply = nullptr;
        };
    }
    QCoro::Task<void> updateComputer(QString computerId, Json fields) override
    {
        co_await run(Call{QStringLiteral("update"), {computerId}, std::move(fields), false});
    }
    QCoro::Task<void> updateComputerNow(QString computerId) override
    {
        co_await run(Call{QStringLiteral("updateNow"), {computerId}, Json(), false});
    }
    QCoro::Task<void> revokeComputer(QString computerId) override
    {
        co_await run(Call{QStringLiteral("revoke"), {computerId}, Json(), false});
    }
    QCoro::Task<void> addRepository(QString computerId, QString name, QString path) override
    {
        co_await run(Call{QStringLiteral("addRepository"), {computerId, name, path}, Json(), false});
    }
    QCoro::Task<void> removeResource(QString computerId, QString resourceId) override
    {
        co_await run(Call{QStringLiteral("removeResource"), {computerId, resourceId}, Json(), false});
    }
    QCoro::Task<QString> respond(QString requestId, Json response, bool rejected) override
    {
        const Json answered = co_await run(Call{QStringLiteral("respond"), {requestId}, std::move(response), rejected});
        co_return answered.is_string() ? answered.get<QString>() : QStringLiteral("accepted");
    }

private:
    QCoro::Task<Json> run(Call call)
    {
        calls.append(call);
        if (!answer)
            co_return Json::object();
        QCoro::Task<Json> answering = answer(call);
        co_return co_await std::move(answering);
    }
};

} // namespace tolvik::test
