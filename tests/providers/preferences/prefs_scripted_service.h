#pragma once

#include "services/preferences/user_preferences_service.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <functional>
#include <vector>

namespace tolvik::test {

// A preferences service that records every call and answers as scripted:
// at once through `answer`, or later by completing a call's reply by hand.
class ScriptedPreferencesService final : public UserPreferencesService
{
public:
    struct Call
    {
        QByteArray method;
        Json changes; // PATCH only
        qint64 atMs = 0;
        Completer<Json> reply;
    };

    // The server's map; PATCH answers merge into it.
    Json server = Json::object();
    // Answers a call at once when set (it may also leave the call pending).
    std::function<void(Call&)> answer;
    std::vector<Call> calls;

    QCoro::Task<Json> fetch() override { return record(QByteArrayLiteral("GET"), Json()); }
    QCoro::Task<Json> patch(Json changes) override { return record(QByteArrayLiteral("PATCH"), std::move(changes)); }

    std::vector<Call*> patches()
    {
        std::vector<Call*> out;
        for (Call& call : calls)
            if (call.method == "PATCH")
                out.push_back(&call);
        return out;
    }

    // The server's behaviour: merge a PATCH, answer the whole map.
    void accept(Call& call)
    {
        if (call.method == "PATCH") {
            for (auto it = call.changes.begin(); it != call.changes.end(); ++it) {
                if (it.value().is_null())
                    server.erase(it.key());
                else
                    server[it.key()] = it.value();
            }
        }
        call.reply.complete(server);
    }
    // Fails the call the way the real service reads that status.
    static void failWithStatus(Call& call, int status)
    {
        try {
            UserPreferencesService::unwrap(status, QByteArray());
        } catch (...) {
            call.reply.fail(std::current_exception());
        }
    }

private:
    QCoro::Task<Json> record(QByteArray method, Json changes)
    {
        calls.push_back(Call{std::move(method), std::move(changes), Clock::instance().monotonicMicros() / 1000, {}});
        Completer<Json> reply = calls.back().reply;
        if (answer)
            answer(calls.back());
        return reply.task();
    }
};

} // namespace tolvik::test
