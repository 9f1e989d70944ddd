#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik::test {

// A stand-in for the host's side of "tolvik/mic_monitor": records every call in order and answers
// each method from its script (no answer when unscripted, as when nothing answers).
class RecordingCaptureHost
{
public:
    struct Call
    {
        QString method;
        Json arguments;
    };

    QList<Call> calls;
    QHash<QString, Json> answers;
    // Answers made from the call's arguments; before `answers`.
    QHash<QString, std::function<Json(const Json& arguments)>> responders;

    QList<Call> callsTo(const QString& method) const
    {
        QList<Call> found;
        for (const Call& call : calls) {
            if (call.method == method)
                found.append(call);
        }
        return found;
    }

    // The service's host caller.
    std::function<QCoro::Task<std::optional<Json>>(QString, Json)> caller()
    {
        return [this](QString method, Json arguments) -> QCoro::Task<std::optional<Json>> {
            calls.append(Call{method, arguments});
            if (const auto responder = responders.constFind(method); responder != responders.constEnd())
                co_return (*responder)(arguments);
            const auto answer = answers.constFind(method);
            if (answer == answers.constEnd())
                co_return std::nullopt;
            co_return *answer;
        };
    }
};

} // namespace tolvik::test
