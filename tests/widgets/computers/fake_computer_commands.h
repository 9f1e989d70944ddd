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
        Call call{QStringLiteral("create"), {suggestedName, teamId}, Json(), false};
        co_return co_await run(std::move(call));
    }
    QCoro::Task<Json> reissueEnrollmentCode(QString codeId) override
    {
        Call call{QStringLiteral("reissue"), {codeId}, Json(), false};
        co_return co_await run(std::move(call));
    }
    QCoro::Task<Json> enrollmentStatus(QString codeId) override
    {
        Call call{QStringLiteral("status"), {codeId}, Json(), false};
        co_return co_await run(std::move(call));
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
        Call call{QStringLiteral("update"), {computerId}, std::move(fields), false};
        co_await run(std::move(call));
    }
    QCoro::Task<void> updateComputerNow(QString computerId) override
    {
        Call call{QStringLiteral("updateNow"), {computerId}, Json(), false};
        co_await run(std::move(call));
    }
    QCoro::Task<void> revokeComputer(QString computerId) override
    {
        Call call{QStringLiteral("revoke"), {computerId}, Json(), false};
        co_await run(std::move(call));
    }
    QCoro::Task<void> addRepository(QString computerId, QString name, QString path) override
    {
        Call call{QStringLiteral("addRepository"), {computerId, name, path}, Json(), false};
        co_await run(std::move(call));
    }
    QCoro::Task<void> removeResource(QString computerId, QString resourceId) override
    {
        Call call{QStringLiteral("removeResource"), {computerId, resourceId}, Json(), false};
        co_await run(std::move(call));
    }
    QCoro::Task<QString> respond(QString requestId, Json response, bool rejected) override
    {
        Call call{QStringLiteral("respond"), {requestId}, std::move(response), rejected};
        const Json answered = co_await run(std::move(call));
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
